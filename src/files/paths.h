// DOS path syntax on the host: backslashes, drive letters, and names whose
// case differs from the disk.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// The host path for a path as the configuration or a board record spells it:
// every backslash becomes '/', and a leading drive "X:" (either case) becomes
// the directory named by DOS_DRIVE_X (upper case) when that is set and not
// empty; "X:" alone is that directory itself. An unmapped drive is left as it
// stands. Nothing touches the disk.
std::string HostPath(std::string_view dosPath);
// HostPath written into host, reusing its room.
void AssignHostPath(std::string_view dosPath, std::string& host);

// HostPath with every component after the drive's directory that does not
// exist as spelled replaced by the directory entry equal to it ignoring ASCII
// case (the first in byte order). The drive's directory is taken as given.
// At the first component that matches nothing the rest is kept as spelled,
// so a file to be created keeps the name it was given. Each directory is read
// at most once a run. errno is left as it was.
std::string MatchCase(std::string_view dosPath);

// The directory a host path names its last component in: "." for a bare name.
std::string ParentOf(std::string_view hostPath);

// The drive letter (upper case) a path begins with when no DOS_DRIVE_X maps
// it, else 0.
char UnmappedDrive(std::string_view dosPath);

// Whether two host paths of files that are not there yet become one file
// once either is created: the same directory, names equal ignoring ASCII case.
bool SameFileOnceCreated(std::string_view hostPath, std::string_view otherHostPath);

// Tells the directory cache about a file this run has created at hostPath, so
// that a later lookup in another case still finds it.
void NoteNewFile(const std::string& hostPath);

// Forgets the directories read so far (tests change the disk between runs).
void ForgetDirectories();

}  // namespace zv
