/*
 * Turns a run error into the end of the process. An exit is armed for a stretch of work; when an
 * error arrives, TakeRunError shows the armed exit's messages or, with none armed, the
 * untrapped-error report. These paths and the description-mode ending all finish in FinishRun with
 * the failed status. A shared flag marks that an ending has begun, so an error handed in after
 * that gets the plain report and the armed exit does not start twice.
 */
#include "errors/fatal.h"

#include <exception>
#include <optional>
#include <string>

#include "base/diagnostics.h"
#include "base/fixed_texts.h"
#include "console/console.h"
#include "errors/ending.h"
#include "files/file_table.h"
#include "host/env.h"

namespace zv {
namespace {

constexpr int kExitColour = 7;
constexpr int kDescriptionModeColour = 14;

FatalExit g_armed = FatalExit::None;
bool g_exitRunning = false;
std::string g_listPath;

[[noreturn]] void UntrappedErrorReport(const RunError& error) {
  g_exitRunning = true;
  Print("", true);
  Print(error.Message + std::string(texts::kInModule), true);
  // Abandoned, not closed: this report also follows a failed close, and closing again could throw
  // once more.
  AbandonAllFiles();
  if (CanWaitForKey()) {
    Print("", true);
    Print(texts::kHitAnyKey, false);
    WaitForAnyKey();
    Print("", true);
  }
  FinishRun(kStatusFailed, ErrorReportDiagnostic(error.Message, error.Diagnostic));
}

// Every file closed and written out; the failure, if one came, instead.
std::optional<RunError> CloseEveryFile() {
  try {
    CloseAllFiles();
  } catch (const RunError& failure) {
    return failure;
  }
  return std::nullopt;
}

void ShowExitMessages(FatalExit exit) {
  switch (exit) {
    case FatalExit::ConfigurationMissing:
      Print(texts::kConfigurationMissing, true);
      break;
    case FatalExit::General:
      Print(texts::kGeneral, true);
      Print(texts::kGeneralHint, true);
      break;
    case FatalExit::FileListMissing:
      // Three items: the fit rule may put a long path on a row of its own.
      Print(texts::kFileListMissingBefore, false);
      Print(g_listPath, false);
      Print(texts::kFileListMissingAfter, true);
      Print(texts::kFileListMissingHint, true);
      Print(texts::kClosingAllFiles, true);
      break;
    case FatalExit::None:
      break;
  }
}

std::string ExitDiagnostic(FatalExit exit, const RunError& error) {
  std::string what = WhatFailed(error);
  if (exit == FatalExit::ConfigurationMissing) {
    what += WhereConfigurationIsLookedFor(TheEnv().CurrentDirectory());
  }
  return what;
}

}  // namespace

void ArmExit(FatalExit exit, std::string_view listPath) {
  g_armed = exit;
  if (exit == FatalExit::FileListMissing) g_listPath.assign(listPath);
}

ArmedExit::ArmedExit(FatalExit exit, std::string_view listPath)
    : Previous(g_armed), ErrorsInFlight(std::uncaught_exceptions()) {
  ArmExit(exit, listPath);
}

ArmedExit::~ArmedExit() {
  // A higher count than at construction means a throw is leaving the scope: the exit then stays
  // armed, so that TakeRunError still finds it. Entered with 0 in flight, a throw makes it 1 and
  // Previous is not restored.
  if (std::uncaught_exceptions() == ErrorsInFlight) ArmExit(Previous);
}

void TakeRunError(const RunError& error) {
  FatalExit exit = g_exitRunning ? FatalExit::None : g_armed;
  if (exit == FatalExit::None) UntrappedErrorReport(error);
  g_exitRunning = true;
  // Closing comes before the exit's messages, since a failed close replaces them and the original
  // error with its own report.
  if (std::optional<RunError> failure = CloseEveryFile()) UntrappedErrorReport(*failure);
  Beep();
  Print("", true);
  SetColour(kExitColour);
  ShowExitMessages(exit);
  FinishRun(kStatusFailed, ExitDiagnostic(exit, error));
}

void DescriptionModeEnding(std::string_view line9) {
  g_exitRunning = true;
  Beep();
  SetColour(kDescriptionModeColour);
  Print("", true);
  Print(texts::kDescriptionMode, true);
  // A failure to close a file still open is the error report's.
  if (std::optional<RunError> failure = CloseEveryFile()) UntrappedErrorReport(*failure);
  FinishRun(kStatusFailed, DescriptionModeProblem(line9));
}

}  // namespace zv
