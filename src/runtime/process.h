// The process around the run: made safe at the start, ended with its status
// and, for a run that failed, one line on standard error.
#pragma once

#include <string>
#include <string_view>

namespace zv {

constexpr int kStatusSuccess = 0;
// A fatal ending or the untrapped-error report.
constexpr int kStatusFailed = 1;
// The closing lines were shown, but the archiver did not report success.
constexpr int kStatusArchiveFailed = 2;

// Before anything else: standard descriptors, file-size limit.
void PrepareProcess();

// The terminal left usable, then "zorvane: " and the diagnostic on standard
// error (none when it is empty), then the process ends.
[[noreturn]] void FinishRun(int status, std::string_view diagnostic);

// A report's text kept on one line and free of terminal controls: each
// control byte written as \xNN.
std::string OneLine(std::string_view text);

}  // namespace zv
