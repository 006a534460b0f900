// The POSIX descriptor behind a file of the port, for the few places where
// the kernel moves a file's bytes faster than a copy through this process
// can (copy_file_range). Port-private: nothing above port/ sees descriptors.
#ifndef ZARAZOD_PORT_WINAPI_NATIVE_FILE_H_
#define ZARAZOD_PORT_WINAPI_NATIVE_FILE_H_

#include <windows.h>
#include <objbase.h>

namespace winapi {

// The descriptor of the file behind `handle` when the handle may read it and
// its bytes are in a POSIX file (drive C:); -1 otherwise (no such handle, no
// read access, a directory, a file of an optical medium). The descriptor
// stays the handle's: valid until CloseHandle, never to be closed by the
// caller. Reading it at an offset (pread, copy_file_range) leaves the
// handle's file position alone. Does not set the last error.
int NativeReadDescriptor(HANDLE handle);

// A stream of ours over such a file answers QueryInterface for this
// interface, so that a consumer can recognise it without guessing from its
// type and copy its bytes inside the kernel.
DEFINE_GUID(IID_INativeFileStream, 0xd7294420, 0xb0e4, 0x464b, 0xab, 0x9f,
            0xe8, 0xa4, 0xe3, 0x92, 0xb5, 0x04);

struct INativeFileStream : public IUnknown {
  // NativeReadDescriptor of the stream's file, -1 when the stream was not
  // opened for reading. Valid while the stream lives. The stream's position
  // is not involved: a consumer that takes bytes this way moves it with Seek
  // itself, so that Read goes on where the copy stopped.
  virtual int STDMETHODCALLTYPE NativeReadDescriptor() = 0;
};

// A stream of ours whose bytes lie in part in such files (an image laid out
// lazily over its sources) answers for this one.
DEFINE_GUID(IID_INativeExtentStream, 0x5b0f3c61, 0x2a7e, 0x4d19, 0x9c, 0x3e,
            0x71, 0x0d, 0xa2, 0x58, 0x64, 0xc7);

struct INativeExtentStream : public IUnknown {
  // When the stream's bytes from `offset` are one file's: its descriptor,
  // the file's offset in *file_offset and *length cut down to the bytes of
  // that file from there. -1 for bytes that are no file's (or of a file
  // without a descriptor); they are to be read. The descriptor is valid
  // until the next call; the stream's position is not involved.
  virtual int STDMETHODCALLTYPE NativeExtent(ULONGLONG offset, ULONGLONG* length,
                                             ULONGLONG* file_offset) = 0;
};

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_NATIVE_FILE_H_
