#include "archive/archive_step.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "archive/program_format.h"
#include "archive/stand_in.h"
#include "base/diagnostics.h"
#include "base/run_error.h"
#include "console/console.h"
#include "files/listing_guard.h"
#include "files/listing_lock.h"
#include "files/text_writer.h"
#include "files/paths.h"
#include "host/env.h"

namespace zv {
namespace {

constexpr std::string_view kArchiver = "pkzip -m -eX ";
constexpr size_t kMaxArchiveCommand = 124;
constexpr const char* kDefaultInterpreter = "/bin/sh";
// What POSIX shells end with when the command is missing or cannot be run.
constexpr int kShellCommandNotFound = 127;
constexpr int kShellCommandNotRunnable = 126;

std::string ShellWord(std::string_view text) {
  std::string word = "'";
  for (char c : text) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  word += '\'';
  return word;
}

// "pkzip -m -eX " + archive + " " + listing, as the length limit counts it.
std::string ArchiveCommand(std::string_view archivePath, std::string_view listingPath) {
  std::string command(kArchiver);
  command += archivePath;
  command += ' ';
  command += listingPath;
  return command;
}

// The same command with each path quoted as one shell word, so that no path
// can add shell syntax of its own.
std::string QuotedArchiveCommand(std::string_view archivePath, std::string_view listingPath) {
  return ArchiveCommand(ShellWord(archivePath), ShellWord(listingPath));
}

// The signal the run ends by once the interpreter has ended, 0 for none: one
// passed on to it, or a key that ended it while it held the terminal (the
// run would have got that key too).
int SignalToEndBy(const ChildEnding& ending) {
  if (ending.Forwarded != 0) return ending.Forwarded;
  bool keyboard = ending.Signal == SIGINT || ending.Signal == SIGQUIT;
  return ending.HeldTerminal && keyboard ? ending.Signal : 0;
}

}  // namespace

std::string ArchiveCommandProblem(std::string_view archivePath, std::string_view listingPath) {
  std::string command = ArchiveCommand(archivePath, listingPath);
  if (command.size() <= kMaxArchiveCommand) return "";
  return ArchiveCommandTooLong(command, kMaxArchiveCommand);
}

std::string InterpreterProblem() {
  const char* comspec = TheEnv().GetEnvironment("COMSPEC");
  if (!comspec) return "";
  if (!TheEnv().IsExecutableFile(comspec)) return InterpreterNotExecutable(comspec);
  if (int err = ProgramFormatProblem(comspec)) {
    return CannotStartInterpreter(comspec, true, std::strerror(err));  // what starting it would say
  }
  return "";
}

ArchiveOutcome RunArchiveStep(std::string_view archivePath, std::string_view listingPath) {
  if (std::string tooLong = ArchiveCommandProblem(archivePath, listingPath); !tooLong.empty()) {
    Raise(kIllegalFunctionCall, tooLong);
  }
  const Env& env = TheEnv();
  const char* comspec = env.GetEnvironment("COMSPEC");
  std::string interpreter = comspec ? comspec : kDefaultInterpreter;

  OfferStandInArchiver();
  // The lock lasts as long as anything the interpreter starts; an output
  // that nobody reads would end the archiver.
  ChildSetup setup{LockKeepers(), env.OutputUnread()};
  HandConsoleOver();
  ChildEnding ending;
  int failure = env.RunAndWait(
      interpreter, {"-c", QuotedArchiveCommand(archivePath, listingPath)}, setup, &ending);
  if (int endBy = SignalToEndBy(ending)) env.EndBySignal(endBy);
  TakeConsoleBack();

  if (failure != 0) {
    Raise(failure == ENOMEM || failure == EAGAIN ? kOutOfMemory : kIllegalFunctionCall,
          CannotStartInterpreter(interpreter, comspec != nullptr, std::strerror(failure)));
  }
  // The run's line end when the child left the cursor on the last row.
  if (Screen().Row == kScreenRows) Print("", true);

  if (ending.WaitError == 0 && ending.Signal == 0 && ending.Status == 0) return {};
  // Where the listing stands after the archiver.
  std::string how =
      HowItEnded(ending, kShellCommandNotFound, kShellCommandNotRunnable, env.SignalName);
  // The listing as the run wrote it: its real host path, found by the case rule.
  std::string hostPath = ListingHostPath();
  if (hostPath.empty()) return {false, ArchivingFailed(interpreter, how, listingPath,
                                                       HostPath(listingPath), FileIsThere(listingPath))};
  return {false, ArchivingFailed(interpreter, how, listingPath, hostPath, ListingStillThere())};
}

}  // namespace zv
