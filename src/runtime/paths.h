// DOS path syntax on the host: backslashes, drive letters, and names whose
// case differs from the disk.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// The host path for a path as the configuration or a board record spells it:
// every backslash becomes '/', and a leading drive "X:" becomes the directory
// named by DOS_DRIVE_X when that is set. Nothing touches the disk.
std::string HostPath(std::string_view dosPath);

// The same path with every component that does not exist as spelled replaced
// by the directory entry equal to it ignoring ASCII case (the first in byte
// order). Components that match nothing are kept as spelled, so a file to be
// created keeps the name it was given.
std::string MatchCase(const std::string& hostPath);

// Forgets the directories read so far (tests change the disk between runs).
void ForgetDirectories();

}  // namespace zv
