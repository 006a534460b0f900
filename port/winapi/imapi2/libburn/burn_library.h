// libburn for the whole process: started once, its messages kept off the
// standard streams.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2_LIBBURN_BURN_LIBRARY_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2_LIBBURN_BURN_LIBRARY_H_

#include <mutex>
#include <string>

namespace winapi {
namespace optical {

// Starts libburn the first time (burn_initialize); false when it cannot be
// started, now or at the first attempt.
bool StartBurnLibrary();

// Held around libburn's drive list calls (grabbing and releasing), which
// work on one list for the whole process: two devices may be asked from
// two threads at once.
std::mutex& BurnDriveListLock();

// The failures among drained messages.
struct BurnFailure {
  // Their texts in order, each once, joined by "; ", each with the text of
  // the system's error it names (" : No space left on device"); empty when
  // there were none.
  std::string text;
  int os_errno = 0;  // the last system error among them, 0 when none
};

// Empties libburn's message queue (libburn is told never to print, and
// queues only failures) and returns the failures, so that a failure can be
// named. The queue is the process's: a drain elsewhere meanwhile takes
// what it holds.
BurnFailure DrainBurnMessages();

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2_LIBBURN_BURN_LIBRARY_H_
