// A test double of the host's terminal: keeps everything written, stands
// its clock still unless told, and records the settings asked for.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/env.h"

namespace zv {

struct FakeTerminal {
  bool Terminal = true;
  bool Utf8 = true;
  const char* Term = "xterm";
  bool Foreground = true;
  int Rows = 25, Columns = 80;
  uint64_t Now = 1000;
  unsigned Events = 0;
  int CursorRow = 0, CursorColumn = 0;  // the answer to a cursor query; 0: none
  CursorAnswer Answer = CursorAnswer::Position;  // when there is a position
  int CursorQueries = 0;
  int LateReportsTaken = 0;
  std::string Written;
  std::vector<size_t> WriteEnds;  // the size of Written after each blocking write
  // What the terminal takes from writes that do not wait, all of it unless set.
  size_t TakesWithoutWaiting = SIZE_MAX;
  std::string SignalRestore;
  std::string RestoreAtKeyWait;  // the signal restore while a key is waited for
  std::vector<TerminalMode> Modes;
};

inline FakeTerminal g_fake;

inline Env FakeTerminalEnv() {
  Env env = PosixEnv();
  env.GetEnvironment = [](const char* name) -> const char* {
    return std::string(name) == "TERM" ? g_fake.Term : nullptr;
  };
  env.StdoutIsTerminal = [] { return g_fake.Terminal; };
  env.StdinIsTerminal = [] { return false; };
  env.LocaleIsUtf8 = [] { return g_fake.Utf8; };
  env.MonotonicMillis = [] { return g_fake.Now; };
  env.WriteConsole = [](const char* bytes, size_t size) {
    g_fake.Written.append(bytes, size);
    g_fake.WriteEnds.push_back(g_fake.Written.size());
  };
  env.WriteConsoleNow = [](const char* bytes, size_t size) {
    size_t taken = std::min(size, g_fake.TakesWithoutWaiting);
    g_fake.Written.append(bytes, taken);
    return taken;
  };
  env.InForeground = [] { return g_fake.Foreground; };
  env.WindowSize = [](int* rows, int* columns) {
    *rows = g_fake.Rows;
    *columns = g_fake.Columns;
    return true;
  };
  env.SetTerminalMode = [](TerminalMode mode) { g_fake.Modes.push_back(mode); };
  env.TakeTerminalEvents = [] {
    unsigned events = g_fake.Events;
    g_fake.Events = 0;
    return events;
  };
  env.AskCursorPosition = [](int* row, int* column) {
    ++g_fake.CursorQueries;
    *row = g_fake.CursorRow;
    *column = g_fake.CursorColumn;
    return g_fake.CursorRow > 0 ? g_fake.Answer : CursorAnswer::Late;
  };
  env.TakeLateCursorReport = [] { ++g_fake.LateReportsTaken; };
  env.WaitForKey = [](bool) {
    g_fake.RestoreAtKeyWait = g_fake.SignalRestore;
    return true;
  };
  env.SetSignalRestore = [](const char* bytes, size_t size) {
    g_fake.SignalRestore.assign(bytes, size);
  };
  return env;
}

// A fresh fake installed; the caller starts the console.
inline void InstallFakeTerminal(FakeTerminal fake = {}) {
  g_fake = fake;
  InstallEnv(FakeTerminalEnv());
}

}  // namespace zv
