// The POSIX host's entries, by the file that defines them: the table in
// posix_env.cpp takes them from here. Nothing above the host includes this.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/env.h"

namespace zv::posix {

// posix_files.cpp
int OpenForReading(const char* path, FileIdentity* identity);
int OpenForWriting(const char* path);
int CreateEmptyFile(const char* path);
long Read(int fd, void* buffer, size_t size);
long ReadAt(int fd, void* buffer, size_t size, uint64_t offset);
long Write(int fd, const void* buffer, size_t size);
long WritePair(int fd, const void* first, size_t firstSize, const void* second, size_t secondSize);
int Close(int fd);
int TruncateIfRegular(int fd);
bool IdentityOfFile(int fd, FileIdentity* identity);
bool IdentityOfPath(const char* path, FileIdentity* identity);
bool IsDirectory(const char* path);
bool IsRegularFile(const char* path);
int WriteAccess(const char* path);
bool IsExecutableFile(const char* path);
int LockIfRegular(int fd, int* keeper);
int RemoveFile(const char* path, const FileIdentity& identity);
bool ListDirectory(const char* path, std::vector<std::string>* names);

// posix_replace.cpp: a file made apart and renamed over another.
int CreateTempFile(const char* besidePath, std::string* tempPath);
int PublishFile(int fd, const char* tempPath, const char* hostPath);
int RemoveTempFile(const char* hostPath);

// linux.cpp: what only Linux tells, from /proc.
long LockHolder(const FileIdentity& identity);
int LockName(const std::string& name, int* keeper);
NameHolder HolderOfName(const std::string& name);
std::string ProgramDirectory();
// A file with no name in a directory (-1 with EOPNOTSUPP where the file
// system cannot), and a name given to it later.
int CreateUnnamedFile(const char* directory);
int LinkUnnamedFile(int fd, const char* name);
// Whether bytes can be put back into the terminal's input (TIOCSTI).
bool TerminalInputCanBeGivenBack();

// posix_process.cpp
void PrepareProcess();
int RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
               const ChildSetup& setup, ChildEnding* ending);
void EndProcess(int status);
const char* SignalName(int signalNumber);

// posix_console.cpp
bool StdoutIsTerminal();
bool StdinIsTerminal();
bool LocaleIsUtf8();
void WriteConsole(const char* bytes, size_t size);
size_t WriteConsoleNow(const char* bytes, size_t size);
void WriteDiagnostic(const char* bytes, size_t size);
bool OutputUnread();
int RunRelayingOutput(const std::string& program, const std::vector<std::string>& arguments,
                      std::string* output, ChildEnding* ending);

// terminal.cpp: settings, window size, the cursor report, the key wait.
bool InForeground();
bool WindowSize(int* rows, int* columns);
void SetTerminalMode(TerminalMode mode);
CursorAnswer AskCursorPosition(int* row, int* column);
void TakeLateCursorReport();
bool WaitForKey(bool first);
// The controlling terminal, for settings and input; standard output when
// there is none.
int Tty();
// Async-signal-safe: the settings found put back, if ours were applied.
void PutSettingsBack();

// signals.cpp: the signals that end, stop, continue or resize the run.
unsigned TakeTerminalEvents();
void SetSignalRestore(const char* bytes, size_t size);
// The terminal left usable, then the run ended by `signalNumber`.
[[noreturn]] void EndBySignal(int signalNumber);
// While a child runs, SIGINT, SIGTERM, SIGHUP and SIGQUIT are passed on to
// its process group instead of ending the run, and SIGTSTP stops that group
// (the run stops with it); the window size is watched, since SIGWINCH goes
// to the child's group while it holds the terminal. Call with those signals
// blocked.
void ForwardEndingSignalsTo(pid_t group);
// The child has ended: the signal passed on to it, 0 when none came.
int StopForwarding();
// How many times the run has been continued (SIGCONT) so far.
unsigned long TimesContinued();
// The dispositions found at start, taken before anything changes them.
void NoteSignalsIgnoredAtStart();
bool IgnoredAtStart(int signalNumber);
// The signals that end the run, as a set to block.
void EndingSignals(sigset_t* set);

// posix_thread.cpp
std::thread StartQuietThread(void (*body)(void*), void* argument);

// posix_clock.cpp
ClockReading ReadClock();
uint64_t MonotonicMillis();

// posix_environment.cpp
const char* GetEnvironment(const char* name);
void SetEnvironment(const char* name, const char* value);
std::string CurrentDirectory();

}  // namespace zv::posix
