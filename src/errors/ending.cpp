#include "errors/ending.h"

#include <cstdlib>
#include <string>

#include "base/diagnostics.h"
#include "console/console.h"
#include "host/env.h"

namespace zv {

void FinishRun(int status, std::string_view diagnostic) {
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
