// How the run ends: its exit status and, for a run that failed, one line on
// standard error.
#pragma once

#include <string_view>

namespace zv {

constexpr int kStatusSuccess = 0;
// A fatal ending or the untrapped-error report.
constexpr int kStatusFailed = 1;
// The closing lines were shown, but the archiver did not report success, or
// the web page could not be written.
constexpr int kStatusArchiveFailed = 2;
// An argument beginning with '-' that the program does not take.
constexpr int kStatusUsage = 64;

// Called by FinishRun first, before anything else: what a run must not
// leave behind at any ending (a page half written).
void SetEndingCleanup(void (*cleanup)());

// The terminal left usable, then "zorvane: " and the diagnostic on standard
// error (none when it is empty), then the process ends.
[[noreturn]] void FinishRun(int status, std::string_view diagnostic);

}  // namespace zv
