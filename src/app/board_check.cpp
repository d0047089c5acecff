#include "app/board_check.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "archive/archive_step.h"
#include "archive/stand_in.h"
#include "base/diagnostics.h"
#include "base/run_error.h"
#include "base/text.h"
#include "board/file_areas.h"
#include "config/configuration.h"
#include "errors/ending.h"
#include "errors/fatal.h"
#include "files/data_reader.h"
#include "files/listing_guard.h"
#include "files/paths.h"
#include "host/env.h"
#include "listing/listing_writer.h"

namespace zv {
namespace {

struct CheckReport {
  bool BoardRead = false;  // the configuration was read, and the board after it
  int Problems = 0;
  int64_t Areas = 0;
  int64_t Files = 0;
  std::string Remark;  // said in the summary line
};

void Say(std::string_view text) {
  std::string line = OneLine(text);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

void Problem(CheckReport& report, std::string_view what) {
  ++report.Problems;
  Say(what);
}

std::string Trimmed(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::optional<Configuration> CheckConfiguration(CheckReport& report) {
  try {
    Configuration config = ReadConfiguration();
    if (config.BadModeLine) Problem(report, DescriptionModeProblem(*config.BadModeLine));
    return config;
  } catch (const RunError& error) {
    Problem(report, WhatFailed(error));
    return std::nullopt;
  }
}

// A missing area data file whose directory exists is no problem: a run
// creates it empty and lists nothing.
bool RunWouldCreate(std::string_view areaDataPath) {
  const Env& env = TheEnv();
  std::string hostPath = MatchCase(areaDataPath);
  FileIdentity there;
  if (env.IdentityOfPath(hostPath.c_str(), &there)) return false;
  return env.IsDirectory(ParentOf(hostPath).c_str());
}

void CheckAreas(const Configuration& config, CheckReport& report) {
  FileAreaReader areas;
  try {
    areas.Data = &OpenDataForReading(config.AreaDataPath);
  } catch (const RunError& error) {
    if (error.Number == kFileNotFound && RunWouldCreate(config.AreaDataPath)) {
      report.Remark = AreaDataMissingRemark(config.AreaDataPath);
    } else {
      Problem(report, WhatFailed(error));
    }
    return;
  }
  if (PlanOutput(config.ListingPath)) ProtectFileLists(areas, config.IncludeKindOne);
  int64_t walked = 0;
  try {
    WalkFileAreas(areas, config.IncludeKindOne, walked, [&](const FileAreaRecord& area) {
      try {
        report.Files += CountEntries(area.ListPath);
        ++report.Areas;
      } catch (const RunError& error) {
        Problem(report, AreaProblem(Trimmed(area.AreaName), WhatFailed(error)));
      }
    });
  } catch (const RunError& error) {
    Problem(report, WhatFailed(error));
  }
  CloseFileAreaReader(areas);
}

void CheckOutputs(const Configuration& config, CheckReport& report) {
  for (const std::string& problem : {ListingProblem(config.ListingPath),
                                     ArchiveCommandProblem(config.ArchivePath, config.ListingPath),
                                     InterpreterProblem(), ArchiverProblem()}) {
    if (!problem.empty()) Problem(report, problem);
  }
}

std::string Summary(const CheckReport& report) {
  return CheckSummary(report.BoardRead, report.Areas, report.Files, report.Remark, report.Problems);
}

}  // namespace

int CheckBoard() {
  CheckReport report;
  if (std::optional<Configuration> config = CheckConfiguration(report)) {
    report.BoardRead = true;
    CheckAreas(*config, report);
    CheckOutputs(*config, report);
  }
  Say(Summary(report));
  std::fflush(stdout);
  return report.Problems == 0 ? kStatusSuccess : kStatusFailed;
}

}  // namespace zv
