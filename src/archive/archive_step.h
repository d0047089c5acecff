// Hands the finished listing to the archiver through the command interpreter.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// Why the archive step could not start: the command is over the length
// limit, or the interpreter named by COMSPEC is no program. Empty when it
// could.
std::string ArchiveCommandProblem(std::string_view archivePath, std::string_view listingPath);

// What the archiver reported: success only when the interpreter ended with
// status 0; otherwise the diagnostic says how it ended and where the
// listing is.
struct ArchiveOutcome {
  bool Succeeded = true;
  std::string Diagnostic;
};

// Runs the archiver and waits for it. The run goes on to its closing lines
// whatever it did; only the exit status tells.
ArchiveOutcome RunArchiveStep(std::string_view archivePath, std::string_view listingPath);

}  // namespace zv
