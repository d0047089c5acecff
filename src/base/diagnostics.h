// The words of every failure, in one place: what the line on standard error
// and --check say. Each names the file by its role and its path as the board
// spells it, with the host path it became where that differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/env.h"

namespace zv {

// What a file is to the run.
constexpr const char* kConfigurationRole = "the configuration file";
constexpr const char* kListingRole = "the listing";
constexpr const char* kAreaDataRole = "the area data file";
constexpr const char* kFileListRole = "the file list";
constexpr const char* kPageRole = "the web page";
constexpr const char* kArchiveRole = "the archive";

// The reasons a file operation gives besides the system's own.
constexpr std::string_view kNotRegularFile = "not a regular file";
constexpr std::string_view kIsTheListing = "it is the listing being written";
constexpr std::string_view kNoLineLeft = "no line is left";
constexpr std::string_view kHeldOpenByThisRun = "it is a file this run holds open";
constexpr std::string_view kPathIsEmpty = "the path is empty";
constexpr std::string_view kArchiveStepStillRuns =
    "another run's archive step is still at work on it (locked)";
constexpr std::string_view kListingKeptMoving =
    "it was removed or replaced each time it was locked (another run's archiver?)";
std::string LineTooLongReason();
// `description` is what RoleAndPath gave for the file.
std::string ReadByThisRunReason(std::string_view description);
// holder: the process that holds the lock, 0 or less when unknown.
std::string LockedReason(long holder);

// The system's reason for a failure on `path`, with the variable to set when
// the path's drive is unmapped (drive: its letter, 0 for none).
std::string ReasonOnDrive(std::string_view reason, char drive);

// The path rule: `"<path>"`, then ` (<host path>)` where the two differ.
std::string PathWithHost(std::string_view path, std::string_view hostPath);
// `<role> "<path>"`, for a file named without its host path.
std::string RoleAndPath(std::string_view role, std::string_view path);
// `<what> "<path>" (<host path>): <reason>`
std::string PathDiagnostic(std::string_view what, std::string_view path, std::string_view hostPath,
                           std::string_view reason);
// `cannot <verb> <role> "<path>" (<host path>): <reason>`
std::string FileDiagnostic(std::string_view verb, std::string_view role, std::string_view path,
                           std::string_view hostPath, std::string_view reason);
// A file to be opened with an empty path.
std::string EmptyPathDiagnostic(std::string_view role);

// zorvane.cfg.
// How the last line read holds line feeds: none, one alone (neither CR
// before nor after: the file's lines end with LF alone), or one right
// before a CR (a line feed before a line's CR LF joins the next line).
enum class LineFeeds { None, Alone, BeforeCarriageReturn };
// It held only `lines` lines; atCtrlZ: a Ctrl-Z ended it.
std::string ConfigurationEndedEarly(int lines, bool atCtrlZ, LineFeeds lineFeeds);
std::string ConfigurationLineTooLong(int number);
// Line 9 is neither LONG nor SHORT; line9 is what it holds.
std::string DescriptionModeProblem(std::string_view line9);
// Added to the failure to open it; an empty currentDirectory is one that
// has been removed.
std::string WhereConfigurationIsLookedFor(std::string_view currentDirectory);

// The area data file: a record's list path runs to the end of its field.
std::string UnterminatedListPath(uint64_t recordNumber, std::string_view path,
                                 std::string_view hostPath);

// The archive step.
std::string ArchiveCommandTooLong(std::string_view command, size_t limit);
std::string InterpreterNotExecutable(std::string_view comspec);
std::string CannotStartInterpreter(std::string_view interpreter, bool fromComspec,
                                   std::string_view reason);
// How the interpreter ended: shellNotFound and shellNotRunnable are the
// statuses a shell ends with when the command is missing or cannot be run;
// a status above 128 is a shell's report of a command ended by a signal,
// named by signalName (nullptr: a number without a name).
std::string HowItEnded(const ChildEnding& ending, int shellNotFound, int shellNotRunnable,
                       const char* (*signalName)(int));
// listingThere: whether the listing is still where it was written.
std::string ArchivingFailed(std::string_view interpreter, std::string_view howItEnded,
                            std::string_view listingPath, std::string_view listingHostPath,
                            bool listingThere);
std::string NoArchiver(std::string_view searchPath);
std::string StandInNeedsZip(std::string_view standInDirectory, std::string_view searchPath);

// The web page: where it may not go, and what a write found.
constexpr std::string_view kNoSuchDirectory = "its directory does not exist";
constexpr std::string_view kIsDirectory = "a directory";
std::string DirectoryReason(std::string_view reason);
// "cannot <verb> the web page "<path>": <reason>"
std::string PageDiagnostic(std::string_view verb, std::string_view path, std::string_view reason);
// The pkzip stand-in; `archive` and `file` are as PathWithHost gives them.
std::string StandInUsage();
std::string StandInNotRegular(std::string_view file);
std::string StandInNoZip(std::string_view searchPath);
// verb: "start" or "wait for".
std::string StandInCannotRunZip(std::string_view verb, std::string_view reason);
// What zip could not do, by its status as its manual gives the meanings;
// `file` names the file it could not read (status 18), `reason` is the
// system's (empty when unknown).
std::string ZipFailed(int status, std::string_view archive, std::string_view file,
                      std::string_view reason);
std::string ZipEndedBySignal(std::string_view signal);
// A move whose file is still there after zip reported success.
std::string MovedFileLeft(std::string_view file, std::string_view reason);
// The stand-in's line on standard error.
std::string StandInLine(std::string_view what);

// The untrapped-error report: its message, and the diagnostic when known.
std::string ErrorReportDiagnostic(std::string_view message, std::string_view diagnostic);
// The line on standard error, one line whatever the diagnostic holds.
std::string DiagnosticLine(std::string_view diagnostic);

// A path whose drive X: no DOS_DRIVE_X maps: "drive X: is not mapped: set
// DOS_DRIVE_X to its host directory".
std::string UnmappedDriveSentence(char letter);

// The command line: an argument beginning with '-' that is not taken.
std::string UnknownOption(std::string_view argument);
std::string OptionNotAlone(std::string_view option);
// --html without its one page path, or with more.
std::string PageOptionUsage();

// --check.
std::string AreaProblem(std::string_view areaName, std::string_view what);
std::string AreaDataMissingRemark(std::string_view areaDataPath);
// Where a run would stop: "area 3 (Games)".
std::string AreaStepName(int64_t number, std::string_view areaName);
// The first failure on an unmapped drive, in the run's words, for it and the
// others on that drive, with the variable to set.
std::string UnmappedDriveProblem(std::string_view firstFailure, char letter, int64_t others);
// What the archiver would meet making the archive at `path`.
constexpr std::string_view kTakenForAnOption =
    "it begins with \"-\" and would be taken for an option";
constexpr std::string_view kIsTheListingItself = "it is the listing";
std::string ArchivePathProblem(std::string_view path, std::string_view hostPath,
                               std::string_view reason);

// --check's warnings, each on a line of its own beginning "warning: ";
// `subject` names the file ("area "Games": the file list "..." (...)").
std::string LineFeedsWarning(std::string_view subject, uint64_t lineFeeds, uint64_t lines);
std::string ZeroBytesWarning(std::string_view subject, uint64_t dropped);
// fileList: what is after it is not listed (else: not read).
std::string CtrlZWarning(std::string_view subject, uint64_t offset, uint64_t after, bool fileList);
std::string NoEntryWarning(std::string_view subject);
std::string UnmappedDriveWarning(char letter);
// A configuration line holding bytes that do not show or are not ASCII:
// `shown` has them as \xNN.
std::string ConfigurationLineWarning(int number, std::string_view shown, bool byteOrderMark);
std::string CrCrLfWarning(uint64_t ends);
// The lock on the listing's name held by a process not of this user or
// root (holder: 0 when unknown), which a run does not honour.
std::string StrangeNameHolderWarning(std::string_view path, std::string_view hostPath,
                                     long holder);

// The summary line: what a run would do, or where it would stop.
struct CheckFindings {
  bool BoardRead = false;  // the configuration was read, and the board after it
  int64_t Areas = 0;
  int64_t Files = 0;
  std::string Remark;
  int Problems = 0;
  int Warnings = 0;
  std::string StopsAt;              // the step of the first problem
  bool StopsAtArchiveStep = false;  // after the listing is written
};
std::string CheckSummary(const CheckFindings& findings);

}  // namespace zv
