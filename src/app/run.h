#pragma once

namespace zv {

// The whole run, from the banner to the closing lines; never returns. With
// a page path, the listing is also written as a web page there.
[[noreturn]] void RunZorvane(const char* pagePath);

}  // namespace zv
