// Hands the finished listing to the archiver through the command interpreter.
#pragma once

#include <string>
#include <string_view>

namespace zv {

constexpr size_t kMaxArchiveCommand = 124;

// "pkzip -m -eX " + archive + " " + listing, as the length limit counts it.
std::string ArchiveCommand(std::string_view archivePath, std::string_view listingPath);

// The same command with each path quoted as one shell word, so that no path
// can add shell syntax of its own.
std::string QuotedArchiveCommand(std::string_view archivePath, std::string_view listingPath);

// Runs the archiver and waits for it; what it did is never examined.
void RunArchiveStep(std::string_view archivePath, std::string_view listingPath);

}  // namespace zv
