/*
 * Turns DOS-style paths into host paths and finds files whose names differ from the request only
 * in ASCII letter case. HostPath works on the text alone, while MatchCase walks a host path from
 * left to right and checks each component on disk. Directory listings are read only when an exact
 * spelling is missing, and stay in a shared cache until ForgetDirectories clears it.
 */
#include "runtime/paths.h"

#include <algorithm>
#include <map>
#include <vector>

#include "runtime/env.h"

namespace zv {
namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
  }
  return true;
}

// Each directory is read at most once a run; its names are kept sorted.
std::map<std::string, std::vector<std::string>>& DirectoryCache() {
  static std::map<std::string, std::vector<std::string>> cache;
  return cache;
}

// The pointer stays valid as other directories are added, since map entries do not move, but not
// past ForgetDirectories. A directory that cannot be listed is cached as empty.
const std::vector<std::string>* NamesIn(const std::string& directory) {
  auto& cache = DirectoryCache();
  auto found = cache.find(directory);
  if (found != cache.end()) return &found->second;
  std::vector<std::string> names;
  if (!TheEnv().ListDirectory(directory.empty() ? "." : directory.c_str(), &names)) names.clear();
  // Sorting fixes which name wins when several differ only in case: README comes before readme.
  std::sort(names.begin(), names.end());
  return &cache.emplace(directory, std::move(names)).first->second;
}

bool Exists(const std::string& path) {
  FileIdentity ignored;
  return TheEnv().IdentityOfPath(path.c_str(), &ignored);
}

}  // namespace

// With DOS_DRIVE_C set to /dos, "c:GAMES\A.TXT" becomes "/dos/GAMES/A.TXT"; with it unset or
// empty, the "c:" stays in the path.
std::string HostPath(std::string_view dosPath) {
  std::string path;
  if (dosPath.size() >= 2 && dosPath[1] == ':' && IsDriveLetter(dosPath[0])) {
    std::string variable = "DOS_DRIVE_";
    variable += ToUpperAscii(dosPath[0]);
    const char* root = TheEnv().GetEnvironment(variable.c_str());
    if (root && *root) {
      path = root;
      dosPath.remove_prefix(2);
      // "C:" alone is the drive's root; "C:NAME" is taken from that root too.
      if (dosPath.empty() || (dosPath[0] != '\\' && dosPath[0] != '/')) path += '/';
    }
  }
  path += dosPath;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string MatchCase(const std::string& hostPath) {
  std::string resolved;
  size_t start = 0;
  if (!hostPath.empty() && hostPath[0] == '/') {
    resolved = "/";
    start = 1;
  }
  while (start <= hostPath.size()) {
    size_t end = hostPath.find('/', start);
    if (end == std::string::npos) end = hostPath.size();
    std::string component = hostPath.substr(start, end - start);
    std::string candidate = resolved + component;
    if (!component.empty() && component != "." && component != ".." && !Exists(candidate)) {
      std::string directory = resolved;
      if (directory.size() > 1 && directory.back() == '/') directory.pop_back();
      const std::vector<std::string>* names = NamesIn(directory);
      auto match = std::find_if(names->begin(), names->end(), [&](const std::string& name) {
        return EqualIgnoringCase(name, component);
      });
      // Nothing matches, so the remainder is kept as spelled, after the components already
      // corrected: a new file still lands in the existing directory.
      if (match == names->end()) return candidate + hostPath.substr(end);
      candidate = resolved + *match;
    }
    resolved = candidate;
    if (end == hostPath.size()) break;
    resolved += '/';
    start = end + 1;
  }
  return resolved;
}

void ForgetDirectories() { DirectoryCache().clear(); }

}  // namespace zv
