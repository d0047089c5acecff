/*
 * Prints findings on standard output as they come and keeps the totals for the summary. Failures
 * on an unmapped drive are the exception: Problem gathers them under the drive's letter, and
 * SayDrives later tells them as one problem. Each RunStep has an order number, from which Count
 * finds where a run would stop. SayDrives therefore has to run once, after the last check and
 * before SaySummary.
 */
#include "app/check_report.h"

#include <cstdint>
#include <cstdio>

#include "base/diagnostics.h"
#include "base/text.h"
#include "files/paths.h"

namespace zv {
namespace {

// The configuration is 0 and area n is 2 + n, so area 1 is 3 and the archive step stays behind any
// number of areas.
constexpr int64_t kAreaDataOrder = 1;
constexpr int64_t kListingOrder = 2;
constexpr int64_t kArchiveOrder = INT64_MAX;

void Say(std::string_view text) {
  std::string line = OneLine(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// The first problem in the order a run meets them is where it stops.
void Count(CheckReport& report, const RunStep& step) {
  // The first problem sets StopsAt whatever it held; later ones replace it only with a lower
  // order, so a tie keeps the earlier find.
  if (report.Problems++ == 0 || step.Order < report.StopsAt.Order) report.StopsAt = step;
}

UnmappedDriveUse& DriveUse(CheckReport& report, char letter) {
  for (UnmappedDriveUse& use : report.Drives) {
    if (use.Letter == letter) return use;
  }
  report.Drives.push_back({letter, 0, {}, {}});
  return report.Drives.back();
}

}  // namespace

RunStep ConfigurationStep() { return {0, "zorvane.cfg"}; }
RunStep AreaDataStep() { return {kAreaDataOrder, "the area data file"}; }
RunStep ListingStep() { return {kListingOrder, "the listing"}; }
RunStep ArchiveStep() { return {kArchiveOrder, "the archive step"}; }

std::string TrimmedAreaName(std::string_view areaName) {
  size_t end = areaName.find_last_not_of(' ');
  // A name of spaces only, or an empty one, gives npos and so an empty string.
  return std::string(areaName.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

RunStep AreaStep(int64_t number, std::string_view areaName) {
  return {kListingOrder + number, AreaStepName(number, TrimmedAreaName(areaName))};
}

void Problem(CheckReport& report, const RunStep& step, std::string_view what,
             std::string_view path) {
  if (char letter = UnmappedDrive(path)) {
    UnmappedDriveUse& use = DriveUse(report, letter);
    // Only the first failure's step and text are kept; later ones just raise the count.
    if (use.Failures++ == 0) {
      use.FirstStep = step;
      use.FirstFailure = what;
    }
    return;
  }
  Count(report, step);
  Say(what);
}

void Warning(CheckReport& report, std::string_view line) {
  ++report.Warnings;
  Say(line);
}

void NoteDrive(CheckReport& report, std::string_view path) {
  if (char letter = UnmappedDrive(path)) DriveUse(report, letter);
}

void SayDrives(CheckReport& report) {
  for (const UnmappedDriveUse& use : report.Drives) {
    if (use.Failures == 0) {
      Warning(report, UnmappedDriveWarning(use.Letter));
      continue;
    }
    Count(report, use.FirstStep);
    // The first failure is told in full and the others as a number: 4 failures pass 3 here and
    // count as one problem.
    Say(UnmappedDriveProblem(use.FirstFailure, use.Letter, use.Failures - 1));
  }
}

void SaySummary(const CheckReport& report) {
  CheckFindings findings{.BoardRead = report.BoardRead,
                         .Areas = report.Areas,
                         .Files = report.Files,
                         .Remark = report.Remark,
                         .Problems = report.Problems,
                         .Warnings = report.Warnings,
                         .StopsAt = report.StopsAt.Name,
                         .StopsAtArchiveStep = report.StopsAt.Order == kArchiveOrder};
  Say(CheckSummary(findings));
  std::fflush(stdout);
}

}  // namespace zv
