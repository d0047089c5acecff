// The fixed parts of the web page: its head, the style, the filter box and
// the script. Everything is inline: the page asks for nothing else.
#pragma once

#include <string_view>

namespace zv {

extern const std::string_view kPageHeadStart;  // up to the title
extern const std::string_view kPageStyle;
extern const std::string_view kPageFilterForm;  // hidden until the script shows it
extern const std::string_view kPageScript;

}  // namespace zv
