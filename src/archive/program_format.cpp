#include "archive/program_format.h"

#include <cerrno>
#include <string>
#include <string_view>

#include "host/env.h"

namespace zv {

int ProgramFormatProblem(const char* hostPath) {
  const Env& env = TheEnv();
  FileIdentity ignored;
  int fd = env.OpenForReading(hostPath, &ignored);
  if (fd < 0) return 0;
  char head[256];
  long n = env.Read(fd, head, sizeof head);
  env.Close(fd);
  std::string_view start(head, n > 0 ? static_cast<size_t>(n) : 0);
  if (start.starts_with("\177ELF")) return 0;
  if (!start.starts_with("#!")) return ENOEXEC;
  start.remove_prefix(2);
  size_t from = start.find_first_not_of(" \t");
  if (from == std::string_view::npos) return ENOEXEC;
  // The interpreter's path ends at a blank or the line end (a CR of a DOS
  // editor is part of it, as the system reads it).
  size_t end = start.find_first_of(" \t\n", from);
  if (end == std::string_view::npos) return 0;  // a first line too long to judge here
  std::string interpreter(start.substr(from, end - from));
  return env.IsExecutableFile(interpreter.c_str()) ? 0 : ENOENT;
}

}  // namespace zv
