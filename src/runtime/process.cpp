#include "runtime/process.h"

#include <cstdlib>
#include <string>

#include "runtime/console.h"
#include "runtime/env.h"

namespace zv {
namespace {

// "zorvane: " and the diagnostic as one line: control bytes written as \xNN.
std::string DiagnosticLine(std::string_view diagnostic) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string line = "zorvane: ";
  for (char c : diagnostic) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 15];
    } else {
      line += c;
    }
  }
  line += '\n';
  return line;
}

}  // namespace

void PrepareProcess() { TheEnv().PrepareProcess(); }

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
