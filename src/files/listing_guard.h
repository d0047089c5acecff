// The listing's identity guard: the listing may be no file this run reads or
// holds, checked by identity before anything is cut.
#pragma once

#include <string>
#include <string_view>

#include "host/env.h"

namespace zv {

// Before the listing is opened: PlanOutput names its path, then
// ProtectFromWriting each file the run will read later. The listing's open
// refuses every file read before PlanOutput and every file, named or read
// after it, that is the file the listing path named (nothing is kept for the
// others). PlanOutput tells whether the path names a file now: only then can
// it be one of them.
bool PlanOutput(std::string_view path);
void ProtectFromWriting(std::string_view path, const char* role);
// A file opened for reading, remembered when the listing may not be it.
void NoteFileRead(const FileIdentity& identity, const char* role, std::string_view path);
// Whether a path names a file now, looked up as the opens look it up.
bool FileIsThere(std::string_view path);
// The host path of an output: as mapped when a file is there, else as the
// case rule finds it; with the identity of the file there (zero for none).
std::string FindOutput(std::string_view path, FileIdentity& identity);
// The reason the listing may not be this file, or nullptr when it may
// (`reason` holds the text when it is made).
const char* ClashOf(const FileIdentity& identity, std::string& reason);
// Why a run could not open the listing at `path` for writing: the path is
// empty, it is a file this run reads or holds, another run holds its lock,
// its directory is missing, or this user may not write it.
// Empty when none of these holds. Nothing is opened, created or locked.
std::string ListingProblem(std::string_view path);
// Forgets the files read so far and drops every lock (tests start afresh).
void ForgetFilesRead();

}  // namespace zv
