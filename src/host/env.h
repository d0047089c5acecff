// Every operating-system service the program uses, behind one small table of
// functions grouped by kind: the POSIX host fills it, tests replace single
// entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace zv {

struct ClockReading {
  int Year, Month, Day;
  int Hour, Minute, Second, Hundredths;
};

struct FileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  // The size the file had when it was looked at (0 when unknown): no part of
  // its identity.
  uint64_t Size = 0;
  bool operator==(const FileIdentity& other) const {
    return Device == other.Device && Inode == other.Inode;
  }
};

// The terminal's settings: as found, without echo, or also without line
// editing (one key at a time).
enum class TerminalMode { AsFound, NoEcho, Raw };
// What happened to the terminal meanwhile.
constexpr unsigned kTerminalResized = 1;
constexpr unsigned kTerminalContinued = 2;  // the run was stopped and continued
// What a cursor query brought: a position; an answer with a position no
// terminal has; no answer in time (it may still come); or no question asked,
// since keys typed meanwhile could not be kept.
enum class CursorAnswer { Position, Unusable, Late, NotAsked };
// How a child program ended: its exit status, or the signal that ended it.
struct ChildEnding {
  int Status = 0;
  int Signal = 0;                    // 0 when it exited by itself
  const char* SignalName = nullptr;  // "SIGKILL" and so on, when known
  // An ending signal the run received while the child ran and passed on to
  // its process group (0 when none came): the run is to end by it too.
  int Forwarded = 0;
  // Whether the child's group held the terminal when it ended: the keys
  // that end a job (SIGINT, SIGQUIT) reached that group alone.
  bool HeldTerminal = false;
  // The errno of a wait that failed after the child started (0: none); how
  // the child ended is then unknown, and the fields above say nothing.
  int WaitError = 0;
};
// What a child gets besides the run's environment and standard descriptors.
struct ChildSetup {
  // Descriptors it inherits: a lock that must last as long as it runs.
  std::vector<int> Inherited;
  bool OutputToNull = false;  // its standard output on /dev/null
};

// Who holds the lock on a name. Any local user may take a name, so the
// holder is a stranger unless the system vouches that it runs as this
// process's user or as root.
struct NameHolder {
  bool Held = false;
  bool Stranger = false;
  long Pid = 0;  // 0 when the system does not say
};

struct Env {
  // Files. Each returns -1 (or false) with errno set on failure.
  // OpenForReading accepts regular files only; anything else fails as ENOENT.
  // It gives the file's identity from the check it makes anyway.
  int (*OpenForReading)(const char* hostPath, FileIdentity* identity);
  // Opens for writing without truncating, creating the file when needed.
  int (*OpenForWriting)(const char* hostPath);
  int (*CreateEmptyFile)(const char* hostPath);
  long (*Read)(int fd, void* buffer, size_t size);
  long (*ReadAt)(int fd, void* buffer, size_t size, uint64_t offset);
  long (*Write)(int fd, const void* buffer, size_t size);
  // Write for two pieces, one after the other, in one call (the listing's
  // verbatim runs behind what waits, with no copy of them made).
  long (*WritePair)(int fd, const void* first, size_t firstSize, const void* second,
                    size_t secondSize);
  int (*Close)(int fd);
  int (*TruncateIfRegular)(int fd);
  bool (*IdentityOfFile)(int fd, FileIdentity* identity);
  // A new file for reading and writing in the directory of besidePath, to
  // take its place later: with no name where the system allows it
  // (*tempPath empty), else under a hidden unique name given in *tempPath.
  int (*CreateTempFile)(const char* besidePath, std::string* tempPath);
  // Puts such a file, still open, at hostPath in one step, replacing what
  // is there.
  int (*PublishFile)(int fd, const char* tempPath, const char* hostPath);
  int (*RemoveTempFile)(const char* hostPath);
  bool (*IdentityOfPath)(const char* hostPath, FileIdentity* identity);
  bool (*IsDirectory)(const char* hostPath);
  bool (*IsRegularFile)(const char* hostPath);
  // 0 when this process may write the file (or, for a directory, create
  // files in it), else the errno that says why; nothing is opened.
  int (*WriteAccess)(const char* hostPath);
  // True for a regular file this process may execute.
  bool (*IsExecutableFile)(const char* hostPath);
  // Locks a regular file exclusively without waiting and hands back a second
  // descriptor (close-on-exec) that keeps the lock after fd is closed; for
  // any other file no lock is taken and *keeper is -1. Fails with
  // EWOULDBLOCK when another process holds the lock.
  int (*LockIfRegular)(int fd, int* keeper);
  // The process that holds a lock on the file, 0 when the system does not say.
  long (*LockHolder)(const FileIdentity& identity);
  // A lock on a name rather than a file, so that it outlasts the file's
  // removal: taken without waiting, kept by the descriptor handed back
  // (close-on-exec) and by every process that inherits it. Fails with
  // EWOULDBLOCK when another process holds it (HolderOfName tells whose);
  // a host without such locks takes none and hands back -1.
  int (*LockName)(const std::string& name, int* keeper);
  // Who holds the lock on a name; nothing is taken.
  NameHolder (*HolderOfName)(const std::string& name);
  // Removes the file that a path names, links followed, when it is still
  // the file of that identity; 0, or -1 with errno set.
  int (*RemoveFile)(const char* hostPath, const FileIdentity& identity);
  // Names in a directory, "." and ".." left out; false when it cannot be read.
  bool (*ListDirectory)(const char* hostPath, std::vector<std::string>* names);

  // Process. Descriptors 0, 1 and 2 found closed are opened on /dev/null, so
  // no file of the run takes their numbers; a write past the file-size limit
  // fails (EFBIG) instead of ending the process; SIGCHLD is at its default,
  // so every wait status is real; the signals ignored at start are noted:
  // they stay ignored, for the run and for every child.
  void (*PrepareProcess)();
  // RunAndWait starts the program in a process group of its own, given the
  // terminal's foreground while it runs when the run's group holds it, and
  // waits for it: 0 once it has ended (or the wait failed), with how it
  // ended in *ending, or the errno that kept it from starting. A stopped
  // child stops the run as a job, and continuing the run continues the
  // child. It always returns: ending the run by a signal is the caller's
  // choice.
  int (*RunAndWait)(const std::string& program, const std::vector<std::string>& arguments,
                    const ChildSetup& setup, ChildEnding* ending);
  // Runs a program (found on PATH when the name has no slash), its standard
  // output through a pipe: what it writes is passed on to ours (a write that
  // fails is let go, so it never meets a closed pipe) and kept in *output.
  // 0 once it has ended, with how in *ending, or the errno that kept it from
  // starting.
  int (*RunRelayingOutput)(const std::string& program, const std::vector<std::string>& arguments,
                           std::string* output, ChildEnding* ending);
  // Whether standard output is a pipe that nobody reads any more (a write to
  // it failed with EPIPE, or it is known to have no reader).
  bool (*OutputUnread)();
  // "SIGKILL" and so on; nullptr for a number without a name here.
  const char* (*SignalName)(int signalNumber);
  // The directory that holds the running program, links resolved; empty
  // when the host cannot tell.
  std::string (*ProgramDirectory)();
  // One line for standard error; it never fails the run.
  void (*WriteDiagnostic)(const char* bytes, size_t size);
  // Do not return (a test double may throw instead). EndBySignal leaves the
  // terminal usable, then ends the run by that signal.
  void (*EndProcess)(int status);
  void (*EndBySignal)(int signalNumber);
  // Runs body(argument) on a thread of its own with every signal blocked,
  // so that the run's signals all reach the thread that handles them; the
  // thread handed back is not joinable when none could be started.
  std::thread (*StartQuietThread)(void (*body)(void*), void* argument);

  // Terminal and console. WriteConsole never fails the run.
  bool (*StdoutIsTerminal)();
  bool (*StdinIsTerminal)();
  // Whether CP437 glyphs go as UTF-8: a UTF-8 locale, or the C locale's ASCII.
  bool (*LocaleIsUtf8)();
  void (*WriteConsole)(const char* bytes, size_t size);
  // Writes what the terminal takes now without waiting for it; returns how
  // many bytes it took, 0 when it takes none (a stalled or slow terminal).
  size_t (*WriteConsoleNow)(const char* bytes, size_t size);
  // The terminal on standard output: whether our process group is its
  // foreground group, and its window size (false when it does not say).
  bool (*InForeground)();
  bool (*WindowSize)(int* rows, int* columns);
  // Applied only in the foreground, except the return to the settings found.
  void (*SetTerminalMode)(TerminalMode mode);
  // The kTerminal... events since the last call.
  unsigned (*TakeTerminalEvents)();
  // Asks the terminal where its cursor is (1-based), in raw mode, waiting a
  // second at most; keys typed before the answer stay the terminal's input.
  CursorAnswer (*AskCursorPosition)(int* row, int* column);
  // After a Late answer, before the end, in raw mode: a short wait for the
  // answer, so that it does not reach the shell as typed text.
  void (*TakeLateCursorReport)();
  // One key; `first` drops the keys typed before. False when a signal came first.
  bool (*WaitForKey)(bool first);
  // The bytes that leave the terminal usable, written if a signal ends or
  // stops the run; from the first call on, the run handles those signals.
  void (*SetSignalRestore)(const char* bytes, size_t size);

  // Clock.
  ClockReading (*ReadClock)();
  uint64_t (*MonotonicMillis)();

  // Environment.
  const char* (*GetEnvironment)(const char* name);
  // Sets an entry of the environment that programs started later inherit.
  void (*SetEnvironment)(const char* name, const char* value);
  // Where relative paths start; empty when the system cannot say.
  std::string (*CurrentDirectory)();
};

const Env& PosixEnv();

// The table in use; tests install their own.
const Env& TheEnv();
void InstallEnv(const Env& env);

}  // namespace zv
