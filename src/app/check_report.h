// What zorvane --check has found, and the lines it prints for it: problems
// that would end a run, warnings that would not, the summary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// A step of a run, in the order a run takes them, for where it would stop.
struct RunStep {
  int64_t Order = 0;
  std::string Name;
};
RunStep ConfigurationStep();
RunStep AreaDataStep();
RunStep ListingStep();
RunStep AreaStep(int64_t number, std::string_view areaName);
// An area's name without the spaces that pad it.
std::string TrimmedAreaName(std::string_view areaName);
RunStep ArchiveStep();

// A drive letter of the board's paths that no DOS_DRIVE_X maps: said once,
// however many paths on it fail.
struct UnmappedDriveUse {
  char Letter = 0;
  int64_t Failures = 0;
  RunStep FirstStep;         // where a run would meet its first failure
  std::string FirstFailure;  // in the run's words
};

struct CheckReport {
  bool BoardRead = false;  // the configuration was read, and the board after it
  int Problems = 0;
  int Warnings = 0;
  int64_t Areas = 0;
  int64_t Files = 0;
  RunStep StopsAt;     // the step of the first problem
  std::string Remark;  // said in the summary line
  std::vector<UnmappedDriveUse> Drives;
};

// A problem the run would meet at `step`. One met on an unmapped drive
// (`path` as the board spells it) is counted for the drive's line instead.
void Problem(CheckReport& report, const RunStep& step, std::string_view what,
             std::string_view path = {});
// A warning line, as the words home makes it.
void Warning(CheckReport& report, std::string_view line);
// A path the run will use: its drive, when unmapped, gets its line.
void NoteDrive(CheckReport& report, std::string_view path);
// One line for each unmapped drive: a problem when a path on it fails, said
// as the first such failure, the drive and how many paths on it fail.
void SayDrives(CheckReport& report);
void SaySummary(const CheckReport& report);

}  // namespace zv
