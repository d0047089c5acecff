#include "archive/stand_in.h"

#include <filesystem>
#include <string>
#include <string_view>

#include "base/build_config.h"
#include "base/diagnostics.h"
#include "host/env.h"

namespace zv {
namespace {

constexpr const char* kArchiverName = "pkzip";
// What the shell searches when PATH is not set at all.
constexpr const char* kDefaultSearchPath = "/bin:/usr/bin";

// The PATH the interpreter searches: its own, or the shell's default.
std::string InterpreterSearchPath() {
  const char* path = TheEnv().GetEnvironment("PATH");
  return path ? path : kDefaultSearchPath;
}

bool FoundOnSearchPath(std::string_view searchPath, std::string_view program) {
  return !ProgramOnSearchPath(searchPath, program).empty();
}

// The directory of the stand-in, found relative to the running program (an
// installed tree, wherever it was installed, or the build tree); empty when
// there is none.
std::string StandInDirectory() {
  std::string programDirectory = TheEnv().ProgramDirectory();
  if (programDirectory.empty()) return "";
  for (const char* relative : {kStandInFromInstalledProgram, kStandInFromBuiltProgram}) {
    std::filesystem::path candidate = std::filesystem::path(programDirectory) / relative;
    std::string directory = candidate.lexically_normal().string();
    // A ':' would split the directory in two on PATH.
    if (directory.find(':') != std::string::npos) continue;
    if (FoundOnSearchPath(directory, kArchiverName)) return directory;
  }
  return "";
}

}  // namespace

std::string ProgramOnSearchPath(std::string_view searchPath, std::string_view program) {
  for (;;) {
    size_t end = searchPath.find(':');
    std::string directory(searchPath.substr(0, end));
    std::string file = (directory.empty() ? std::string(".") : directory) + "/";
    file += program;
    if (TheEnv().IsExecutableFile(file.c_str())) return file;
    if (end == std::string_view::npos) return "";
    searchPath.remove_prefix(end + 1);
  }
}

std::string ArchiverProblem() {
  std::string searchPath = InterpreterSearchPath();
  if (FoundOnSearchPath(searchPath, kArchiverName)) return "";
  std::string standIn = StandInDirectory();
  if (standIn.empty()) {
    return NoArchiver(searchPath);
  }
  if (!FoundOnSearchPath(searchPath, "zip")) {
    return StandInNeedsZip(standIn, searchPath);
  }
  return "";
}

void OfferStandInArchiver() {
  const Env& env = TheEnv();
  std::string searchPath = InterpreterSearchPath();
  if (FoundOnSearchPath(searchPath, kArchiverName)) return;
  std::string standIn = StandInDirectory();
  if (standIn.empty()) return;
  env.SetEnvironment("PATH", (searchPath + ":" + standIn).c_str());
}

}  // namespace zv
