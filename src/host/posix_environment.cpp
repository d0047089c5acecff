// The POSIX host's environment: variables, and the current directory.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/posix.h"

namespace zv::posix {

const char* GetEnvironment(const char* name) { return std::getenv(name); }

void SetEnvironment(const char* name, const char* value) { setenv(name, value, 1); }

std::string CurrentDirectory() {
  std::string dir(4096, '\0');
  while (!getcwd(dir.data(), dir.size())) {
    if (errno != ERANGE) return {};
    dir.resize(dir.size() * 2);
  }
  dir.resize(std::strlen(dir.c_str()));
  return dir;
}

}  // namespace zv::posix
