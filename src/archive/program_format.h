// Whether the system can start an executable file, found without starting
// it: the interpreter named by COMSPEC may be a script without "#!".
#pragma once

namespace zv {

// The errno that starting the file would fail with: ENOEXEC for a file that
// is neither a program nor a script with "#!", ENOENT for a script whose
// interpreter is not there; 0 when it would start (or only starting it can
// tell).
int ProgramFormatProblem(const char* hostPath);

}  // namespace zv
