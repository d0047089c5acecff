#include "files/paths.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include "base/text.h"
#include "host/env.h"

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

// A path split where the drive's host directory ends: Root is that directory
// (empty when the path names no mapped drive), Rest the path after it with
// '/' separators. A non-empty Root is always followed by a '/' in Rest.
struct DrivePath {
  std::string Root;
  std::string Rest;
};

DrivePath SplitDrive(std::string_view dosPath) {
  DrivePath split;
  if (dosPath.size() >= 2 && dosPath[1] == ':' && IsDriveLetter(dosPath[0])) {
    std::string variable = "DOS_DRIVE_";
    variable += ToUpperAscii(dosPath[0]);
    const char* root = TheEnv().GetEnvironment(variable.c_str());
    if (root && *root) {
      // One separator joins the root and the path, however the variable ends.
      split.Root = root;
      while (!split.Root.empty() && split.Root.back() == '/') split.Root.pop_back();
      dosPath.remove_prefix(2);
      // "C:" alone is the drive's root; "C:NAME" is taken from that root too.
      if (dosPath.empty() || (dosPath[0] != '\\' && dosPath[0] != '/')) split.Rest += '/';
    }
  }
  split.Rest += dosPath;
  std::replace(split.Rest.begin(), split.Rest.end(), '\\', '/');
  return split;
}

// The directory a prefix such as "a/b/" names, spelled the way the cache and
// ListDirectory take it: "" is ".", trailing separators are dropped.
std::string DirectoryKey(std::string_view prefix) {
  if (prefix.empty()) return ".";
  while (prefix.size() > 1 && prefix.back() == '/') prefix.remove_suffix(1);
  return std::string(prefix);
}

// Each directory is read at most once a run; its names are kept sorted, so
// the first match is the first in byte order (std::string compares bytes
// as unsigned char).
std::map<std::string, std::vector<std::string>>& DirectoryCache() {
  static std::map<std::string, std::vector<std::string>> cache;
  return cache;
}

const std::vector<std::string>& NamesIn(const std::string& directory) {
  auto& cache = DirectoryCache();
  auto found = cache.find(directory);
  if (found != cache.end()) return found->second;
  std::vector<std::string> names;
  if (!TheEnv().ListDirectory(directory.c_str(), &names)) names.clear();
  std::sort(names.begin(), names.end());
  return cache.emplace(directory, std::move(names)).first->second;
}

// The entry of the directory named by prefix equal to name ignoring case.
const std::string* EntryLike(const std::string& prefix, std::string_view name) {
  const std::vector<std::string>& names = NamesIn(DirectoryKey(prefix));
  auto match = std::find_if(names.begin(), names.end(), [&](const std::string& entry) {
    return EqualIgnoringCase(entry, name);
  });
  return match == names.end() ? nullptr : &*match;
}

bool Exists(const std::string& path) {
  FileIdentity ignored;
  return TheEnv().IdentityOfPath(path.c_str(), &ignored);
}

}  // namespace

void AssignHostPath(std::string_view dosPath, std::string& host) {
  const bool maybeDrive = dosPath.size() >= 2 && dosPath[1] == ':' && IsDriveLetter(dosPath[0]);
  if (maybeDrive) {
    DrivePath split = SplitDrive(dosPath);
    host = std::move(split.Root);
    host += split.Rest;
    return;
  }
  // Most board paths name no drive: copied into the caller's room, separators
  // turned in place.
  CopyText(dosPath, host);
  // Every byte stored back, not only the separators, so that the loop can
  // take a block of bytes at a time.
  for (char& c : host) c = c == '\\' ? '/' : c;
}

std::string HostPath(std::string_view dosPath) {
  std::string host;
  AssignHostPath(dosPath, host);
  return host;
}

std::string MatchCase(std::string_view dosPath) {
  const int savedErrno = errno;  // the caller reports its own failure
  DrivePath split = SplitDrive(dosPath);
  const std::string& rest = split.Rest;
  std::string resolved = std::move(split.Root);
  size_t start = 0;
  while (start < rest.size()) {
    if (rest[start] == '/') {
      resolved += '/';
      ++start;
      continue;
    }
    size_t end = std::min(rest.find('/', start), rest.size());
    std::string_view component(rest.data() + start, end - start);
    std::string candidate = resolved;
    candidate += component;
    if (component != "." && component != ".." && !Exists(candidate)) {
      const std::string* match = EntryLike(resolved, component);
      if (!match) {
        resolved = candidate + rest.substr(end);
        break;
      }
      candidate = resolved + *match;
    }
    resolved = std::move(candidate);
    start = end;
  }
  errno = savedErrno;
  return resolved;
}

char UnmappedDrive(std::string_view dosPath) {
  if (dosPath.size() < 2 || dosPath[1] != ':' || !IsDriveLetter(dosPath[0])) return 0;
  return SplitDrive(dosPath).Root.empty() ? ToUpperAscii(dosPath[0]) : '\0';
}

bool SameFileOnceCreated(std::string_view hostPath, std::string_view otherHostPath) {
  size_t slash = hostPath.rfind('/') + 1;  // 0 for a bare name
  size_t otherSlash = otherHostPath.rfind('/') + 1;
  return hostPath.substr(0, slash) == otherHostPath.substr(0, otherSlash) &&
         EqualIgnoringCase(hostPath.substr(slash), otherHostPath.substr(otherSlash));
}

std::string ParentOf(std::string_view hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(hostPath.substr(0, slash));
}

void NoteNewFile(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  std::string_view prefix;
  std::string name = hostPath;
  if (slash != std::string::npos) {
    prefix = std::string_view(hostPath).substr(0, slash + 1);
    name = hostPath.substr(slash + 1);
  }
  auto& cache = DirectoryCache();
  auto found = cache.find(DirectoryKey(prefix));
  if (name.empty() || found == cache.end()) return;  // not read yet: nothing to keep true
  std::vector<std::string>& names = found->second;
  auto place = std::lower_bound(names.begin(), names.end(), name);
  if (place == names.end() || *place != name) names.insert(place, name);
}

void ForgetDirectories() { DirectoryCache().clear(); }

}  // namespace zv
