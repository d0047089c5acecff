// The pkzip stand-in shipped with the program, for hosts that have no pkzip.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// The directory of the stand-in, found relative to the running program (an
// installed tree, wherever it was installed, or the build tree); empty when
// there is none.
std::string StandInDirectory();

// True when some directory of searchPath (a PATH value) holds an executable
// called program; an empty entry is the current directory.
bool FoundOnSearchPath(std::string_view searchPath, std::string_view program);

// Why the archive step would find no archiver: no pkzip on PATH and no
// stand-in, or a stand-in without the zip it needs. Empty when COMSPEC names
// an interpreter of the user's own, which may run what it likes.
std::string ArchiverProblem();

// When the PATH that the interpreter inherits finds no pkzip, appends the
// stand-in's directory to it. A pkzip of the host's own, anywhere on PATH,
// keeps coming first.
void OfferStandInArchiver();

}  // namespace zv
