// The warnings of zorvane --check: what in the board's data makes the
// listing differ from what the sysop sees in the files, though a run works.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/check_report.h"
#include "files/file_table.h"

namespace zv {

// What the line reader noted in a file list; `subject` names the list.
void WarnOfFileList(CheckReport& report, std::string_view subject, const ReadingNotes& notes);
// What the line reader noted in zorvane.cfg.
void WarnOfConfiguration(CheckReport& report, const ReadingNotes& notes);
// A used line of zorvane.cfg holding bytes that do not show, or that are not
// ASCII: the line shown with each of them as \xNN.
void WarnOfConfigurationLine(CheckReport& report, int number, std::string_view line);

}  // namespace zv
