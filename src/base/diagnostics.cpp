#include "base/diagnostics.h"

#include <cstring>

#include "base/text.h"

namespace zv {
namespace {

// Both forms bring their own leading space and may hold a verb, so that it agrees with the number.
// Zero takes the plural: Counted(0, " file", " files") gives "0 files".
std::string Counted(int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + std::string(count == 1 ? one : many);
}

// Warnings are left out when there are none, while a lack of problems is said: (0, 0) gives "no
// problems found", (2, 1) gives "2 problems found; 1 warning".
std::string Findings(int problems, int warnings) {
  std::string text =
      problems == 0 ? "no problems found" : Counted(problems, " problem found", " problems found");
  if (warnings > 0) text += "; " + Counted(warnings, " warning", " warnings");
  return text;
}

// Only words the line; the Warning that takes a CheckReport is a separate function, which is
// handed the finished text.
std::string Warning(std::string_view subject, std::string_view what) {
  return "warning: " + std::string(subject) + ": " + std::string(what);
}

}  // namespace

// The limit is taken from the constant, so the message follows when it changes.
std::string LineTooLongReason() {
  return "a line is longer than " + std::to_string(kMaxTextLength) + " bytes";
}

std::string ReadByThisRunReason(std::string_view description) {
  return "it is " + std::string(description) + " of this run";
}

// A holder of zero or less means that no process number can be given, so the text leaves it out.
std::string LockedReason(long holder) {
  if (holder <= 0) return "another run holds it (locked)";
  return "another run, process " + std::to_string(holder) + ", holds it (locked)";
}

// Drive 0 means that no unmapped drive is to blame, and the reason stays as it is. With 'D' it
// gains "; drive D: is not mapped: set DOS_DRIVE_D to its host directory".
std::string ReasonOnDrive(std::string_view reason, char drive) {
  std::string text(reason);
  if (drive == 0) return text;
  return text + "; " + UnmappedDriveSentence(drive);
}

// The host path is added only when it differs from the path as given: "C:\LIST.TXT" found at
// /dos/c/LIST.TXT shows both, while a plain host path is shown once.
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

// Passing the same path twice keeps PathWithHost from adding the host path in parentheses.
std::string RoleAndPath(std::string_view role, std::string_view path) {
  std::string text(role);
  text += ' ';
  text += PathWithHost(path, path);
  return text;
}

// Fixes the order for the path messages: what failed, the quoted path, the host path if it
// differs, then a colon and the reason.
std::string PathDiagnostic(std::string_view what, std::string_view path, std::string_view hostPath,
                           std::string_view reason) {
  std::string text(what);
  text += ' ';
  text += PathWithHost(path, hostPath);
  text += ": ";
  text += reason;
  return text;
}

// The verb "open" and the role "the listing" would begin the message with "cannot open the
// listing", followed by the path and the reason.
std::string FileDiagnostic(std::string_view verb, std::string_view role, std::string_view path,
                           std::string_view hostPath, std::string_view reason) {
  std::string what = "cannot ";
  what += verb;
  what += ' ';
  what += role;
  return PathDiagnostic(what, path, hostPath, reason);
}

std::string EmptyPathDiagnostic(std::string_view role) {
  return FileDiagnostic("open", role, "", "", kPathIsEmpty);
}

std::string DirectoryReason(std::string_view reason) {
  return "its directory: " + std::string(reason);
}

// The page path is given as its own host path, so it appears once.
std::string PageDiagnostic(std::string_view verb, std::string_view path, std::string_view reason) {
  return FileDiagnostic(verb, kPageRole, path, path, reason);
}

std::string ConfigurationEndedEarly(int lines, bool atCtrlZ, LineFeeds lineFeeds) {
  std::string what = "zorvane.cfg";
  what += lines == 0 ? " ends before its first line" : " ends after line " + std::to_string(lines);
  if (atCtrlZ) what += " at a Ctrl-Z byte";
  switch (lineFeeds) {
    case LineFeeds::Alone:
      return what + "; its lines must end with CR LF, and this file's lines end with LF alone";
    case LineFeeds::BeforeCarriageReturn:
      return what + "; it must have nine lines, and a line feed right before a line's CR LF joins"
                    " the next line to that one";
    // Listed without a default, so that a compiler that checks switches can point out an
    // enumerator added later.
    case LineFeeds::None:
      break;
  }
  return what + "; it must have nine lines";
}

std::string ConfigurationLineTooLong(int number) {
  return "zorvane.cfg line " + std::to_string(number) + " is longer than " +
         std::to_string(kMaxTextLength) + " bytes";
}

// The line is quoted as it was read; DiagnosticLine passes the whole message through OneLine
// later.
std::string DescriptionModeProblem(std::string_view line9) {
  std::string what = "zorvane.cfg line 9 reads \"";
  what += line9;
  what += "\"; it must read LONG or SHORT (upper or lower case, nothing else on the line)";
  return what;
}

// Begins with "; " because it is a tail to append to another message. An empty directory stands
// for one that has been removed.
std::string WhereConfigurationIsLookedFor(std::string_view currentDirectory) {
  if (currentDirectory.empty()) {
    return "; it is looked for in the current directory, which has been removed";
  }
  return "; it is looked for in the current directory, " + std::string(currentDirectory);
}

// The field size is written into the text, so it must be changed by hand if the record layout
// changes.
std::string UnterminatedListPath(uint64_t recordNumber, std::string_view path,
                                 std::string_view hostPath) {
  std::string what = "record " + std::to_string(recordNumber) + " of the area data file";
  return PathDiagnostic(what, path, hostPath, "its list path field (81 bytes) holds no zero byte");
}

// The command comes last because it is long. The archive step passes the unquoted form, the one
// its limit of 124 counts, so the length shown is the length that was tested.
std::string ArchiveCommandTooLong(std::string_view command, size_t limit) {
  return "the archive command is " + std::to_string(command.size()) +
         " characters long, over the limit of " + std::to_string(limit) + ": " +
         std::string(command);
}

std::string InterpreterNotExecutable(std::string_view comspec) {
  return "cannot start the command interpreter \"" + std::string(comspec) +
         "\" (COMSPEC): not an executable file";
}

// InterpreterProblem uses this too, with the error that starting would give, so --check and a run
// say the same. COMSPEC is named only when the interpreter came from it, not for the default
// shell.
std::string CannotStartInterpreter(std::string_view interpreter, bool fromComspec,
                                   std::string_view reason) {
  std::string what = "cannot start the command interpreter \"" + std::string(interpreter) + "\"";
  what += fromComspec ? " (COMSPEC): " : ": ";
  what += reason;
  return what;
}

// Gives a phrase that continues a sentence about the interpreter, as ArchivingFailed uses it. The
// shell statuses and the signal name lookup are passed in by the caller.
std::string HowItEnded(const ChildEnding& ending, int shellNotFound, int shellNotRunnable,
                       const char* (*signalName)(int)) {
  // Tested first: when the wait itself failed, there is no ending to describe by signal or status.
  if (ending.WaitError != 0) {
    return std::string("could not be waited for: ") + std::strerror(ending.WaitError);
  }
  if (ending.Signal != 0) {
    // The number stands in when the signal has no name.
    return "was ended by signal " +
           (ending.SignalName ? std::string(ending.SignalName) : std::to_string(ending.Signal));
  }
  std::string how = "ended with status " + std::to_string(ending.Status);
  if (ending.Status == shellNotFound) how += " (command not found)";
  if (ending.Status == shellNotRunnable) how += " (command found but not runnable)";
  // A shell reports a command ended by signal N as 128 + N.
  constexpr int kShellSignalBase = 128;
  // Status 137 gives 137 - 128 = 9, so signal 9 is reported. The archive step's 126 and 127 give
  // -2 and -1 and add nothing here.
  if (int signal = ending.Status - kShellSignalBase; signal > 0) {
    const char* name = signalName(signal);
    how += " (a command ended by signal " + std::to_string(signal);
    // The lookup may give null for a number that is no known signal; the number alone is then
    // shown.
    how += name ? ", " + std::string(name) + ")" : ")";
  }
  return how;
}

// The caller decides `listingThere`, after the archiver has ended, since pkzip -m removes a file
// once it is archived.
std::string ArchivingFailed(std::string_view interpreter, std::string_view howItEnded,
                            std::string_view listingPath, std::string_view listingHostPath,
                            bool listingThere) {
  std::string what = "archiving failed: the command interpreter \"" + std::string(interpreter) +
                     "\" " + std::string(howItEnded) + "; the listing ";
  what += PathWithHost(listingPath, listingHostPath);
  what += listingThere ? " is left in place" : " is no longer there";
  return what;
}

// The search path shown is the one really searched, which is the default "/bin:/usr/bin" when PATH
// is not set.
std::string NoArchiver(std::string_view searchPath) {
  return "no pkzip on PATH (" + std::string(searchPath) + ") and no stand-in beside the program";
}

std::string StandInNeedsZip(std::string_view standInDirectory, std::string_view searchPath) {
  return "the pkzip stand-in in " + std::string(standInDirectory) +
         " needs Info-ZIP zip, which is not on PATH (" + std::string(searchPath) + ")";
}

std::string StandInUsage() {
  return "usage: pkzip [-m] [-eX|-eN|-eF|-eS|-e0] archive[.ZIP] file...";
}

std::string StandInNotRegular(std::string_view file) {
  return std::string(file) + " is not a regular file; nothing archived, nothing removed";
}

std::string StandInNoZip(std::string_view searchPath) {
  return "Info-ZIP zip not found on PATH (" + std::string(searchPath) + ")";
}

std::string StandInCannotRunZip(std::string_view verb, std::string_view reason) {
  return "cannot " + std::string(verb) + " zip: " + std::string(reason);
}

namespace {

// Zip's statuses, in the words of what it could not do.
std::string ZipCouldNot(int status, std::string_view archive, std::string_view file) {
  // Copied to a string because the literals below cannot be joined to a string_view with +.
  std::string a(archive);
  switch (status) {
    case 2:
    case 3:
    case 5:
      return "zip found the archive " + a + " is no valid zip file";
    case 4:
    case 8:
      return "zip ran out of memory making the archive " + a;
    case 6:
      return "zip found a file too large for the archive " + a;
    case 9:
      return "zip was interrupted making the archive " + a;
    case 10:
      return "zip could not write a temporary file for the archive " + a;
    case 11:
      return "zip could not read or seek making the archive " + a;
    case 12:
      return "zip found nothing to add to the archive " + a;
    case 13:
      return "zip found the archive " + a + " missing or empty";
    case 14:
      return "zip could not write the archive " + a;
    case 15:
      return "zip could not create the archive " + a;
    case 16:
      return "zip was given options it does not take";
    // The one status whose sentence names the file instead of the archive.
    case 18:
      return "zip could not read the file " + std::string(file);
    // Takes any status not listed, such as 1 or 7; ZipFailed adds the number, so it can still be
    // told apart.
    default:
      return "zip failed to make the archive " + a;
  }
}

}  // namespace

// Joins the sentence for the status, the reason if there is one, and the raw number. Status 18
// with a reason gives "zip could not read the file A.TXT: Permission denied; zip ended with status
// 18".
std::string ZipFailed(int status, std::string_view archive, std::string_view file,
                      std::string_view reason) {
  std::string what = ZipCouldNot(status, archive, file);
  if (!reason.empty()) what += ": " + std::string(reason);
  return what + "; zip ended with status " + std::to_string(status);
}

std::string ZipEndedBySignal(std::string_view signal) {
  return "zip was ended by signal " + std::string(signal);
}

// Status 0 is fixed in the text: zip reported success, yet the file to be moved is still there.
std::string MovedFileLeft(std::string_view file, std::string_view reason) {
  return "zip archived " + std::string(file) + " but could not remove it: " + std::string(reason) +
         "; zip ended with status 0";
}

std::string StandInLine(std::string_view what) { return "pkzip: " + OneLine(what) + "\n"; }

std::string ErrorReportDiagnostic(std::string_view message, std::string_view diagnostic) {
  std::string what = "error report: " + std::string(message);
  if (!diagnostic.empty()) what += ": " + std::string(diagnostic);
  return what;
}

// Call it once, on the complete message, since each call adds the prefix and a line end.
std::string DiagnosticLine(std::string_view diagnostic) {
  return "zorvane: " + OneLine(diagnostic) + "\n";
}

std::string AreaProblem(std::string_view areaName, std::string_view what) {
  return "area \"" + std::string(areaName) + "\": " + std::string(what);
}

// Has no full stop, so it can stand in the parentheses that CheckSummary puts round a remark.
std::string AreaDataMissingRemark(std::string_view areaDataPath) {
  return RoleAndPath(kAreaDataRole, areaDataPath) + " is missing; a run creates it empty";
}

// UnmappedDriveProblem searches for the DOS_DRIVE_ name written here to avoid saying it twice, so
// the spelling must stay the same in both. The letter is used as given, with no change of case.
std::string UnmappedDriveSentence(char letter) {
  // Made a string first, because adding a char to a literal would move the pointer instead of
  // joining text.
  std::string drive(1, letter);
  return "drive " + drive + ": is not mapped: set DOS_DRIVE_" + drive + " to its host directory";
}

std::string UnknownOption(std::string_view argument) {
  return "unknown option \"" + std::string(argument) + "\"; see zorvane --help";
}

std::string OptionNotAlone(std::string_view option) {
  return "\"" + std::string(option) +
         "\" is taken only as the one and only argument; see zorvane --help";
}

std::string PageOptionUsage() {
  return "--html takes one page path and nothing else: zorvane --html PAGE; see zorvane --help";
}

// An area without a name is known by its number alone: "area 3" instead of "area 3 (Games)".
std::string AreaStepName(int64_t number, std::string_view areaName) {
  std::string name = "area " + std::to_string(number);
  if (!areaName.empty()) name += " (" + std::string(areaName) + ")";
  return name;
}

// `others` leaves out the first failure, which is already told in full. With 2 others on D the
// line ends "; 2 other paths on drive D: fail too"; with 0 that tail is dropped.
std::string UnmappedDriveProblem(std::string_view firstFailure, char letter, int64_t others) {
  std::string line(firstFailure);
  // The run's own words may name the variable to set already.
  if (line.find("DOS_DRIVE_" + std::string(1, letter)) == std::string::npos) {
    line += "; " + UnmappedDriveSentence(letter);
  }
  if (others > 0) {
    line += "; " + Counted(others, " other path", " other paths") + " on drive " +
            std::string(1, letter) + ": fail too";
  }
  return line;
}

std::string ArchivePathProblem(std::string_view path, std::string_view hostPath,
                               std::string_view reason) {
  return PathDiagnostic("cannot create the archive", path, hostPath, reason);
}

// Mind the order of the two counts, which have the same type: 40 line feeds in 1 entry read "40
// LF-ended lines are read as 1 entry".
std::string LineFeedsWarning(std::string_view subject, uint64_t lineFeeds, uint64_t lines) {
  return Warning(
      subject,
      "its lines end with LF alone: " +
          Counted(static_cast<int64_t>(lineFeeds), " LF-ended line is", " LF-ended lines are") +
          " read as " + Counted(static_cast<int64_t>(lines), " entry", " entries"));
}

std::string ZeroBytesWarning(std::string_view subject, uint64_t dropped) {
  return Warning(subject,
                 Counted(static_cast<int64_t>(dropped), " zero byte is", " zero bytes are") +
                     " dropped from it");
}

// `fileList` changes only the last words: bytes after the Ctrl-Z of a file list "are not listed",
// those of the configuration "are not read".
std::string CtrlZWarning(std::string_view subject, uint64_t offset, uint64_t after, bool fileList) {
  return Warning(subject, "a Ctrl-Z at offset " + std::to_string(offset) + " ends it; the " +
                              Counted(static_cast<int64_t>(after), " byte", " bytes") +
                              " after it " + (fileList ? "are not listed" : "are not read"));
}

std::string NoEntryWarning(std::string_view subject) {
  return Warning(subject, "it has no entry, so the area lists no file");
}

// Written without the Warning helper, as the sentence already names its subject, the drive.
std::string UnmappedDriveWarning(char letter) {
  return "warning: " + UnmappedDriveSentence(letter);
}

// `shown` must come with its bytes already escaped, as WarnOfConfigurationLine passes it.
std::string ConfigurationLineWarning(int number, std::string_view shown, bool byteOrderMark) {
  std::string line = "zorvane.cfg line " + std::to_string(number);
  // The mark has its own message, used even when the line holds other such bytes too. The doubled
  // backslashes print \xEF\xBB\xBF as readable text, not as the bytes themselves.
  if (byteOrderMark) {
    return "warning: " + line +
           " begins with a byte-order mark (\\xEF\\xBB\\xBF), read as part of the line: \"" +
           std::string(shown) + "\"";
  }
  return "warning: " + line + " holds invisible or non-ASCII bytes: \"" + std::string(shown) + "\"";
}

std::string CrCrLfWarning(uint64_t ends) {
  return Warning("zorvane.cfg", "its lines end with CR CR LF (" +
                                    Counted(static_cast<int64_t>(ends), " such end", " such ends") +
                                    " in the lines read), each read as a line end and an empty "
                                    "line, so its lines are not where they seem");
}

// Without a positive process number only the kind of holder is told. This is a warning because the
// run goes on, unlike the case LockedReason words.
std::string StrangeNameHolderWarning(std::string_view path, std::string_view hostPath,
                                     long holder) {
  std::string who = holder > 0 ? "process " + std::to_string(holder) + ", not of this user or root"
                               : "a process not of this user or root";
  return Warning(std::string(kListingRole) + " " + PathWithHost(path, hostPath),
                 "its name is held by " + who +
                     ": a run goes on without the lock on its name (the lock on the file still"
                     " holds)");
}

// Picks one of four forms by how far a run would get; each ends with the same count of problems
// and warnings.
std::string CheckSummary(const CheckFindings& findings) {
  std::string found = Findings(findings.Problems, findings.Warnings);
  // Comes first, since the area and file counts say nothing about a board that was not read.
  if (!findings.BoardRead)
    return "zorvane.cfg could not be read, so the board was not checked; " + found;
  // A stop before the archive step leaves out the counts, as the listing would not be finished.
  if (findings.Problems > 0 && !findings.StopsAtArchiveStep) {
    return "a run would stop at " + findings.StopsAt + ": " + found;
  }
  std::string line = Counted(findings.Areas, " area, ", " areas, ") +
                     Counted(findings.Files, " file", " files") + " would be listed";
  if (!findings.Remark.empty()) line += " (" + findings.Remark + ")";
  // Any problem left here is at the archive step, because the test above has returned for the
  // others. Two areas, one file and one problem give "2 areas, 1 file would be listed, then a run
  // would stop at the archive step: 1 problem found".
  if (findings.Problems > 0) return line + ", then a run would stop at the archive step: " + found;
  return line + "; " + found;
}

}  // namespace zv
