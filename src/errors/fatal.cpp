#include "errors/fatal.h"

#include <exception>
#include <optional>
#include <string>

#include "base/diagnostics.h"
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
  Print(error.Message + " in module ZORVANE", true);
  AbandonAllFiles();
  if (CanWaitForKey()) {
    Print("", true);
    Print("Hit any key to return to system", false);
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
      Print("FATAL ERROR! Zorvane.cfg not found!", true);
      break;
    case FatalExit::General:
      Print("FATAL ERROR! Check your config file! See Zorvane.doc for more info.", true);
      Print("Ensure config file is setup correctly.", true);
      break;
    case FatalExit::FileListMissing:
      // Three items: the fit rule may put a long path on a row of its own.
      Print("FATAL ERROR! ", false);
      Print(g_listPath, false);
      Print(" not found!", true);
      Print("Make sure all files.lst's exist in their proper directories.", true);
      Print("Closing all files before exiting...", true);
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
  if (std::uncaught_exceptions() == ErrorsInFlight) ArmExit(Previous);
}

void TakeRunError(const RunError& error) {
  FatalExit exit = g_exitRunning ? FatalExit::None : g_armed;
  if (exit == FatalExit::None) UntrappedErrorReport(error);
  g_exitRunning = true;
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
  Print("must specify long or short file descriptions in config file!", true);
  // A failure to close a file still open is the error report's.
  if (std::optional<RunError> failure = CloseEveryFile()) UntrappedErrorReport(*failure);
  FinishRun(kStatusFailed, DescriptionModeProblem(line9));
}

}  // namespace zv
