#include "archive/archive_step.h"

#include <cerrno>
#include <vector>

#include "archive/stand_in.h"
#include "runtime/console.h"
#include "runtime/env.h"
#include "runtime/run_error.h"

namespace zv {
namespace {

constexpr std::string_view kArchiver = "pkzip -m -eX ";
constexpr const char* kDefaultInterpreter = "/bin/sh";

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

}  // namespace

std::string ArchiveCommand(std::string_view archivePath, std::string_view listingPath) {
  std::string command(kArchiver);
  command += archivePath;
  command += ' ';
  command += listingPath;
  return command;
}

std::string QuotedArchiveCommand(std::string_view archivePath, std::string_view listingPath) {
  std::string command(kArchiver);
  command += ShellWord(archivePath);
  command += ' ';
  command += ShellWord(listingPath);
  return command;
}

void RunArchiveStep(std::string_view archivePath, std::string_view listingPath) {
  if (ArchiveCommand(archivePath, listingPath).size() > kMaxArchiveCommand) {
    Raise(kIllegalFunctionCall);
  }
  const Env& env = TheEnv();
  const char* comspec = env.GetEnvironment("COMSPEC");
  std::string interpreter = comspec ? comspec : kDefaultInterpreter;

  OfferStandInArchiver();
  HandConsoleOver();
  int failure = env.RunAndWait(interpreter, {"-c", QuotedArchiveCommand(archivePath, listingPath)});
  TakeConsoleBack();

  if (failure == ENOMEM || failure == EAGAIN) Raise(kOutOfMemory);
  if (failure != 0) Raise(kIllegalFunctionCall);
  // The run's line end when the child left the cursor on the last row.
  if (Screen().Row == kScreenRows) Print("", true);
}

}  // namespace zv
