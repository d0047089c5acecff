// Every operating-system service the program uses, behind one small table of
// functions: the POSIX host fills it, tests replace single entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv {

struct ClockReading {
  int Year, Month, Day;
  int Hour, Minute, Second, Hundredths;
};

struct FileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The terminal's settings: as found, without echo, or also without line
// editing (one key at a time).
enum class TerminalMode { AsFound, NoEcho, Raw };
// What happened to the terminal meanwhile.
constexpr unsigned kTerminalResized = 1;
constexpr unsigned kTerminalContinued = 2;  // the run was stopped and continued

struct Env {
  // Files. Each returns -1 (or false) with errno set on failure.
  // OpenForReading accepts regular files only; anything else fails as ENOENT.
  int (*OpenForReading)(const char* hostPath);
  // Opens for writing without truncating, creating the file when needed.
  int (*OpenForWriting)(const char* hostPath);
  int (*CreateEmptyFile)(const char* hostPath);
  long (*Read)(int fd, void* buffer, size_t size);
  long (*ReadAt)(int fd, void* buffer, size_t size, uint64_t offset);
  long (*Write)(int fd, const void* buffer, size_t size);
  int (*Close)(int fd);
  int (*TruncateIfRegular)(int fd);
  bool (*IdentityOfFile)(int fd, FileIdentity* identity);
  bool (*IdentityOfPath)(const char* hostPath, FileIdentity* identity);
  bool (*IsDirectory)(const char* hostPath);
  // Names in a directory, "." and ".." left out; false when it cannot be read.
  bool (*ListDirectory)(const char* hostPath, std::vector<std::string>* names);
  const char* (*GetEnvironment)(const char* name);

  // Clock.
  ClockReading (*ReadClock)();
  uint64_t (*MonotonicMillis)();

  // Console. WriteConsole never fails the run.
  bool (*StdoutIsTerminal)();
  bool (*StdinIsTerminal)();
  // Whether CP437 glyphs go as UTF-8: a UTF-8 locale, or the C locale's ASCII.
  bool (*LocaleIsUtf8)();
  void (*WriteConsole)(const char* bytes, size_t size);
  // The terminal on standard output: whether our process group is its
  // foreground group, and its window size (false when it does not say).
  bool (*InForeground)();
  bool (*WindowSize)(int* rows, int* columns);
  // Applied only in the foreground, except the return to the settings found.
  void (*SetTerminalMode)(TerminalMode mode);
  // The kTerminal... events since the last call.
  unsigned (*TakeTerminalEvents)();
  // Asks the terminal where its cursor is (1-based); false when it does not say.
  bool (*AskCursorPosition)(int* row, int* column);
  // One key; `first` drops the keys typed before. False when a signal came first.
  bool (*WaitForKey)(bool first);
  // The bytes that leave the terminal usable, written if a signal ends or
  // stops the run.
  void (*SetSignalRestore)(const char* bytes, size_t size);

  // Process. RunAndWait returns 0 once the program has run and ended, or the
  // errno that kept it from starting.
  int (*RunAndWait)(const std::string& program, const std::vector<std::string>& arguments);
  // Does not return (a test double may throw instead).
  void (*EndProcess)(int status);
};

const Env& PosixEnv();

// The table in use; tests install their own.
const Env& TheEnv();
void InstallEnv(const Env& env);

}  // namespace zv
