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

// The last error among drained messages.
struct BurnFailure {
  std::string text;  // empty when none
  int os_errno = 0;  // the system's error behind it, 0 when none
};

// Empties libburn's message queue (libburn is told never to print) and
// returns the last error among the messages, so that a failure can be
// named.
BurnFailure DrainBurnMessages();

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2_LIBBURN_BURN_LIBRARY_H_
