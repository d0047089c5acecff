// Zorvane: the ALLFILES list maker for TriBBS bulletin board systems.
#include <csignal>
#include <new>
#include <stdexcept>

#include "app/run.h"
#include "errors/fatal.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/run_error.h"

int main() {
  // A closed pipe on standard output never ends the run.
  std::signal(SIGPIPE, SIG_IGN);
  zv::StartConsole();
  // A slow file list never leaves the screen behind.
  zv::SetBeforeBlockRead(zv::ShowPendingChanges);
  try {
    zv::RunZorvane();
  } catch (const zv::RunError& error) {
    zv::TakeRunError(error);
  } catch (const std::bad_alloc&) {
    zv::TakeRunError({zv::kOutOfMemory, zv::ErrorMessage(zv::kOutOfMemory)});
  } catch (const std::length_error&) {
    zv::TakeRunError({14, zv::ErrorMessage(14)});
  }
}
