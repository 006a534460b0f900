// How the cancel watch hears Ctrl-C, one implementation per system
// (cancel_requests_posix.cpp: SIGINT and SIGTERM taken by sigtimedwait;
// cancel_requests_windows.cpp: the console's control handler).
#ifndef ZARAZOD_TOOLS_ZARAZOD_CANCEL_REQUESTS_H_
#define ZARAZOD_TOOLS_ZARAZOD_CANCEL_REQUESTS_H_

namespace zarazod {

// Made ready before any thread of the process exists.
void PrepareCancelRequests();

// Waits up to a tenth of a second; true when a request came.
bool WaitForCancelRequest();

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_CANCEL_REQUESTS_H_
