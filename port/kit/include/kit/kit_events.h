// The mastering kit's event receiver and abort event, one of each per
// thread.
//
// A build runs in the thread that calls CDFSBuildImageFile; it reports what
// it does to the receiver that thread registered, and stops when the abort
// event that thread registered is signalled (from any thread). So builds in
// several threads at once are independent: each thread registers before its
// build and clears after it. The receiver is called in the building thread.
#ifndef ZARAZOD_PORT_KIT_KIT_EVENTS_H_
#define ZARAZOD_PORT_KIT_KIT_EVENTS_H_

#include <windows.h>

// Event codes.
constexpr LONG KIT_EVENT_IMAGE_START = 0x20;  // arg 0: sectors in the image
constexpr LONG KIT_EVENT_SECTORS_WRITTEN = 0x21;  // arg 0: sectors in block
constexpr LONG KIT_EVENT_IMAGE_END = 0x22;    // arg 0: sectors written
// Asked before an existing target is replaced when the build was not told to
// overwrite: a non-zero answer replaces it, 0 refuses (KIT_E_TARGET_EXISTS).
constexpr LONG KIT_EVENT_OVERWRITE_QUERY = 0x23;

constexpr int kKitEventArgs = 8;

struct KIT_EVENT {
  LONG code;
  LONG argCount;
  DWORD args[kKitEventArgs];
};

// The receiver's answer matters only to KIT_EVENT_OVERWRITE_QUERY.
typedef LONG (*KIT_EVENT_RECEIVER)(void* context, const KIT_EVENT* event);

// Replaces the calling thread's receiver (null: events go nowhere).
void KitSetEventReceiver(KIT_EVENT_RECEIVER receiver, void* context);
// Replaces the calling thread's abort event (null: its builds cannot be
// aborted). The kit does not own the handle; it tests it without waiting
// after every block.
void KitSetAbortEvent(HANDLE abortEvent);

namespace kit {

// Calls the calling thread's receiver with `code` and up to eight arguments;
// 1 when no receiver is registered.
LONG RaiseEvent(LONG code, int argCount, const DWORD* args);
// True when the calling thread's abort event is signalled.
bool AbortRequested();

}  // namespace kit

#endif  // ZARAZOD_PORT_KIT_KIT_EVENTS_H_
