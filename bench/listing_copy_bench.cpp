// The listing copy: one area's file list read, written to the listing, and
// the file count shown for every entry, in plain and in terminal mode. The
// listing goes to /dev/null and the console output is counted, then dropped,
// so only the program's own work is timed.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "console/console.h"
#include "host/env.h"
#include "listing/listing_writer.h"
#include "sample_list.h"

namespace {

uint64_t g_consoleBytes = 0;
bool g_terminal = false;

void CountConsole(const char*, size_t size) { g_consoleBytes += size; }
size_t CountConsoleNow(const char*, size_t size) {
  g_consoleBytes += size;
  return size;
}
bool StdoutIsTerminal() { return g_terminal; }
bool Utf8() { return true; }
void NoRestore(const char*, size_t) {}
// Terminal mode needs a TERM; the real terminal's settings stay untouched.
const char* Term(const char*) { return "xterm"; }
bool Foreground() { return true; }
void KeepSettings(zv::TerminalMode) {}

void InstallBenchEnv(bool terminal) {
  zv::Env env = zv::PosixEnv();
  env.WriteConsole = CountConsole;
  env.WriteConsoleNow = CountConsoleNow;
  env.StdoutIsTerminal = StdoutIsTerminal;
  env.LocaleIsUtf8 = Utf8;
  env.SetSignalRestore = NoRestore;
  env.GetEnvironment = Term;
  env.InForeground = Foreground;
  env.SetTerminalMode = KeepSettings;
  zv::InstallEnv(env);
  g_terminal = terminal;
  zv::StartConsole();
}

void BM_CopyFileList(benchmark::State& state) {
  const zv::bench::SampleList& sample = zv::bench::TypicalList();
  InstallBenchEnv(state.range(0) != 0);
  zv::ClearScreen();
  zv::ListingWriter listing = zv::OpenListing("/dev/null", zv::DescriptionMode::Long);
  g_consoleBytes = 0;
  for (auto _ : state) {
    zv::CopyFileList(listing, sample.Path);
  }
  zv::FlushConsole();
  zv::CloseFile(*listing.Out);
  if (listing.TotalFiles !=
      static_cast<int64_t>(static_cast<uint64_t>(state.iterations()) * sample.Entries)) {
    state.SkipWithError("wrong number of entries counted");
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(static_cast<uint64_t>(state.iterations()) * sample.Bytes));
  state.counters["ns_per_line"] = benchmark::Counter(
      static_cast<double>(static_cast<uint64_t>(state.iterations()) * sample.Lines),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Terminal mode: what reaches the terminal should not grow with the lines.
  state.counters["console_bytes_per_list"] =
      static_cast<double>(g_consoleBytes) / static_cast<double>(state.iterations());
  zv::InstallEnv(zv::PosixEnv());
}
BENCHMARK(BM_CopyFileList)->ArgName("terminal")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
