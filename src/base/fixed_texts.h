// The program's fixed texts: the screen's banner, progress labels, closing
// lines and the messages of its endings, and the words of the listing's
// header and footer. The floor copier (bench/floor_copy.cpp) takes them from
// here too, so that both write the same bytes; the tests' copy is
// tests/support/texts.py.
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

// The endings on the screen.
inline constexpr std::string_view kConfigurationMissing = "FATAL ERROR! Zorvane.cfg not found!";
inline constexpr std::string_view kGeneral =
    "FATAL ERROR! Check your config file! See Zorvane.doc for more info.";
inline constexpr std::string_view kGeneralHint = "Ensure config file is setup correctly.";
// "FATAL ERROR! <list path> not found!", in three items.
inline constexpr std::string_view kFileListMissingBefore = "FATAL ERROR! ";
inline constexpr std::string_view kFileListMissingAfter = " not found!";
inline constexpr std::string_view kFileListMissingHint =
    "Make sure all files.lst's exist in their proper directories.";
inline constexpr std::string_view kClosingAllFiles = "Closing all files before exiting...";
inline constexpr std::string_view kDescriptionMode =
    "must specify long or short file descriptions in config file!";
// The untrapped-error report: "<message> in module ZORVANE", then the key wait.
inline constexpr std::string_view kInModule = " in module ZORVANE";
inline constexpr std::string_view kHitAnyKey = "Hit any key to return to system";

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
