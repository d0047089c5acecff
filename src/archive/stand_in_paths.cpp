#include "archive/stand_in_paths.h"

#include "files/listing_guard.h"
#include "host/env.h"

namespace zv {
namespace {

// A name that begins with '-' would read as an option to zip.
std::string NeverAnOption(std::string hostPath) {
  return hostPath.starts_with('-') ? "./" + hostPath : hostPath;
}

}  // namespace

std::string StandInArchivePath(std::string_view archive) {
  std::string named(archive);
  size_t lastStart = named.find_last_of("\\/:");
  lastStart = lastStart == std::string::npos ? 0 : lastStart + 1;
  if (named.find('.', lastStart) == std::string::npos) named += ".ZIP";
  FileIdentity ignored;
  return NeverAnOption(FindOutput(named, ignored));
}

std::string StandInFilePath(std::string_view file) {
  FileIdentity ignored;
  return NeverAnOption(FindOutput(file, ignored));
}

}  // namespace zv
