// The POSIX host's threads: started with every signal blocked, so that the
// handlers, which end the run and leave the terminal usable, always run on
// the thread that installed them.
#include <signal.h>

#include <cerrno>
#include <system_error>

#include "host/posix.h"

namespace zv::posix {

std::thread StartQuietThread(void (*body)(void*), void* argument) {
  // A new thread takes the signal mask of the one that starts it.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  std::thread thread;
  try {
    thread = std::thread(body, argument);
  } catch (const std::system_error& error) {
    errno = error.code().value();  // none to be had: the caller does without
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return thread;
}

}  // namespace zv::posix
