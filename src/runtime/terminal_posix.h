// The POSIX host's terminal: settings, window size, the cursor report, the
// key wait, and the signals that end, stop, continue or resize the run.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "runtime/env.h"

namespace zv {

bool PosixInForeground();
bool PosixWindowSize(int* rows, int* columns);
void PosixSetTerminalMode(TerminalMode mode);
unsigned PosixTakeTerminalEvents();
bool PosixAskCursorPosition(int* row, int* column);
bool PosixWaitForKey(bool first);
void PosixSetSignalRestore(const char* bytes, size_t size);

// While a child runs, SIGINT, SIGTERM, SIGHUP and SIGQUIT are passed on to
// it instead of ending the run. Call with those signals blocked.
void ForwardEndingSignalsTo(pid_t child);
// The child has ended: the signal passed on to it, 0 when none came.
int StopForwarding();
// The terminal left usable, then the run ended by `signalNumber`.
[[noreturn]] void EndBySignal(int signalNumber);
// The signals that end the run, as a set to block.
void EndingSignals(sigset_t* set);

}  // namespace zv
