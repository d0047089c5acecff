#include "errors/fatal.h"

#include <cstdlib>
#include <string>

#include "runtime/console.h"
#include "runtime/env.h"
#include "runtime/files.h"

namespace zv {
namespace {

// Scripts and schedulers tell a failed run by its status.
constexpr int kFailedRun = 1;

FatalExit g_armed = FatalExit::None;
bool g_exitRunning = false;
std::string g_listPath;

[[noreturn]] void Finish(int status) {
  RestoreConsole();
  TheEnv().EndProcess(status);
  std::abort();  // EndProcess never comes back
}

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
  Finish(kFailedRun);
}

void ShowExitMessages(FatalExit exit) {
  switch (exit) {
    case FatalExit::A:
      Print("FATAL ERROR! Zorvane.cfg not found!", true);
      break;
    case FatalExit::B:
      Print("FATAL ERROR! Check your config file! See Zorvane.doc for more info.", true);
      Print("Ensure config file is setup correctly.", true);
      break;
    case FatalExit::C:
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

}  // namespace

void ArmExit(FatalExit exit, std::string_view listPath) {
  g_armed = exit;
  if (exit == FatalExit::C) g_listPath.assign(listPath);
}

void TakeRunError(const RunError& error) {
  if (g_armed == FatalExit::None || g_exitRunning) UntrappedErrorReport(error);
  g_exitRunning = true;
  try {
    CloseAllFiles();
  } catch (const RunError& closing) {
    UntrappedErrorReport(closing);
  }
  Beep();
  Print("", true);
  SetColour(7);
  ShowExitMessages(g_armed);
  EndProgram(kFailedRun);
}

void DescriptionModeEnding() {
  Beep();
  SetColour(14);
  Print("", true);
  Print("must specify long or short file descriptions in config file!", true);
  EndProgram(kFailedRun);
}

void EndProgram(int status) {
  try {
    CloseAllFiles();
  } catch (const RunError& error) {
    TakeRunError(error);
  }
  Finish(status);
}

}  // namespace zv
