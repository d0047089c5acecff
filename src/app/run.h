#pragma once

namespace zv {

// The whole run, from the banner to the closing lines; never returns.
[[noreturn]] void RunZorvane();

}  // namespace zv
