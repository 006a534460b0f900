// Thread and process identifiers: the kernel's thread id and process id,
// so they match what ps and /proc show. Not cached, so a forked child
// answers its own.
#include <unistd.h>

#include <windows.h>

extern "C" {

DWORD GetCurrentThreadId(void) { return static_cast<DWORD>(gettid()); }

DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

}  // extern "C"
