/*
 * Decides from the arguments alone whether a command line is answered here or goes on to a run.
 * RunCommandLineOption gives an exit status when main should return at once and nullopt when the
 * run should start. PagePathOption is asked twice, here to let `--html PAGE` past the usage check
 * and in main to get the page path, so both see the same answer. Help and version text goes to
 * standard output, a usage error to the diagnostic channel.
 */
#include "app/command_line.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "app/board_check.h"
#include "base/build_config.h"
#include "base/diagnostics.h"
#include "errors/ending.h"
#include "host/env.h"

namespace zv {
namespace {

constexpr std::string_view kUsage =
    "Usage: zorvane [--html PAGE]\n"
    "       zorvane --check | --help | --version\n"
    "\n"
    "Writes the ALLFILES listing of a TriBBS board: every file of every file area,\n"
    "read from the board's mwork/farea.dat and each area's file list, then has\n"
    "pkzip move the listing into an archive. The listing, the archive and the\n"
    "board's main directory are named in zorvane.cfg, which is read from the\n"
    "current directory. A run takes no arguments but --html PAGE; each other\n"
    "option below is taken only as the one and only argument. Any other\n"
    "argument beginning with '-' is a usage error: nothing is done.\n"
    "\n"
    "  --html PAGE also write the listing as a web page at PAGE, in the same\n"
    "              run; PAGE is replaced whole once the listing is complete\n"
    "  --check     report every problem a run would meet, changing nothing\n"
    "  --help      show this usage\n"
    "  --version   show the version\n"
    "\n"
    "Environment:\n"
    "  COMSPEC       the command interpreter that runs pkzip (default /bin/sh)\n"
    "  DOS_DRIVE_X   the host directory that stands for drive X: in DOS paths\n"
    "  PATH          where the interpreter finds pkzip; the stand-in installed\n"
    "                with Zorvane is used when there is none\n"
    "\n"
    "Exit status: 0 listing written and archived (and the page written), 1 the\n"
    "run failed, 2 listing written but the archiver or the page failed, 64 a\n"
    "usage error.\n"
    "\n"
    "See zorvane(1) and zorvane.cfg(5).\n";

// After the version and copyright lines, as GNU programs print them.
constexpr std::string_view kLicence =
    "License MIT (Expat): <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Written by length, since a string_view need not end in a zero byte.
void PrintOut(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// --html is left out, as it is never taken alone; NamedInUsageError therefore returns it at once,
// like an unknown option.
bool IsOption(std::string_view argument) {
  return argument == "--check" || argument == "--help" || argument == "--version";
}

// The argument a usage error names: the first one unknown, else the first
// option that is not alone.
std::string_view NamedInUsageError(int argc, const char* const argv[]) {
  // Empty means none seen yet, which no real match can be, as each begins with '-'. `--check
  // --help` names --check, but `--check --bad` names --bad.
  std::string_view firstOption;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (!argument.starts_with('-')) continue;
    if (!IsOption(argument)) return argument;
    if (firstOption.empty()) firstOption = argument;
  }
  return firstOption;
}

// Call only when some argument begins with '-'; without one there is no name to report.
int UsageError(int argc, const char* const argv[]) {
  std::string_view named = NamedInUsageError(argc, argv);
  // --html is tested first because IsOption rejects it, and it would otherwise be called unknown.
  std::string line = DiagnosticLine(named == "--html"  ? PageOptionUsage()
                                    : IsOption(named) ? OptionNotAlone(named)
                                                      : UnknownOption(named));
  TheEnv().WriteDiagnostic(line.data(), line.size());
  return kStatusUsage;
}

}  // namespace

std::optional<int> RunCommandLineOption(int argc, const char* const argv[]) {
  // Only a single argument can match below, so `--check --help` falls through to the loop and its
  // usage error.
  std::string_view option = argc == 2 ? argv[1] : "";
  if (option == "--help") {
    PrintOut(kUsage);
    return kStatusSuccess;
  }
  if (option == "--check") return CheckBoard();
  if (option == "--version") {
    PrintOut(std::string("zorvane ") + kVersion + "\nCopyright (C) " + kCopyright + "\n" +
             std::string(kLicence));
    return kStatusSuccess;
  }
  // Must come before the loop, which would refuse --html for its '-'. A page name may itself begin
  // with '-': `--html -x` gives the page "-x".
  if (PagePathOption(argc, argv)) return std::nullopt;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') return UsageError(argc, argv);
  }
  return std::nullopt;
}

const char* PagePathOption(int argc, const char* const argv[]) {
  if (argc == 3 && std::string_view(argv[1]) == "--html") return argv[2];
  return nullptr;
}

}  // namespace zv
