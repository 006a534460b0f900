/*
 * Counts Ctrl-C, Ctrl-Break and console close events on a semaphore, so that a request arriving
 * between two waits is kept for the next one.
 */
#if defined(_WIN32)

#include "cancel_requests.h"

#include <windows.h>

namespace zarazod {
namespace {

// Counted by the console's handler thread, taken by the watch.
HANDLE g_requests = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  ReleaseSemaphore(g_requests, 1, nullptr);
  return TRUE;
}

}  // namespace

void PrepareCancelRequests() {
  g_requests = CreateSemaphoreW(nullptr, 0, 1 << 30, nullptr);
  if (g_requests != nullptr) SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool WaitForCancelRequest() {
  if (g_requests == nullptr) {
    // Without a semaphore the wait still takes its time, which keeps the caller's loop from
    // spinning.
    Sleep(100);
    return false;
  }
  return WaitForSingleObject(g_requests, 100) == WAIT_OBJECT_0;
}

}  // namespace zarazod

#endif  // _WIN32
