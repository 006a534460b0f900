// libburn for the whole process: started once, its messages kept off the
// standard streams: failures for the failing call, the rest for the
// process's drive message sink (winapi/optical/drive_messages.h).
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

  // Adds one failure's words (and its errno, 0 for none) unless it is
  // there already: libburn repeats a failure for every block it could not
  // write.
  void Add(const std::string& words, int error);
};

// What a drained message of a libburn severity is: a failure (FATAL,
// ABORT, FAILURE, MISHAP, SORRY, and any name libburn may add above them)
// or a remark for the drive message sink (WARNING, HINT, NOTE; UPDATE and
// DEBUG, never queued, count as notes).
enum class BurnRemark { kFailure, kNote, kHint, kWarning };
BurnRemark BurnRemarkOf(const char* severity);

// Empties libburn's message queue (libburn is told never to print, and
// queues notes and above). Remarks go to the drive message sink as
// `drive`'s ("G:"; empty for none); failures are added to *failures, so
// that a failure can be named. The queue is the process's: a drain
// elsewhere meanwhile takes what it holds, and names the remarks as its
// own drive's.
void DrainBurnMessages(const std::wstring& drive, BurnFailure* failures);
// The same, returning this drain's failures.
BurnFailure DrainBurnMessages(const std::wstring& drive);

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2_LIBBURN_BURN_LIBRARY_H_
