// The pkzip stand-in shipped with the program, for hosts that have no pkzip.
#pragma once

#include <string>

namespace zv {

// Why the archive step would find no archiver: no pkzip on PATH and no
// stand-in, or a stand-in without the zip it needs. An interpreter of the
// user's own (COMSPEC) searches the same PATH.
std::string ArchiverProblem();

// When the PATH that the interpreter inherits finds no pkzip, appends the
// stand-in's directory to it. A pkzip of the host's own, anywhere on PATH,
// keeps coming first.
void OfferStandInArchiver();

}  // namespace zv
