// Small helpers shared by the unit tests.
#pragma once

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "base/run_error.h"

namespace zv {

// The number of the run-time error that `action` raises, 0 when it raises none.
inline int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& error) {
    return error.Number;
  }
  return 0;
}

inline std::string FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zv
