#include "html/page_target.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/diagnostics.h"
#include "base/run_error.h"
#include "files/listing_guard.h"
#include "files/paths.h"
#include "host/env.h"

namespace zv {
namespace {

// The page's path is a host path, taken as it stands.
bool IdentityOf(const std::string& hostPath, FileIdentity& identity) {
  if (TheEnv().IdentityOfPath(hostPath.c_str(), &identity)) return true;
  identity = {};
  return false;
}

std::string LastComponent(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

// Whether two host paths name one file: the same file where there is one,
// else the same name in the same directory (both are still to be made).
bool SamePlace(const std::string& page, const std::string& other) {
  FileIdentity pageFile;
  FileIdentity otherFile;
  bool pageThere = IdentityOf(page, pageFile);
  bool otherThere = IdentityOf(other, otherFile);
  if (pageThere || otherThere) return pageThere && otherThere && pageFile == otherFile;
  FileIdentity pageDirectory;
  FileIdentity otherDirectory;
  return LastComponent(page) == LastComponent(other) &&
         IdentityOf(ParentOf(page), pageDirectory) && IdentityOf(ParentOf(other), otherDirectory) &&
         pageDirectory == otherDirectory;
}

[[noreturn]] void Refuse(int number, std::string_view verb, std::string_view path,
                         std::string_view reason) {
  Raise(number, PageDiagnostic(verb, path, reason));
}

void CheckPlace(const std::string& path) {
  const Env& env = TheEnv();
  std::string directory = ParentOf(path);
  if (!env.IsDirectory(directory.c_str())) {
    Refuse(kPathNotFound, "create", path, kNoSuchDirectory);
  }
  FileIdentity identity;
  if (IdentityOf(path, identity)) {
    if (env.IsDirectory(path.c_str())) Refuse(kPathFileAccessError, "replace", path, kIsDirectory);
    // Only a regular file is replaced: never a device or a FIFO.
    int fd = env.OpenForReading(path.c_str(), &identity);
    int err = errno;
    if (fd >= 0) env.Close(fd);
    if (fd < 0 && err == ENOENT) Refuse(kPathFileAccessError, "replace", path, kNotRegularFile);
  }
  if (int err = env.WriteAccess(directory.c_str()); err != 0) {
    Refuse(ErrorFromErrno(err, FileOperation::OpenForWriting), "create", path,
           DirectoryReason(std::strerror(err)));
  }
}

// A board file as the program finds it: DOS spelling, drives, the case rule.
std::string BoardHostPath(std::string_view dosPath) {
  FileIdentity identity;
  return FindOutput(dosPath, identity);
}

}  // namespace

void CheckPagePath(std::string_view pagePath, const Configuration& config) {
  std::string path(pagePath);
  if (path.empty()) Raise(kBadFileName, EmptyPathDiagnostic(kPageRole));
  CheckPlace(path);
  struct Named {
    std::string_view What;
    std::string_view Path;
    std::string HostPath;
  } files[] = {
      {kConfigurationRole, "zorvane.cfg", BoardHostPath("zorvane.cfg")},
      {kAreaDataRole, config.AreaDataPath, BoardHostPath(config.AreaDataPath)},
      {kListingRole, config.ListingPath, BoardHostPath(config.ListingPath)},
      {kArchiveRole, config.ArchivePath, BoardHostPath(config.ArchivePath)},
  };
  for (const Named& file : files) {
    if (file.Path.empty() || !SamePlace(path, file.HostPath)) continue;
    Refuse(kFileAlreadyOpen, "write", path, ReadByThisRunReason(RoleAndPath(file.What, file.Path)));
  }
}

void CheckPageIsNoFileList(std::string_view pagePath, FileAreaReader& areas, bool includeKindOne) {
  std::string path(pagePath);
  FileIdentity page;
  if (!IdentityOf(path, page)) return;  // a page still to be made is no file list
  std::string clash;
  ForEachListPath(areas, includeKindOne, [&](const std::string& listPath) {
    FileIdentity list;
    if (clash.empty() && !listPath.empty() && IdentityOf(BoardHostPath(listPath), list) &&
        list == page) {
      clash = listPath;
    }
  });
  if (!clash.empty()) {
    Refuse(kFileAlreadyOpen, "write", path, ReadByThisRunReason(RoleAndPath(kFileListRole, clash)));
  }
}

}  // namespace zv
