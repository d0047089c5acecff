/*
 * Hands the start and end of the process to the current Env, first escaping a failure's diagnostic
 * into one line.
 */
#include "runtime/process.h"

#include <cstdlib>
#include <string>

#include "runtime/console.h"
#include "runtime/env.h"

namespace zv {

void PrepareProcess() { TheEnv().PrepareProcess(); }

std::string OneLine(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string line;
  for (char c : text) {
    // Unsigned, because where char is signed, bytes from 0x80 up would be negative and count as
    // controls.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 15];
    } else {
      line += c;
    }
  }
  return line;
}

void FinishRun(int status, std::string_view diagnostic) {
  RestoreConsole();
  const Env& env = TheEnv();
  if (!diagnostic.empty()) {
    // The newline is added after escaping, or it would itself become \x0a.
    std::string line = "zorvane: " + OneLine(diagnostic) + "\n";
    env.WriteDiagnostic(line.data(), line.size());
  }
  env.EndProcess(status);
  std::abort();  // EndProcess never comes back
}

}  // namespace zv
