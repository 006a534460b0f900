// The record, event codes and phases of every event a writer sends to its
// host's callback. The numbers are a contract with hosts: never renumber.
#ifndef ZARAZOD_QVWRITEREVENT_H_
#define ZARAZOD_QVWRITEREVENT_H_

#include <stddef.h>

#include <zarazod/wintypes.h>

namespace qvlib {

class CQVWriter;

// Sent by address with each event. The sender zeroes the whole record
// before it fills what the event uses, so unused fields read 0. The record,
// and any text nCurrent points to, live in the sender's frame: copy what
// you need before OnEvent returns.
//
// pWriter and nCurrent are pointer-sized because they may carry addresses
// (nCurrent holds the address of a wide message text for
// WRITER_EVENT_BUILD_ISO with WRITER_PHASE_ABORTED); in a 32-bit build the
// record is seven 32-bit fields.
struct WriterEventInfo {
  CQVWriter* pWriter;   // the sender, for the events that name it
  LONG nStatus;         // a WRITER_PHASE_... value
  LONG nReserved;       // always 0
  LONG_PTR nCurrent;    // progress so far, or a message text's address
  LONG nTotal;          // progress total, or the message's length
  LONG nRemainingTime;  // seconds left (write progress only)
  LONG nTotalTime;      // expected seconds in all (write progress only)
};

// A 32-bit build has exactly the seven 32-bit fields hosts are built
// against.
static_assert(sizeof(void*) != 4 || sizeof(WriterEventInfo) == 28,
              "WriterEventInfo layout");
static_assert(sizeof(void*) != 4 ||
                  (offsetof(WriterEventInfo, nStatus) == 4 &&
                   offsetof(WriterEventInfo, nReserved) == 8 &&
                   offsetof(WriterEventInfo, nCurrent) == 12 &&
                   offsetof(WriterEventInfo, nTotal) == 16 &&
                   offsetof(WriterEventInfo, nRemainingTime) == 20 &&
                   offsetof(WriterEventInfo, nTotalTime) == 24),
              "WriterEventInfo layout");

// Phases, carried in nStatus.
constexpr LONG WRITER_PHASE_BEGIN = 1;
constexpr LONG WRITER_PHASE_RUNNING = 2;     // progress, or still waiting
constexpr LONG WRITER_PHASE_FINALIZING = 3;  // the write is closing the disc
constexpr LONG WRITER_PHASE_DONE = 4;        // also after a failure
// Stopped by the user or an abort; from the image builder, stopped with a
// message (nCurrent: the text, nTotal: its length in characters).
constexpr LONG WRITER_PHASE_ABORTED = 5;
constexpr LONG WRITER_PHASE_FAILED = 6;

// Event codes, the first argument of CQVWriterCallBack::OnEvent. Numbers
// that are missing are not used.
constexpr int WRITER_EVENT_WAIT_MEDIA = 1;
constexpr int WRITER_EVENT_TRAY_OPENED = 6;
constexpr int WRITER_EVENT_IS_MEDIA_IN = 10;
constexpr int WRITER_EVENT_NO_MEDIA = 11;
constexpr int WRITER_EVENT_MEDIA_PRESENT = 12;
constexpr int WRITER_EVENT_NAME = 13;
constexpr int WRITER_EVENT_CAPABILITIES = 15;
constexpr int WRITER_EVENT_DRIVE_LETTER = 17;
constexpr int WRITER_EVENT_VERIFY_WAIT_DRIVE = 18;
constexpr int WRITER_EVENT_BUILD_ISO = 21;
constexpr int WRITER_EVENT_WRITE_PROGRESS = 23;
constexpr int WRITER_EVENT_BURN_ISO = 24;
constexpr int WRITER_EVENT_BURN_ON_THE_FLY = 25;
constexpr int WRITER_EVENT_VERIFY = 27;
constexpr int WRITER_EVENT_MEDIA_INFO = 31;
constexpr int WRITER_EVENT_GET_CALLBACK = 35;
constexpr int WRITER_EVENT_INSERT_MEDIA = 38;
// Sent by a burn before anything is built, one per source, with
// nStatus WRITER_PHASE_RUNNING and a message (nCurrent: the address of a
// wide text, nTotal: its length in characters), each also a log warning:
// a source that goes on the disc under another name, because the disc
// cannot hold its own ("C:\src\x;1" is written to the disc as "\x_11")...
constexpr int WRITER_EVENT_NAME_CHANGED = 41;
// ... a source left out of the disc: a FIFO, socket or device, a link to
// nothing, or a link back to a folder above it...
constexpr int WRITER_EVENT_LEFT_OUT = 42;
// ... and a source that cannot be read, which fails the burn before the
// disc is touched (nStatus WRITER_PHASE_FAILED).
constexpr int WRITER_EVENT_SOURCE_UNREADABLE = 43;
// ... or sources too large for the disc (a file of 4 GiB or more, more data
// than the medium has free), said in words with the sizes (nStatus
// WRITER_PHASE_FAILED); nothing is built or written.
constexpr int WRITER_EVENT_SOURCES_TOO_LARGE = 44;
// Sent by the verification just before the WRITER_EVENT_VERIFY of each file
// it checked (nStatus WRITER_PHASE_RUNNING) or found wrong
// (WRITER_PHASE_FAILED, where the VERIFY event that follows says what was
// wrong), with the file's path (nCurrent: the address of a wide text,
// nTotal: its length in characters): the source's, or the disc's copy when
// that is the one missing or unreadable. WRITER_EVENT_VERIFY itself keeps
// its counts, so hosts that ignore this event lose nothing.
constexpr int WRITER_EVENT_VERIFY_FILE = 45;
// Sent by QVEraseMedia (zarazod/qverasemedia.h): WRITER_PHASE_BEGIN, then
// WRITER_PHASE_RUNNING as the drive tells its progress (nCurrent: seconds
// so far, nTotal: seconds expected in all, 0 while not known), then
// WRITER_PHASE_DONE or WRITER_PHASE_FAILED.
constexpr int WRITER_EVENT_ERASE = 46;

}  // namespace qvlib

#endif  // ZARAZOD_QVWRITEREVENT_H_
