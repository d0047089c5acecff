// The fatal endings: one armed exit takes every run-time error.
#pragma once

#include <string>
#include <string_view>

#include "base/run_error.h"

namespace zv {

enum class FatalExit {
  None,
  ConfigurationMissing,  // zorvane.cfg cannot be opened
  General,               // every other failure
  FileListMissing,       // an area's file list cannot be opened
};

// Makes `exit` the armed one; for FileListMissing, with the list path that
// its message names.
void ArmExit(FatalExit exit, std::string_view listPath = {});

// Arms an exit for the extent of a scope. Leaving the scope normally arms
// again the exit found on entry; an error leaving it keeps this one armed,
// since the error belongs to the exit armed where it was raised.
struct ArmedExit {
  explicit ArmedExit(FatalExit exit, std::string_view listPath = {});
  ~ArmedExit();
  ArmedExit(const ArmedExit&) = delete;
  ArmedExit& operator=(const ArmedExit&) = delete;

  FatalExit Previous;
  int ErrorsInFlight;
};

// Hands a raised error to the armed exit, or to the untrapped-error report
// when none is armed or an exit is already running.
[[noreturn]] void TakeRunError(const RunError& error);

// Configuration line 9 is neither LONG nor SHORT; line9 is what it holds.
[[noreturn]] void DescriptionModeEnding(std::string_view line9);

}  // namespace zv
