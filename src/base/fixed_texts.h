// The program's fixed texts: the screen's banner, progress labels and
// closing lines, and the words of the listing's header and footer. The floor
// copier (bench/floor_copy.cpp) takes them from here too, so that both write
// the same bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace zv::texts {

// The screen.
inline constexpr std::string_view kBanner = "Zorvane! v1.2";
inline constexpr std::string_view kTagline =
    "- ALLFILES list maker for TriBBS Bulletin Board Systems";
inline constexpr std::string_view kProcessingFileArea = "Processing file area: ";
inline constexpr std::string_view kProcessingFileList = "Processing file list: ";
inline constexpr std::string_view kAreasProcessed = "# Areas processed:";
inline constexpr std::string_view kFileDesc = "File Desc:";
inline constexpr std::string_view kLong = "Long";
inline constexpr std::string_view kShort = "Short";
inline constexpr std::string_view kTotalFiles = "Total files:";
inline constexpr std::string_view kDone = "  Done! ";
inline constexpr std::string_view kThankYou = "Thank you for using Zorvane!";

// The listing.
inline constexpr std::string_view kListingFor = "ALLFILES listing for ";
inline constexpr std::string_view kCurrentAsOf = "Current as of ";
inline constexpr std::string_view kCompiledBy = "Compiled by Zorvane v1.2";
inline constexpr std::string_view kAreaHead = " Area: ";
// The rules above and below an area's head, of '=' and '-'.
inline constexpr size_t kRuleWidth = 77;
inline constexpr std::string_view kTotalAreas = "Total areas:";
inline constexpr std::string_view kFooterTotalFiles = "  Total files:";
inline constexpr std::string_view kFooterStars = "*****";

}  // namespace zv::texts
