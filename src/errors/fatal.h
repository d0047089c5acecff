// The fatal endings: one armed exit takes every run-time error.
#pragma once

#include <string_view>

#include "runtime/run_error.h"

namespace zv {

enum class FatalExit {
  None,
  A,  // the configuration file cannot be opened
  B,  // the general exit
  C,  // an area's file list cannot be opened
};

// For exit C, the list path that its message names.
void ArmExit(FatalExit exit, std::string_view listPath = {});

// Hands a raised error to the armed exit, or to the untrapped-error report
// when none is armed or an exit is already running.
[[noreturn]] void TakeRunError(const RunError& error);

[[noreturn]] void DescriptionModeEnding();

// Every file closed, the terminal left usable, the process ended.
[[noreturn]] void EndProgram(int status);

}  // namespace zv
