#include "app/check_warnings.h"

#include <string>

#include "base/diagnostics.h"
#include "base/text.h"

namespace zv {
namespace {

bool Invisible(unsigned char byte) { return byte < 0x20 || byte >= 0x7F; }

// Every byte that does not show as itself, as \xNN (the mark as the
// diagnostics write it), so that the sysop sees which.
std::string Escaped(std::string_view text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (text.substr(i).starts_with(kByteOrderMark)) {
      shown += "\\xEF\\xBB\\xBF";
      i += kByteOrderMark.size() - 1;
    } else if (Invisible(byte)) {
      AppendByteEscape(shown, byte);
    } else {
      shown += text[i];
    }
  }
  return shown;
}

// Zero bytes and a Ctrl-Z before the end, as any text file has them.
void WarnOfBytes(CheckReport& report, std::string_view subject, const ReadingNotes& notes,
                 bool fileList) {
  if (notes.ZeroBytesDropped > 0) {
    Warning(report, ZeroBytesWarning(subject, notes.ZeroBytesDropped));
  }
  if (notes.EndedAtCtrlZ && notes.BytesAfterCtrlZ > 0) {
    Warning(report, CtrlZWarning(subject, notes.CtrlZOffset, notes.BytesAfterCtrlZ, fileList));
  }
}

}  // namespace

void WarnOfFileList(CheckReport& report, std::string_view subject, const ReadingNotes& notes) {
  if (notes.LineFeedsInLines > 0) {
    Warning(report, LineFeedsWarning(subject, notes.LineFeedsInLines, notes.LinesWithLineFeeds));
  }
  WarnOfBytes(report, subject, notes, true);
}

void WarnOfConfiguration(CheckReport& report, const ReadingNotes& notes) {
  if (notes.CrCrLfEnds > 0) Warning(report, CrCrLfWarning(notes.CrCrLfEnds));
  WarnOfBytes(report, "zorvane.cfg", notes, false);
}

void WarnOfConfigurationLine(CheckReport& report, int number, std::string_view line) {
  for (char c : line) {
    if (Invisible(static_cast<unsigned char>(c))) {
      Warning(report,
              ConfigurationLineWarning(number, Escaped(line), line.starts_with(kByteOrderMark)));
      return;
    }
  }
}

}  // namespace zv
