// The few arguments a Linux user expects of any tool. The program itself
// takes none: a command line without an argument beginning with '-' is
// ignored.
#pragma once

#include <optional>

namespace zv {

// When the one and only argument is --check, --help or --version: does
// what it asks, on standard output, and gives the exit status; nothing else
// is done. Any other argument beginning with '-' is a usage error: one line
// on standard error naming it, status 64. Otherwise nothing (the run goes
// ahead).
// `--html PAGE`, exactly those two arguments, runs the board; --html in any
// other command line is a usage error.
std::optional<int> RunCommandLineOption(int argc, const char* const argv[]);

// The page path of `--html PAGE`; nullptr for every other command line.
const char* PagePathOption(int argc, const char* const argv[]);

}  // namespace zv
