#include "base/diagnostics.h"

#include "base/text.h"

namespace zv {
namespace {

std::string Counted(int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + std::string(count == 1 ? one : many);
}

std::string ProblemCount(int problems) {
  if (problems == 0) return "no problems found";
  return Counted(problems, " problem found", " problems found");
}

}  // namespace

std::string LineTooLongReason() {
  return "a line is longer than " + std::to_string(kMaxTextLength) + " bytes";
}

std::string ReadByThisRunReason(std::string_view description) {
  return "it is " + std::string(description) + " of this run";
}

std::string LockedReason(long holder) {
  if (holder <= 0) return "another run holds it (locked)";
  return "another run, process " + std::to_string(holder) + ", holds it (locked)";
}

std::string PathWithHost(std::string_view path, std::string_view hostPath) {
  std::string text = "\"";
  text += path;
  text += '"';
  if (hostPath != path) {
    text += " (";
    text += hostPath;
    text += ')';
  }
  return text;
}

std::string RoleAndPath(std::string_view role, std::string_view path) {
  std::string text(role);
  text += ' ';
  text += PathWithHost(path, path);
  return text;
}

std::string PathDiagnostic(std::string_view what, std::string_view path, std::string_view hostPath,
                           std::string_view reason) {
  std::string text(what);
  text += ' ';
  text += PathWithHost(path, hostPath);
  text += ": ";
  text += reason;
  return text;
}

std::string FileDiagnostic(std::string_view verb, std::string_view role, std::string_view path,
                           std::string_view hostPath, std::string_view reason) {
  std::string what = "cannot ";
  what += verb;
  what += ' ';
  what += role;
  return PathDiagnostic(what, path, hostPath, reason);
}

std::string EmptyPathDiagnostic(std::string_view role) {
  return FileDiagnostic("open", role, "", "", "the path is empty");
}

std::string ConfigurationEndedEarly(int lines, bool atCtrlZ, bool lineFeedsSeen) {
  std::string what = "zorvane.cfg";
  what += lines == 0 ? " ends before its first line" : " ends after line " + std::to_string(lines);
  if (atCtrlZ) what += " at a Ctrl-Z byte";
  if (lineFeedsSeen) {
    what += "; its lines must end with CR LF, and this file's lines end with LF alone";
  } else {
    what += "; it must have nine lines";
  }
  return what;
}

std::string ConfigurationLineTooLong(int number) {
  return "zorvane.cfg line " + std::to_string(number) + " is longer than " +
         std::to_string(kMaxTextLength) + " bytes";
}

std::string DescriptionModeProblem(std::string_view line9) {
  std::string what = "zorvane.cfg line 9 reads \"";
  what += line9;
  what += "\"; it must read LONG or SHORT (upper or lower case, nothing else on the line)";
  return what;
}

std::string WhereConfigurationIsLookedFor(std::string_view currentDirectory) {
  return "; it is looked for in the current directory, " + std::string(currentDirectory);
}

std::string UnterminatedListPath(uint64_t recordNumber, std::string_view path,
                                 std::string_view hostPath) {
  std::string what = "record " + std::to_string(recordNumber) + " of the area data file";
  return PathDiagnostic(what, path, hostPath, "its list path field (81 bytes) holds no zero byte");
}

std::string ArchiveCommandTooLong(std::string_view command, size_t limit) {
  return "the archive command is " + std::to_string(command.size()) +
         " characters long, over the limit of " + std::to_string(limit) + ": " +
         std::string(command);
}

std::string InterpreterNotExecutable(std::string_view comspec) {
  return "cannot start the command interpreter \"" + std::string(comspec) +
         "\" (COMSPEC): not an executable file";
}

std::string CannotStartInterpreter(std::string_view interpreter, bool fromComspec,
                                   std::string_view reason) {
  std::string what = "cannot start the command interpreter \"" + std::string(interpreter) + "\"";
  what += fromComspec ? " (COMSPEC): " : ": ";
  what += reason;
  return what;
}

std::string HowItEnded(const ChildEnding& ending, int shellNotFound, int shellNotRunnable) {
  if (ending.Signal != 0) {
    return "was ended by signal " +
           (ending.SignalName ? std::string(ending.SignalName) : std::to_string(ending.Signal));
  }
  std::string how = "ended with status " + std::to_string(ending.Status);
  if (ending.Status == shellNotFound) how += " (command not found)";
  if (ending.Status == shellNotRunnable) how += " (command found but not runnable)";
  return how;
}

std::string ArchivingFailed(std::string_view interpreter, std::string_view howItEnded,
                            std::string_view listingPath, std::string_view listingHostPath,
                            bool listingThere) {
  std::string what = "archiving failed: the command interpreter \"" + std::string(interpreter) +
                     "\" " + std::string(howItEnded) + "; the listing ";
  what += PathWithHost(listingPath, listingHostPath);
  what += listingThere ? " is left in place" : " is no longer there";
  return what;
}

std::string NoArchiver(std::string_view searchPath) {
  return "no pkzip on PATH (" + std::string(searchPath) + ") and no stand-in beside the program";
}

std::string StandInNeedsZip(std::string_view standInDirectory, std::string_view searchPath) {
  return "the pkzip stand-in in " + std::string(standInDirectory) +
         " needs Info-ZIP zip, which is not on PATH (" + std::string(searchPath) + ")";
}

std::string ErrorReportDiagnostic(std::string_view message, std::string_view diagnostic) {
  std::string what = "error report: " + std::string(message);
  if (!diagnostic.empty()) what += ": " + std::string(diagnostic);
  return what;
}

std::string DiagnosticLine(std::string_view diagnostic) {
  return "zorvane: " + OneLine(diagnostic) + "\n";
}

std::string AreaProblem(std::string_view areaName, std::string_view what) {
  return "area \"" + std::string(areaName) + "\": " + std::string(what);
}

std::string AreaDataMissingRemark(std::string_view areaDataPath) {
  return RoleAndPath(kAreaDataRole, areaDataPath) + " is missing; a run creates it empty";
}

std::string CheckSummary(bool boardRead, int64_t areas, int64_t files, std::string_view remark,
                         int problems) {
  if (!boardRead) {
    return "zorvane.cfg could not be read, so the board was not checked; " + ProblemCount(problems);
  }
  std::string line = Counted(areas, " area, ", " areas, ") + Counted(files, " file", " files") +
                     " would be listed";
  if (!remark.empty()) line += " (" + std::string(remark) + ")";
  return line + "; " + ProblemCount(problems);
}

}  // namespace zv
