// Probing memory without risking a crash, for the Win32 habit of checking
// a caller's buffer before using it.
#ifndef ZARAZOD_PORT_WINAPI_MEMORY_H_
#define ZARAZOD_PORT_WINAPI_MEMORY_H_

#include <stddef.h>

namespace winapi {

// Whether every byte of [address, address + size) may be read. Null is
// never readable; a size of 0 always is (for a non-null address). The
// answer describes the moment of the call only.
bool IsReadableMemory(const void* address, size_t size);

// Whether every byte may be written. One byte of each page is read and
// written back unchanged by the kernel; a thread that writes that very
// byte at the same moment may lose its write, so probe memory that no
// other thread is changing.
bool IsWritableMemory(void* address, size_t size);

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_MEMORY_H_
