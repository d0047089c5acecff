// The text reader alone: every line of a large file list, as the listing
// copy reads it.
#include <benchmark/benchmark.h>

#include <string>

#include "files/line_reader.h"
#include "sample_list.h"

namespace {

void BM_ReadLine(benchmark::State& state) {
  const zv::bench::SampleList& sample = zv::bench::TypicalList();
  std::string line;
  for (auto _ : state) {
    // Opening and closing the list happen inside the timed loop, so each iteration starts again at
    // the first line and their cost is counted too, spread over all the lines.
    zv::File& file = zv::OpenTextForReading(sample.Path, zv::kFileListRole);
    uint64_t lines = 0;
    while (!zv::AtEnd(file)) {
      zv::ReadLine(file, line);
      ++lines;
    }
    zv::CloseFile(file);
    if (lines != sample.Lines) state.SkipWithError("wrong number of lines read");
    benchmark::DoNotOptimize(line.data());
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(static_cast<uint64_t>(state.iterations()) * sample.Bytes));
  // The inverted rate is seconds per line; the library prints it with an SI suffix, so 25n means
  // 25 nanoseconds.
  state.counters["ns_per_line"] = benchmark::Counter(
      static_cast<double>(static_cast<uint64_t>(state.iterations()) * sample.Lines),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadLine)->Unit(benchmark::kMillisecond);

}  // namespace
