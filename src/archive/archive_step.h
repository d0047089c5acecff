// Hands the finished listing to the archiver through the command interpreter.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// Why the archive command is refused: it is over the length limit. Empty
// when it is within it.
std::string ArchiveCommandProblem(std::string_view archivePath, std::string_view listingPath);

// Why the interpreter named by COMSPEC could not start: it is no executable
// file, or one the system cannot start (a script without "#!"). Empty when
// it could, or when COMSPEC is not set.
std::string InterpreterProblem();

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
