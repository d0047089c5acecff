// The pkzip stand-in shipped with the program, for hosts that have no pkzip.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// Why the archive step would find no archiver: no pkzip on PATH and no
// stand-in, or a stand-in without the zip it needs. An interpreter of the
// user's own (COMSPEC) searches the same PATH.
std::string ArchiverProblem();

// When the PATH that the interpreter inherits finds no pkzip, appends the
// stand-in's directory to it. A pkzip of the host's own, anywhere on PATH,
// keeps coming first.
void OfferStandInArchiver();

// The first executable called `program` in a PATH value (an empty entry is
// the current directory); empty when there is none.
std::string ProgramOnSearchPath(std::string_view searchPath, std::string_view program);

}  // namespace zv
