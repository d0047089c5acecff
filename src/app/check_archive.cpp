#include "app/check_archive.h"

#include <cerrno>
#include <cstring>

#include "base/diagnostics.h"
#include "files/paths.h"

namespace zv {
namespace {

// The archiver gives an archive whose name has no dot the extension .ZIP.
std::string WithExtension(std::string_view archivePath) {
  size_t nameStart = archivePath.find_last_of("\\/:") + 1;  // 0 when none
  std::string path(archivePath);
  if (archivePath.find('.', nameStart) == std::string_view::npos) path += ".ZIP";
  return path;
}

// The listing as the run will have written it: the file there now, or the
// one it creates.
bool IsTheListing(const std::string& archiveHost, const FileIdentity& archive,
                  std::string_view listingPath) {
  const Env& env = TheEnv();
  std::string listingHost = HostPath(listingPath);
  FileIdentity listing;
  if (!env.IdentityOfPath(listingHost.c_str(), &listing)) {
    listingHost = MatchCase(listingPath);
    if (!env.IdentityOfPath(listingHost.c_str(), &listing)) {
      return archive.Inode == 0 && SameFileOnceCreated(archiveHost, listingHost);
    }
  }
  return archive == listing;
}

// What the archive may not be: a directory, a board file, the listing.
std::string ClashOf(const std::string& archiveHost, const FileIdentity& archive,
                    std::string_view listingPath, const std::vector<BoardFile>& boardFiles) {
  if (archive.Inode != 0 && TheEnv().IsDirectory(archiveHost.c_str())) return std::strerror(EISDIR);
  for (const BoardFile& file : boardFiles) {
    if (archive.Inode != 0 && archive == file.Identity)
      return ReadByThisRunReason(file.Description);
  }
  if (IsTheListing(archiveHost, archive, listingPath)) return std::string(kIsTheListingItself);
  return "";
}

// The archiver writes the archive anew beside it: its directory must take
// new files.
std::string WriteProblem(const std::string& archiveHost, const FileIdentity& archive) {
  const Env& env = TheEnv();
  std::string directory = ParentOf(archiveHost);
  if (!env.IsDirectory(directory.c_str())) return std::strerror(ENOENT);
  int err = env.WriteAccess(directory.c_str());
  if (err == 0 && archive.Inode != 0) err = env.WriteAccess(archiveHost.c_str());
  return err == 0 ? "" : std::strerror(err);
}

}  // namespace

std::vector<std::string> ArchivePathProblems(std::string_view archivePath,
                                             std::string_view listingPath,
                                             const std::vector<BoardFile>& boardFiles) {
  if (archivePath.empty()) return {ArchivePathProblem("", "", kPathIsEmpty)};
  std::string dosPath = WithExtension(archivePath);
  std::string host = MatchCase(dosPath);
  if (archivePath[0] == '-') {
    return {ArchivePathProblem(archivePath, host, kTakenForAnOption)};
  }
  FileIdentity archive;
  if (!TheEnv().IdentityOfPath(host.c_str(), &archive)) archive = {};
  std::vector<std::string> problems;
  for (const std::string& reason :
       {ClashOf(host, archive, listingPath, boardFiles), WriteProblem(host, archive)}) {
    if (!reason.empty()) problems.push_back(ArchivePathProblem(archivePath, host, reason));
  }
  return problems;
}

}  // namespace zv
