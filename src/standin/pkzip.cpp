#include "standin/pkzip.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "archive/stand_in.h"
#include "archive/stand_in_paths.h"
#include "base/diagnostics.h"
#include "files/paths.h"
#include "host/env.h"

namespace zv {
namespace {

constexpr int kUsageStatus = 2;
constexpr int kNoZipStatus = 127;
// zip has no status 1: it tells a file left behind from zip's own failures.
constexpr int kMoveLeftStatus = 1;
constexpr int kZipCannotCreate = 15;
constexpr int kZipCannotRead = 18;

struct Request {
  bool Move = false;
  std::string Level = "-6";
  std::string Archive;             // as given
  std::vector<std::string> Files;  // as given
};

// One of -eX, -eN, -eF, -eS, -e0 as zip's level; empty for none. zip
// records 8-9 as maximum, 3-7 as normal and 1-2 as fast (it has no
// super-fast), so -eF is 2 to be told apart from -eN.
std::string LevelOf(std::string_view option) {
  if (option == "-eX") return "-9";
  if (option == "-eN") return "-6";
  if (option == "-eF") return "-2";
  if (option == "-eS") return "-1";
  if (option == "-e0") return "-0";
  return "";
}

bool Parse(const std::vector<std::string>& arguments, Request& request) {
  size_t next = 0;
  for (; next < arguments.size() && arguments[next].starts_with('-'); ++next) {
    const std::string& option = arguments[next];
    if (option == "-m") {
      request.Move = true;
    } else if (std::string level = LevelOf(option); !level.empty()) {
      request.Level = level;
    } else {
      return false;
    }
  }
  if (arguments.size() - next < 2) return false;
  request.Archive = arguments[next];
  request.Files.assign(arguments.begin() + static_cast<long>(next) + 1, arguments.end());
  if (request.Archive.empty()) return false;
  for (const std::string& file : request.Files) {
    if (file.empty()) return false;
  }
  return true;
}

int Say(std::string_view what, int status) {
  std::string line = StandInLine(what);
  TheEnv().WriteDiagnostic(line.data(), line.size());
  return status;
}

// The reason zip gave for an I/O failure ("zip I/O error: <reason>"); empty
// when it gave none.
std::string ZipIoReason(const std::string& output) {
  constexpr std::string_view kMark = "zip I/O error: ";
  size_t at = output.find(kMark);
  if (at == std::string::npos) return "";
  at += kMark.size();
  size_t end = output.find('\n', at);
  return output.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Why a file cannot be created in a directory: the system's reason, or
// empty when nothing stands in the way that this process can see.
std::string WhyNotCreated(const std::string& hostPath) {
  const Env& env = TheEnv();
  std::string directory = ParentOf(hostPath);
  if (!env.IsDirectory(directory.c_str())) {
    FileIdentity there;
    return std::strerror(env.IdentityOfPath(directory.c_str(), &there) ? ENOTDIR : ENOENT);
  }
  int err = env.WriteAccess(directory.c_str());
  return err == 0 ? "" : std::strerror(err);
}

struct Paths {
  std::string Archive;
  std::vector<std::string> Files;
};

// The first file zip cannot read, with the system's reason; past the last
// file when each can be read.
size_t UnreadableFile(const Paths& paths, std::string& reason) {
  for (size_t i = 0; i < paths.Files.size(); ++i) {
    FileIdentity identity;
    int fd = TheEnv().OpenForReading(paths.Files[i].c_str(), &identity);
    if (fd < 0) {
      reason = std::strerror(errno);
      return i;
    }
    TheEnv().Close(fd);
  }
  return paths.Files.size();
}

// A missing file on a drive that nothing maps names the variable to set.
std::string OnDrive(const std::string& reason, std::string_view path) {
  bool missing = reason == std::strerror(ENOENT) || reason == std::strerror(ENOTDIR);
  return ReasonOnDrive(reason, missing ? UnmappedDrive(path) : char{0});
}

int ZipFailure(int status, const std::string& output, const Request& request, const Paths& paths) {
  std::string archive = PathWithHost(request.Archive, paths.Archive);
  std::string reason = ZipIoReason(output);
  std::string file;
  if (status == kZipCannotCreate) {
    if (reason.empty()) reason = WhyNotCreated(paths.Archive);
    reason = OnDrive(reason, request.Archive);
  }
  if (status == kZipCannotRead) {
    std::string found;
    size_t index = UnreadableFile(paths, found);
    if (index < paths.Files.size()) {
      file = PathWithHost(request.Files[index], paths.Files[index]);
      if (reason.empty()) reason = found;
      reason = OnDrive(reason, request.Files[index]);
    }
  }
  return Say(ZipFailed(status, archive, file, reason), status);
}

// After a move: a file still there (the same file) was not moved.
int CheckMoved(const Request& request, const Paths& paths,
               const std::vector<FileIdentity>& before) {
  const Env& env = TheEnv();
  for (size_t i = 0; i < paths.Files.size(); ++i) {
    FileIdentity now;
    if (!env.IdentityOfPath(paths.Files[i].c_str(), &now) || !(now == before[i])) continue;
    std::string reason = WhyNotCreated(paths.Files[i]);  // removing needs the same right
    if (reason.empty()) reason = "it is still there";
    return Say(MovedFileLeft(PathWithHost(request.Files[i], paths.Files[i]), reason),
               kMoveLeftStatus);
  }
  return 0;
}

std::vector<std::string> ZipArguments(const Request& request, const Paths& paths) {
  // -j: stored by base name; -nw: names are never wildcards; -MM: a file
  // that cannot be read fails the whole run, so nothing is moved from a
  // partial archive.
  std::vector<std::string> zip = {"-j", "-nw", "-MM", request.Level};
  if (request.Move) zip.emplace_back("-m");
  zip.push_back(paths.Archive);
  zip.emplace_back("--");
  zip.insert(zip.end(), paths.Files.begin(), paths.Files.end());
  return zip;
}

}  // namespace

int RunStandIn(const std::vector<std::string>& arguments) {
  Request request;
  if (!Parse(arguments, request)) {
    std::string usage = StandInUsage() + "\n";
    TheEnv().WriteDiagnostic(usage.data(), usage.size());
    return kUsageStatus;
  }
  const Env& env = TheEnv();
  Paths paths{StandInArchivePath(request.Archive), {}};
  std::vector<FileIdentity> before;
  for (const std::string& file : request.Files) {
    paths.Files.push_back(StandInFilePath(file));
    FileIdentity identity;
    if (env.IdentityOfPath(paths.Files.back().c_str(), &identity) &&
        !env.IsRegularFile(paths.Files.back().c_str())) {
      // With -m, zip would remove a device node or a FIFO.
      return Say(StandInNotRegular(PathWithHost(file, paths.Files.back())), kUsageStatus);
    }
    before.push_back(identity);
  }
  const char* searchPath = env.GetEnvironment("PATH");
  std::string zip = ProgramOnSearchPath(searchPath ? searchPath : "", "zip");
  if (zip.empty()) return Say(StandInNoZip(searchPath ? searchPath : ""), kNoZipStatus);
  std::string output;
  ChildEnding ending;
  int failure = env.RunRelayingOutput(zip, ZipArguments(request, paths), &output, &ending);
  if (failure != 0) return Say(StandInCannotRunZip("start", std::strerror(failure)), kNoZipStatus);
  if (ending.WaitError != 0) {
    return Say(StandInCannotRunZip("wait for", std::strerror(ending.WaitError)), kNoZipStatus);
  }
  if (ending.Signal != 0) {
    std::string name = ending.SignalName ? ending.SignalName : std::to_string(ending.Signal);
    return Say(ZipEndedBySignal(name), 128 + ending.Signal);
  }
  if (ending.Status != 0) return ZipFailure(ending.Status, output, request, paths);
  return request.Move ? CheckMoved(request, paths, before) : 0;
}

}  // namespace zv
