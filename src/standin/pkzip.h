// The pkzip stand-in: the few PKZIP options the archive step uses, done with
// Info-ZIP zip.
//
//   pkzip [-m] [-eX|-eN|-eF|-eS|-e0] archive[.ZIP] file...
//
//   -m    move: the files are removed once they are in the archive
//   -eX   maximum compression, -eN normal (the default), -eF fast,
//         -eS super-fast, -e0 store only
#pragma once

#include <string>
#include <vector>

namespace zv {

// Runs the stand-in on its arguments (without the program's name); returns
// its exit status: zip's, 2 for a usage error or a file that is not a
// regular one, 127 without zip, 1 for a moved file still there.
int RunStandIn(const std::vector<std::string>& arguments);

}  // namespace zv
