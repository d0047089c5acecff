/*
 * Checks the configuration, then the area data file, the listing, each area's file list and the
 * archive step, turning a RunError at one of them into a report line so that later steps can still
 * be looked at. Without a readable configuration there are no paths, so the rest is skipped.
 * BoardSeen carries findings forward: the files read are gathered first, and the archive step,
 * which runs last, compares the archive path with them. Problems and warnings add up in one
 * CheckReport, from which the summary and the exit status are taken at the end.
 */
#include "app/board_check.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/check_archive.h"
#include "app/check_report.h"
#include "app/check_warnings.h"
#include "archive/archive_step.h"
#include "archive/stand_in.h"
#include "base/diagnostics.h"
#include "base/run_error.h"
#include "board/file_areas.h"
#include "config/configuration.h"
#include "errors/ending.h"
#include "files/data_reader.h"
#include "files/file_errors.h"
#include "files/listing_guard.h"
#include "files/listing_lock.h"
#include "files/paths.h"
#include "host/env.h"
#include "listing/listing_writer.h"

namespace zv {
namespace {

constexpr std::string_view kConfigurationName = "zorvane.cfg";
constexpr std::string_view kAreaDataSuffix = "\\mwork\\farea.dat";

// What the check learns on its way that later steps need.
struct BoardSeen {
  std::vector<BoardFile> Files;     // what the archive may not be
  std::string AreaDataToBeCreated;  // its host path, when a run would create it
};

// A path whose identity cannot be had is left out without a word; the archive is then not compared
// with that file.
void KeepIdentity(BoardSeen& seen, std::string_view hostPath, std::string description) {
  FileIdentity identity;
  if (TheEnv().IdentityOfPath(std::string(hostPath).c_str(), &identity)) {
    seen.Files.push_back({identity, std::move(description)});
  }
}

void WarnOfLines(CheckReport& report, const Configuration& config) {
  std::string_view line1 = config.AreaDataPath;
  line1.remove_suffix(kAreaDataSuffix.size());
  const std::pair<int, std::string_view> used[] = {{1, line1},
                                                   {2, config.BoardName},
                                                   {4, config.BoardInfo},
                                                   {5, config.ListingPath},
                                                   {6, config.ArchivePath},
                                                   {7, config.KindOneLine}};
  for (const auto& [number, line] : used) WarnOfConfigurationLine(report, number, line);
}

std::optional<Configuration> CheckConfiguration(CheckReport& report, BoardSeen& seen) {
  // The notes live outside the try block, so what was noted before a failure still gives its
  // warnings.
  ReadingNotes notes;
  std::optional<Configuration> config;
  try {
    config = ReadConfiguration(&notes);
  } catch (const RunError& error) {
    Problem(report, ConfigurationStep(), WhatFailed(error));
  }
  WarnOfConfiguration(report, notes);
  if (!config) return std::nullopt;
  WarnOfLines(report, *config);
  // A bad mode line is a problem but not the end: the configuration is still returned, so its
  // paths are checked too.
  if (config->BadModeLine) {
    Problem(report, ConfigurationStep(), DescriptionModeProblem(*config->BadModeLine));
  }
  KeepIdentity(seen, MatchCase(kConfigurationName),
               RoleAndPath(kConfigurationRole, kConfigurationName));
  return config;
}

// A missing area data file whose directory exists is no problem when this
// user may create files there: a run creates it empty and lists nothing.
void CheckAreaDataToCreate(const Configuration& config, CheckReport& report, BoardSeen& seen,
                           const RunError& missing) {
  const Env& env = TheEnv();
  std::string hostPath = MatchCase(config.AreaDataPath);
  FileIdentity there;
  std::string directory = ParentOf(hostPath);
  // The open reported the file as not found. If something nevertheless stands at the path, or its
  // directory is missing, a run could not simply create the file, and the open's own error is the
  // one to report.
  if (env.IdentityOfPath(hostPath.c_str(), &there) || !env.IsDirectory(directory.c_str())) {
    Problem(report, AreaDataStep(), WhatFailed(missing), config.AreaDataPath);
    return;
  }
  if (int err = env.WriteAccess(directory.c_str())) {
    Problem(
        report, AreaDataStep(),
        FileDiagnostic("create", kAreaDataRole, config.AreaDataPath, hostPath, std::strerror(err)),
        config.AreaDataPath);
    return;
  }
  // Set only when a run could create the file. CheckListing needs the path because a file that
  // does not exist yet has no identity to compare.
  seen.AreaDataToBeCreated = hostPath;
  report.Remark = AreaDataMissingRemark(config.AreaDataPath);
}

void CheckListing(const Configuration& config, CheckReport& report, const BoardSeen& seen) {
  std::string problem = ListingProblem(config.ListingPath);
  // The area data file a run creates is there by the time it opens the listing.
  if (problem.empty() && !seen.AreaDataToBeCreated.empty() && !FileIsThere(config.ListingPath) &&
      SameFileOnceCreated(MatchCase(config.ListingPath), seen.AreaDataToBeCreated)) {
    problem = FileDiagnostic("write", kListingRole, config.ListingPath, seen.AreaDataToBeCreated,
                             ReadByThisRunReason(RoleAndPath(kAreaDataRole, config.AreaDataPath)));
  }
  if (!problem.empty()) {
    Problem(report, ListingStep(), problem, config.ListingPath);
    return;
  }
  FileIdentity identity;
  std::string hostPath = FindOutput(config.ListingPath, identity);
  // Another holder of the listing's name gives a warning only, so it does not change the exit
  // status.
  if (NameHolder holder = ListingNameHolder(hostPath); holder.Stranger) {
    Warning(report, StrangeNameHolderWarning(config.ListingPath, hostPath, holder.Pid));
  }
}

void CheckArea(const FileAreaRecord& area, int64_t number, CheckReport& report, BoardSeen& seen) {
  NoteDrive(report, area.ListPath);
  // Declared outside the try block, so the host path and the notes are at hand below even when the
  // count fails.
  ListReading reading;
  std::string name = TrimmedAreaName(area.AreaName);
  int64_t entries = 0;
  try {
    entries = CountEntries(area.ListPath, reading);
    // The totals and the identity come after CountEntries, so a list that raises adds nothing to
    // them.
    report.Files += entries;
    ++report.Areas;
    seen.Files.push_back({reading.Identity, RoleAndPath(kFileListRole, area.ListPath)});
  } catch (const RunError& error) {
    Problem(report, AreaStep(number, area.AreaName), AreaProblem(name, WhatFailed(error)),
            area.ListPath);
    // Keeps a failed list apart from an empty one: only 0 brings the warning about no entries.
    entries = -1;  // not read to its end
  }
  // Also for a list that fails: LF line ends explain a line too long.
  std::string subject = AreaProblem(
      name, std::string(kFileListRole) + " " + PathWithHost(area.ListPath, reading.HostPath));
  WarnOfFileList(report, subject, reading.Notes);
  if (entries == 0) Warning(report, NoEntryWarning(subject));
}

void CheckAreas(const Configuration& config, CheckReport& report, BoardSeen& seen) {
  // Noted before anything is opened, so an unmapped drive gets at least a warning even if nothing
  // on it fails.
  NoteDrive(report, config.AreaDataPath);
  NoteDrive(report, config.ListingPath);
  FileAreaReader areas;
  try {
    areas.Data = &OpenDataForReading(config.AreaDataPath);
    seen.Files.push_back({areas.Data->Identity, RoleAndPath(kAreaDataRole, config.AreaDataPath)});
  } catch (const RunError& error) {
    if (error.Number == kFileNotFound) {
      CheckAreaDataToCreate(config, report, seen, error);
    } else {
      Problem(report, AreaDataStep(), WhatFailed(error), config.AreaDataPath);
    }
  }
  if (areas.Data && PlanOutput(config.ListingPath)) ProtectFileLists(areas, config.IncludeKindOne);
  // Comes before the return below, so an area data file that did not open does not hide the
  // listing's problems.
  CheckListing(config, report, seen);
  if (!areas.Data) return;
  // Counts the areas already done, so the current one is number + 1. If reading the area data
  // fails after 4 areas, the problem is put down to area 5, without a name. A failing file list is
  // caught in CheckArea and does not end the walk.
  int64_t number = 0;
  try {
    WalkFileAreas(areas, config.IncludeKindOne, number,
                  [&](const FileAreaRecord& area) { CheckArea(area, number + 1, report, seen); });
  } catch (const RunError& error) {
    Problem(report, AreaStep(number + 1, ""), WhatFailed(error));
  }
  CloseFileAreaReader(areas);
}

void CheckArchiveStep(const Configuration& config, CheckReport& report, const BoardSeen& seen) {
  NoteDrive(report, config.ArchivePath);
  // All three are worked out before the loop starts, so one problem does not hide another. They
  // carry no path and are printed at once, while those below pass the archive path and are held
  // back when its drive is unmapped.
  for (const std::string& problem : {ArchiveCommandProblem(config.ArchivePath, config.ListingPath),
                                     InterpreterProblem(), ArchiverProblem()}) {
    if (!problem.empty()) Problem(report, ArchiveStep(), problem);
  }
  for (const std::string& problem :
       ArchivePathProblems(config.ArchivePath, config.ListingPath, seen.Files)) {
    Problem(report, ArchiveStep(), problem, config.ArchivePath);
  }
}

}  // namespace

int CheckBoard() {
  CheckReport report;
  BoardSeen seen;
  if (std::optional<Configuration> config = CheckConfiguration(report, seen)) {
    report.BoardRead = true;
    CheckAreas(*config, report, seen);
    CheckArchiveStep(*config, report, seen);
  }
  // Must come before the summary and the exit status: failures on unmapped drives are counted only
  // here.
  SayDrives(report);
  SaySummary(report);
  return report.Problems == 0 ? kStatusSuccess : kStatusFailed;
}

}  // namespace zv
