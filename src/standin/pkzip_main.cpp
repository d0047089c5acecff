// pkzip: the stand-in archiver shipped with Zorvane.
#include <csignal>
#include <string>
#include <vector>

#include "host/env.h"
#include "standin/pkzip.h"

int main(int argc, char* argv[]) {
  zv::TheEnv().PrepareProcess();
  // zip's words reach standard output through this program, which never
  // dies of a closed pipe; zip itself writes only to it.
  std::signal(SIGPIPE, SIG_IGN);
  return zv::RunStandIn(std::vector<std::string>(argv + 1, argv + argc));
}
