// zorvane --check: the problems a run would meet, all at once, for a sysop
// setting up a board.
#pragma once

namespace zv {

// Reads the configuration and the board as a run would and prints every
// problem found, one line each, then a summary line, on standard output.
// Writes, creates and locks nothing, draws no screen and runs no archiver.
// Gives the exit status: 0 when a run would succeed, 1 otherwise.
int CheckBoard();

}  // namespace zv
