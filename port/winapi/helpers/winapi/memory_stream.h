// IStream over memory that grows as it is written.
#ifndef ZARAZOD_PORT_WINAPI_MEMORY_STREAM_H_
#define ZARAZOD_PORT_WINAPI_MEMORY_STREAM_H_

#include <stddef.h>

#include <objidl.h>

namespace winapi {

// A new stream holding a copy of `size` bytes at `data` (none when size is
// 0), positioned at the start. Read past the end gives fewer bytes and
// S_OK; a write past the end grows the stream (the gap reads as zeros);
// Seek before the start gives STG_E_INVALIDFUNCTION. Clone shares the
// bytes and starts at the clone's position. Commit and Revert succeed and
// change nothing (the stream is always direct); region locks are not
// supported (STG_E_INVALIDFUNCTION), as with Windows' memory streams. Safe
// from any thread; the stream is one object, whose position all threads
// share. Stat names no file (pwcsName NULL).
HRESULT CreateMemoryStream(const void* data, size_t size, IStream** ppstm);

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_MEMORY_STREAM_H_
