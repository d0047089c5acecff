// The POSIX host's table, and the table in use.
#include "host/posix.h"

namespace zv {
namespace {

// Binds each host operation to its POSIX function in one constant table, and keeps a pointer to
// whichever table is in use. Callers reach the operations through TheEnv, which yields this table
// until InstallEnv puts a copy of another in its place. PosixEnv still returns the original
// afterwards, so a replacement can start as a copy of it with a few entries changed. C++ requires
// the designators to follow the order in which Env declares its members.
const Env kPosixEnv = {
    .OpenForReading = posix::OpenForReading,
    .OpenForWriting = posix::OpenForWriting,
    .CreateEmptyFile = posix::CreateEmptyFile,
    .Read = posix::Read,
    .ReadAt = posix::ReadAt,
    .Write = posix::Write,
    .WritePair = posix::WritePair,
    .Close = posix::Close,
    .TruncateIfRegular = posix::TruncateIfRegular,
    .IdentityOfFile = posix::IdentityOfFile,
    .CreateTempFile = posix::CreateTempFile,
    .PublishFile = posix::PublishFile,
    .RemoveTempFile = posix::RemoveTempFile,
    .IdentityOfPath = posix::IdentityOfPath,
    .IsDirectory = posix::IsDirectory,
    .IsRegularFile = posix::IsRegularFile,
    .WriteAccess = posix::WriteAccess,
    .IsExecutableFile = posix::IsExecutableFile,
    .LockIfRegular = posix::LockIfRegular,
    .LockHolder = posix::LockHolder,
    .LockName = posix::LockName,
    .HolderOfName = posix::HolderOfName,
    .RemoveFile = posix::RemoveFile,
    .ListDirectory = posix::ListDirectory,

    .PrepareProcess = posix::PrepareProcess,
    .RunAndWait = posix::RunAndWait,
    .RunRelayingOutput = posix::RunRelayingOutput,
    .OutputUnread = posix::OutputUnread,
    .SignalName = posix::SignalName,
    .ProgramDirectory = posix::ProgramDirectory,
    .WriteDiagnostic = posix::WriteDiagnostic,
    .EndProcess = posix::EndProcess,
    .EndBySignal = posix::EndBySignal,
    .StartQuietThread = posix::StartQuietThread,

    .StdoutIsTerminal = posix::StdoutIsTerminal,
    .StdinIsTerminal = posix::StdinIsTerminal,
    .LocaleIsUtf8 = posix::LocaleIsUtf8,
    .WriteConsole = posix::WriteConsole,
    .WriteConsoleNow = posix::WriteConsoleNow,
    .InForeground = posix::InForeground,
    .WindowSize = posix::WindowSize,
    .SetTerminalMode = posix::SetTerminalMode,
    .TakeTerminalEvents = posix::TakeTerminalEvents,
    .AskCursorPosition = posix::AskCursorPosition,
    .TakeLateCursorReport = posix::TakeLateCursorReport,
    .WaitForKey = posix::WaitForKey,
    .SetSignalRestore = posix::SetSignalRestore,

    .ReadClock = posix::ReadClock,
    .MonotonicMillis = posix::MonotonicMillis,

    .GetEnvironment = posix::GetEnvironment,
    .SetEnvironment = posix::SetEnvironment,
    .CurrentDirectory = posix::CurrentDirectory,
};

// Starts at the POSIX table, so TheEnv works with no InstallEnv call before it.
const Env* g_env = &kPosixEnv;

}  // namespace

const Env& PosixEnv() { return kPosixEnv; }
const Env& TheEnv() { return *g_env; }
// Neither the copy nor the pointer is synchronised, so install before other threads call TheEnv.
void InstallEnv(const Env& env) {
  // Static, because g_env keeps pointing here after the return; the caller's table may be a
  // temporary.
  static Env installed;
  // A second install overwrites the same object, so a reference TheEnv gave after the first one
  // then shows the new entries.
  installed = env;
  g_env = &installed;
}

}  // namespace zv
