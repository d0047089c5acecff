// The few arguments a Linux user expects of any tool. The program itself
// takes none: every other command line is ignored.
#pragma once

#include <optional>

namespace zv {

// When the one and only argument is --check, --help or --version: does
// what it asks, on standard output, and gives the exit status; nothing else
// is done. Otherwise nothing (the run goes ahead).
std::optional<int> RunCommandLineOption(int argc, const char* const argv[]);

}  // namespace zv
