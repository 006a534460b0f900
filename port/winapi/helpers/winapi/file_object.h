// What stands behind a file HANDLE: one open file, directory or device of a
// volume (winapi/drives.h).
//
// CreateFileW wraps the FileObject that a volume opens in a handle together
// with the access the caller was granted, and checks that access itself
// before it calls the object: a FileObject never sees a Write through a
// handle that may not write, nor a Read through one that may not read. The
// object lives until its handle is closed and no call still uses it, so its
// destructor is where the file is let go.
//
// Every operation returns ERROR_SUCCESS or a Win32 error code and leaves the
// thread's last error alone; the API functions set it. Calls through one
// handle may come from several threads at once: an implementation serialises
// what needs it (the file position above all).
#ifndef ZARAZOD_PORT_WINAPI_FILE_OBJECT_H_
#define ZARAZOD_PORT_WINAPI_FILE_OBJECT_H_

#include <windows.h>

#include <mutex>

namespace winapi {

// What a volume tells of one of its entries; GetFileInformationByHandle,
// GetFileAttributesW and FindFirstFileW show it.
struct EntryInfo {
  DWORD attributes = 0;
  FILETIME creation_time = {0, 0};
  FILETIME last_access_time = {0, 0};
  FILETIME last_write_time = {0, 0};
  ULONGLONG size = 0;
  DWORD volume_serial = 0;
  ULONGLONG file_index = 0;
  DWORD link_count = 1;
};

class FileObject {
 public:
  FileObject() = default;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;
  virtual ~FileObject() = default;

  // Reads up to `size` bytes at the position and moves it past them. Fewer
  // bytes, none at the end of the file, are a success. Directories give
  // ERROR_INVALID_FUNCTION.
  virtual DWORD Read(void* buffer, DWORD size, DWORD* read) = 0;
  // Writes at the position (at the end for an append-only handle) and moves
  // it past the bytes. Default: ERROR_ACCESS_DENIED.
  virtual DWORD Write(const void* buffer, DWORD size, DWORD* written);
  // Moves the position as SetFilePointerEx does (ComputeSeek below) and
  // stores the new one.
  virtual DWORD Seek(LONGLONG distance, DWORD method, ULONGLONG* position) = 0;
  virtual DWORD GetInformation(EntryInfo* info) = 0;
  // The size; default: GetInformation's.
  virtual DWORD GetSize(ULONGLONG* size);
  // Makes the position the end of the file. Default: ERROR_ACCESS_DENIED.
  virtual DWORD SetEnd();
  // Default: nothing is buffered, ERROR_SUCCESS.
  virtual DWORD Flush();
  // Null times stay as they are. Default: ERROR_ACCESS_DENIED.
  virtual DWORD SetTimes(const FILETIME* creation, const FILETIME* last_access,
                         const FILETIME* last_write);
  // DeviceIoControl on the object; `returned` gets the bytes stored in
  // `out`. Control codes differ in the access they need, so a device object
  // checks them against the access it was opened with (OpenRequest) itself.
  // Default: ERROR_INVALID_FUNCTION.
  virtual DWORD DeviceControl(DWORD code, const void* in, DWORD in_size,
                              void* out, DWORD out_size, DWORD* returned);
  // The POSIX descriptor that holds the file's bytes, for copies the kernel
  // can make on its own (winapi/native_file.h); it stays the object's.
  // Default: -1, the bytes are not in a POSIX file.
  virtual int NativeDescriptor() { return -1; }
};

// The new position of a seek from `current` in a file of `size` bytes:
// FILE_BEGIN, FILE_CURRENT or FILE_END plus `distance`. ERROR_NEGATIVE_SEEK
// when it would lie before the start, ERROR_INVALID_PARAMETER for another
// method. Positions past the end are allowed, as on Windows.
DWORD ComputeSeek(ULONGLONG current, ULONGLONG size, LONGLONG distance,
                  DWORD method, ULONGLONG* result);

// The usual shape of a file on a medium: its information is fixed when it is
// opened and its bytes are read at an offset. Derived classes supply ReadAt;
// the position, Read and Seek are done here.
class RandomAccessFile : public FileObject {
 public:
  explicit RandomAccessFile(const EntryInfo& info) : info_(info) {}

  // Reads up to `size` bytes at `offset` (0 bytes at or past the end).
  // Called under this object's lock: one call at a time.
  virtual DWORD ReadAt(ULONGLONG offset, void* buffer, DWORD size,
                       DWORD* read) = 0;

  DWORD Read(void* buffer, DWORD size, DWORD* read) override;
  DWORD Seek(LONGLONG distance, DWORD method, ULONGLONG* position) override;
  DWORD GetInformation(EntryInfo* info) override;

 private:
  const EntryInfo info_;
  std::mutex lock_;
  ULONGLONG position_ = 0;
};

// An entry opened for its information only: a directory, or a file opened
// by a volume that has nothing else to give. Reads give
// ERROR_INVALID_FUNCTION; the position moves but means nothing.
class InformationOnlyFile final : public RandomAccessFile {
 public:
  explicit InformationOnlyFile(const EntryInfo& info)
      : RandomAccessFile(info) {}

  DWORD ReadAt(ULONGLONG offset, void* buffer, DWORD size,
               DWORD* read) override;
};

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_FILE_OBJECT_H_
