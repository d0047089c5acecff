/*
 * Generates the benchmarks' input file and keeps its totals. The first call of TypicalList
 * constructs a static holder, which writes random lines into a fresh directory and counts them as
 * it goes, so that callers can check their own counts. Later calls return the same object; its
 * destructor removes the directory.
 */
#include "sample_list.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace zv::bench {
namespace {

constexpr uint64_t kTargetBytes = 16u << 20;

// A small fixed generator: the same bytes on every run and every host.
struct Lcg {
  uint64_t State = 1;
  unsigned Next(unsigned bound) {
    State = State * 6364136223846793005u + 1442695040888963407u;
    // Takes the high bits, since the low bits of such a generator repeat after short periods.
    // bound must not be zero.
    return static_cast<unsigned>((State >> 33) % bound);
  }
};

std::string Line(Lcg& rng, bool continuation) {
  static const char* const kWords[] = {"archive", "utility", "door",  "game",     "text",
                                       "update",  "sysop",   "board", "modem",    "terminal",
                                       "upload",  "virus",   "demo",  "shareware"};
  size_t length = 40 + rng.Next(39);
  std::string line;
  if (continuation) {
    line.assign(30, ' ');
  } else {
    char head[40];
    std::snprintf(head, sizeof head, "FILE%04u.ZIP %7u 03-%02u-95  ", rng.Next(10000),
                  100 + rng.Next(999900), 1 + rng.Next(28));
    line = head;
  }
  // Both starts, 30 spaces or a 31-character entry head, are below the least length of 40, so at
  // least one word follows; resize cuts what overshoots.
  while (line.size() < length) {
    line += kWords[rng.Next(sizeof kWords / sizeof kWords[0])];
    line += ' ';
  }
  line.resize(length);
  return line;
}

struct TempList {
  SampleList List;
  std::filesystem::path Dir;

  TempList() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zorvane-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    // mkdtemp has put the real name into pattern by now, in place of the X characters.
    Dir = pattern;
    List.Path = (Dir / "FILES.LST").string();
    std::FILE* f = std::fopen(List.Path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + List.Path);
    Lcg rng;
    while (List.Bytes < kTargetBytes) {
      bool continuation = rng.Next(10) < 3;
      std::string line = Line(rng, continuation) + "\r\n";
      std::fwrite(line.data(), 1, line.size(), f);
      List.Bytes += line.size();
      ++List.Lines;
      if (!continuation) ++List.Entries;
    }
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + List.Path);
  }

  ~TempList() {
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
  }
};

}  // namespace

const SampleList& TypicalList() {
  static TempList list;
  return list.List;
}

}  // namespace zv::bench
