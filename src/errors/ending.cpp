/*
 * Ends the process: pending cleanup runs first, then the console is restored so that the
 * diagnostic lands on a usable terminal, and the exit status goes to the host last.
 */
#include "errors/ending.h"

#include <cstdlib>
#include <string>

#include "base/diagnostics.h"
#include "console/console.h"
#include "host/env.h"

namespace zv {
namespace {
// One slot: a later SetEndingCleanup replaces the earlier function, and null means none.
void (*g_endingCleanup)() = nullptr;
}  // namespace

void SetEndingCleanup(void (*cleanup)()) { g_endingCleanup = cleanup; }

void FinishRun(int status, std::string_view diagnostic) {
  if (g_endingCleanup) g_endingCleanup();
  RestoreConsole();
  const Env& env = TheEnv();
  if (!diagnostic.empty()) {
    std::string line = DiagnosticLine(diagnostic);
    env.WriteDiagnostic(line.data(), line.size());
  }
  env.EndProcess(status);
  std::abort();  // EndProcess never comes back
}

}  // namespace zv
