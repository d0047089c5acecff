// A large file list in a temporary directory, shared by the benchmarks.
#pragma once

#include <cstdint>
#include <string>

namespace zv::bench {

struct SampleList {
  std::string Path;
  uint64_t Bytes = 0;
  uint64_t Lines = 0;
  uint64_t Entries = 0;  // lines that are not continuation lines
};

// About 16 MiB of typical lines: 40 to 78 characters (about 60 on average),
// CR LF ends, three lines in ten continuation lines. Made once per process,
// removed at its end.
const SampleList& TypicalList();

}  // namespace zv::bench
