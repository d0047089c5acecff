// The program with a test double for the clock, so that tests can compare
// whole listings byte for byte. The reading comes from ZORVANE_TEST_CLOCK,
// "YYYY-MM-DD HH:MM:SS.hh"; everything else is the real host.
#include <cstdio>
#include <cstdlib>

#include "host/env.h"

namespace {

zv::ClockReading FixedClock() {
  zv::ClockReading clock{1995, 3, 7, 14, 5, 59, 49};
  if (const char* text = std::getenv("ZORVANE_TEST_CLOCK")) {
    std::sscanf(text, "%d-%d-%d %d:%d:%d.%d", &clock.Year, &clock.Month, &clock.Day, &clock.Hour,
                &clock.Minute, &clock.Second, &clock.Hundredths);
  }
  return clock;
}

// Installed before main runs, so the program itself stays unchanged.
const bool kInstalled = [] {
  zv::Env env = zv::PosixEnv();
  env.ReadClock = FixedClock;
  zv::InstallEnv(env);
  return true;
}();

}  // namespace
