#if !defined(_WIN32)

#include "cancel_requests.h"

#include <signal.h>
#include <time.h>

namespace zarazod {
namespace {

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

// Blocked in the calling thread, so every later thread inherits the mask.
void PrepareCancelRequests() {
  sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool WaitForCancelRequest() {
  sigset_t set = WatchedSignals();
  timespec tenth = {0, 100 * 1000 * 1000};
  siginfo_t info;
  return sigtimedwait(&set, &info, &tenth) > 0;
}

}  // namespace zarazod

#endif  // !_WIN32
