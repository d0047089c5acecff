// Zorvane: the ALLFILES list maker for TriBBS bulletin board systems.
#include <csignal>
#include <new>
#include <stdexcept>

#include "app/command_line.h"
#include "app/run.h"
#include "base/run_error.h"
#include "console/console.h"
#include "errors/fatal.h"
#include "files/line_reader.h"
#include "host/env.h"

int main(int argc, char* argv[]) {
  zv::TheEnv().PrepareProcess();
  if (auto status = zv::RunCommandLineOption(argc, argv)) return *status;
  // A closed pipe on standard output never ends the run.
  std::signal(SIGPIPE, SIG_IGN);
  zv::StartConsole();
  // A slow file list never leaves the screen behind.
  zv::SetBeforeBlockRead(zv::ShowPendingChanges);
  try {
    zv::RunZorvane(zv::PagePathOption(argc, argv));
  } catch (const zv::RunError& error) {
    zv::TakeRunError(error);
  } catch (const std::bad_alloc&) {
    zv::TakeRunError(zv::MakeRunError(zv::kOutOfMemory));
  } catch (const std::length_error&) {
    zv::TakeRunError(zv::MakeRunError(zv::kOutOfStringSpace));
  }
}
