// CreateFileW and the functions on file handles: the handle's access is
// checked here, the work is the FileObject's.
#include <windows.h>

#include <winapi/errors.h>
#include <winapi/handle_table.h>

#include "file_handle.h"
#include "target.h"

using winapi::EntryInfo;
using winapi::FailWith;
using winapi::fs::FileHandle;
using winapi::fs::FileRef;
using winapi::fs::LookupFile;

namespace {

// WriteFile and FlushFileBuffers pass both bits to Allows; SetEndOfFile asks for FILE_WRITE_DATA
// alone.
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA;

// Ends a BOOL function with the outcome of a FileObject call. As in Win32,
// success leaves the last error as it was.
BOOL Finish(DWORD error) {
  if (error == ERROR_SUCCESS) return TRUE;
  SetLastError(error);
  return FALSE;
}

// Cuts a 64-bit value into the two halves Win32 structures use: 0x123456789 becomes high 0x1 and
// low 0x23456789. It serves file indexes as well as sizes.
void SplitSize(ULONGLONG value, DWORD* high, DWORD* low) {
  *high = static_cast<DWORD>(value >> 32);
  *low = static_cast<DWORD>(value);
}

}  // namespace

// Checks the arguments, resolves the name, opens the object through its volume and wraps it in a
// handle that remembers the rights granted. Failure is INVALID_HANDLE_VALUE, not NULL, so callers
// must compare against that.
extern "C" HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess,
                              DWORD dwShareMode,
                              LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/,
                              DWORD dwCreationDisposition,
                              DWORD dwFlagsAndAttributes,
                              HANDLE /*hTemplateFile*/) {
  // The dispositions run without a gap from CREATE_NEW (1) to TRUNCATE_EXISTING (5), so two
  // comparisons refuse 0 and 6. Overlapped handles are refused because the calls here finish
  // before they return; ReadFile, WriteFile and DeviceIoControl reject an OVERLAPPED pointer for
  // the same reason.
  if (dwCreationDisposition < CREATE_NEW ||
      dwCreationDisposition > TRUNCATE_EXISTING ||
      (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  winapi::fs::Target target;
  DWORD error = winapi::fs::FindTarget(lpFileName, &target);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  winapi::OpenRequest request;
  // The mapped rights, not the caller's raw mask, go both to the volume and into the handle, where
  // Allows tests them later. They must therefore be in terms of specific rights such as
  // FILE_READ_DATA.
  request.access = winapi::fs::MapAccess(dwDesiredAccess);
  // Closing such a handle deletes the file, so the right to delete is requested even when the
  // caller did not name it.
  if (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) request.access |= DELETE;
  request.share = dwShareMode;
  request.disposition = dwCreationDisposition;
  request.flags_and_attributes = dwFlagsAndAttributes;

  winapi::OpenResult result;
  // The device form has no components to open. OpenDevice receives only the file pointer, so
  // result.existed keeps its initial value on this path.
  if (target.path.device) {
    error = target.volume->OpenDevice(request, &result.file);
  } else {
    error = target.volume->Open(target.path.components, request, &result);
  }
  // The other functions use the handle's object without a null test, so a success that brought no
  // object must not become a handle.
  if (error == ERROR_SUCCESS && !result.file) error = ERROR_GEN_FAILURE;
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  // Ownership of the object moves into the handle. Of `result`, only `existed` may be used after
  // this.
  HANDLE handle = winapi::InsertHandle(
      std::make_shared<FileHandle>(std::move(result.file), request.access));
  // Opening an existing file this way is still a success; ERROR_ALREADY_EXISTS is just how the
  // caller learns of it. The last error is written in both cases, or a stale code from an earlier
  // call could be mistaken for that answer.
  bool reports_existing = result.existed &&
                          (dwCreationDisposition == CREATE_ALWAYS ||
                           dwCreationDisposition == OPEN_ALWAYS);
  SetLastError(reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

extern "C" BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer,
                         DWORD nNumberOfBytesToRead,
                         LPDWORD lpNumberOfBytesRead,
                         LPOVERLAPPED lpOverlapped) {
  // Cleared before any check, so the early returns below report 0 bytes and not the caller's old
  // value.
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  if (lpOverlapped) return FailWith(ERROR_INVALID_PARAMETER);
  FileRef file = LookupFile(hFile);
  if (!file) return FALSE;
  if (!file->Allows(FILE_READ_DATA)) return FailWith(ERROR_ACCESS_DENIED);
  // A null buffer is accepted for a request of 0 bytes, which still reaches the object.
  if (!lpBuffer && nNumberOfBytesToRead > 0) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  DWORD read = 0;
  DWORD error = file->file().Read(lpBuffer, nNumberOfBytesToRead, &read);
  // Stored whatever the outcome, so bytes moved before an error are still reported.
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = read;
  return Finish(error);
}

extern "C" BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer,
                          DWORD nNumberOfBytesToWrite,
                          LPDWORD lpNumberOfBytesWritten,
                          LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  if (lpOverlapped) return FailWith(ERROR_INVALID_PARAMETER);
  FileRef file = LookupFile(hFile);
  if (!file) return FALSE;
  // Rights are checked before the buffer, so a read-only handle with a null buffer gives
  // ERROR_ACCESS_DENIED.
  if (!file->Allows(kWriteRights)) return FailWith(ERROR_ACCESS_DENIED);
  if (!lpBuffer && nNumberOfBytesToWrite > 0) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  DWORD written = 0;
  DWORD error = file->file().Write(lpBuffer, nNumberOfBytesToWrite, &written);
  // As in ReadFile, the count is passed on even when the write failed part of the way.
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = written;
  return Finish(error);
}

// Moving the pointer asks for no particular right. On failure *lpNewFilePointer is left as it was,
// and a null pointer just means the caller does not want the new position.
extern "C" BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                                 PLARGE_INTEGER lpNewFilePointer,
                                 DWORD dwMoveMethod) {
  FileRef file = LookupFile(hFile);
  if (!file) return FALSE;
  ULONGLONG position = 0;
  DWORD error =
      file->file().Seek(liDistanceToMove.QuadPart, dwMoveMethod, &position);
  if (error == ERROR_SUCCESS && lpNewFilePointer) {
    lpNewFilePointer->QuadPart = static_cast<LONGLONG>(position);
  }
  return Finish(error);
}

// Without a high part the distance is a signed 32-bit value and the result
// must fit 32 bits; with one both are 64-bit. Success sets ERROR_SUCCESS so
// that a position of 0xFFFFFFFF can be told from a failure.
extern "C" DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove,
                                PLONG lpDistanceToMoveHigh,
                                DWORD dwMoveMethod) {
  FileRef file = LookupFile(hFile);
  if (!file) return INVALID_SET_FILE_POINTER;
  // Widening keeps the sign, so without a high part -1 stays a move of one byte backwards.
  LONGLONG distance = lDistanceToMove;
  if (lpDistanceToMoveHigh) {
    // The low half is made unsigned before it is joined. With high 1 and low -1 the distance is
    // 0x1FFFFFFFF; a sign-extended low half would set all upper bits and wipe out the high part.
    distance = static_cast<LONGLONG>(
        (static_cast<ULONGLONG>(static_cast<DWORD>(*lpDistanceToMoveHigh))
         << 32) |
        static_cast<DWORD>(lDistanceToMove));
  } else {
    // Check the result before moving: a position beyond 32 bits is refused.
    ULONGLONG current = 0;
    // A move of 0 from the current position reads the pointer without changing it.
    DWORD error = file->file().Seek(0, FILE_CURRENT, &current);
    ULONGLONG size = 0;
    // The size matters only when seeking from the end; for other methods it stays 0.
    if (error == ERROR_SUCCESS && dwMoveMethod == FILE_END) {
      error = file->file().GetSize(&size);
    }
    ULONGLONG target = 0;
    if (error == ERROR_SUCCESS) {
      error = winapi::ComputeSeek(current, size, distance, dwMoveMethod,
                                  &target);
    }
    // INVALID_SET_FILE_POINTER is 0xFFFFFFFF and is itself refused here, so the highest position
    // reachable is 0xFFFFFFFE. From 0xFFFFFFF0 a distance of 0xE is accepted, while 0x10 leads to
    // 0x100000000 and is refused with the pointer unmoved.
    if (error == ERROR_SUCCESS && target >= INVALID_SET_FILE_POINTER) {
      error = ERROR_INVALID_PARAMETER;
    }
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      return INVALID_SET_FILE_POINTER;
    }
  }
  ULONGLONG position = 0;
  DWORD error = file->file().Seek(distance, dwMoveMethod, &position);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_SET_FILE_POINTER;
  }
  if (lpDistanceToMoveHigh) {
    *lpDistanceToMoveHigh = static_cast<LONG>(position >> 32);
  }
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(position);
}

// Takes no size: the file ends at the current pointer, so callers seek to the wanted length first.
// It can extend a file as well as cut it.
extern "C" BOOL SetEndOfFile(HANDLE hFile) {
  FileRef file = LookupFile(hFile);
  if (!file) return FALSE;
  if (!file->Allows(FILE_WRITE_DATA)) return FailWith(ERROR_ACCESS_DENIED);
  return Finish(file->file().SetEnd());
}

// Flushing needs a handle opened for writing; one opened only for reading gets
// ERROR_ACCESS_DENIED.
extern "C" BOOL FlushFileBuffers(HANDLE hFile) {
  FileRef file = LookupFile(hFile);
  if (!file) return FALSE;
  if (!file->Allows(kWriteRights)) return FailWith(ERROR_ACCESS_DENIED);
  return Finish(file->file().Flush());
}

extern "C" BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  // Tested before the handle, so a null result pointer is reported even when the handle is bad
  // too.
  if (!lpFileSize) return FailWith(ERROR_INVALID_PARAMETER);
  FileRef file = LookupFile(hFile);
  if (!file) return FALSE;
  ULONGLONG size = 0;
  DWORD error = file->file().GetSize(&size);
  // The caller's variable is written only on success.
  if (error == ERROR_SUCCESS) lpFileSize->QuadPart = static_cast<LONGLONG>(size);
  return Finish(error);
}

// Success sets ERROR_SUCCESS: a low part of 0xFFFFFFFF is then no failure.
extern "C" DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  FileRef file = LookupFile(hFile);
  if (!file) return INVALID_FILE_SIZE;
  ULONGLONG size = 0;
  DWORD error = file->file().GetSize(&size);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_FILE_SIZE;
  }
  DWORD high = 0;
  DWORD low = 0;
  SplitSize(size, &high, &low);
  // A caller that passes no pointer loses the upper half: a file of 5 GiB (0x140000000) then
  // reports 0x40000000.
  if (lpFileSizeHigh) *lpFileSizeHigh = high;
  SetLastError(ERROR_SUCCESS);
  return low;
}

extern "C" BOOL GetFileInformationByHandle(
    HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
  if (!lpFileInformation) return FailWith(ERROR_INVALID_PARAMETER);
  FileRef file = LookupFile(hFile);
  if (!file) return FALSE;
  // Everything is gathered here first, so a failure leaves the caller's structure untouched and
  // the fields come from a single query.
  EntryInfo info;
  DWORD error = file->file().GetInformation(&info);
  if (error != ERROR_SUCCESS) return FailWith(error);
  BY_HANDLE_FILE_INFORMATION& out = *lpFileInformation;
  out.dwFileAttributes = info.attributes;
  out.ftCreationTime = info.creation_time;
  out.ftLastAccessTime = info.last_access_time;
  out.ftLastWriteTime = info.last_write_time;
  out.dwVolumeSerialNumber = info.volume_serial;
  SplitSize(info.size, &out.nFileSizeHigh, &out.nFileSizeLow);
  out.nNumberOfLinks = info.link_count;
  // Together with the volume's serial number, the index tells whether two handles refer to the
  // same file.
  SplitSize(info.file_index, &out.nFileIndexHigh, &out.nFileIndexLow);
  return Finish(ERROR_SUCCESS);
}

// Asks for no particular right on the handle. Any of the three pointers may be null, and those
// that are not get times from one query.
extern "C" BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime,
                            LPFILETIME lpLastAccessTime,
                            LPFILETIME lpLastWriteTime) {
  FileRef file = LookupFile(hFile);
  if (!file) return FALSE;
  EntryInfo info;
  DWORD error = file->file().GetInformation(&info);
  if (error != ERROR_SUCCESS) return FailWith(error);
  if (lpCreationTime) *lpCreationTime = info.creation_time;
  if (lpLastAccessTime) *lpLastAccessTime = info.last_access_time;
  if (lpLastWriteTime) *lpLastWriteTime = info.last_write_time;
  return Finish(ERROR_SUCCESS);
}

extern "C" BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime,
                            const FILETIME* lpLastAccessTime,
                            const FILETIME* lpLastWriteTime) {
  FileRef file = LookupFile(hFile);
  if (!file) return FALSE;
  if (!file->Allows(FILE_WRITE_ATTRIBUTES)) {
    return FailWith(ERROR_ACCESS_DENIED);
  }
  // Null pointers are passed on as they are; in Win32 a null time means that this one is not to be
  // changed.
  return Finish(file->file().SetTimes(lpCreationTime, lpLastAccessTime,
                                      lpLastWriteTime));
}

// Makes no rights check of its own and hands the code and both buffers to the object unexamined,
// so each object has to validate sizes and pointers for the codes it supports.
extern "C" BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode,
                                LPVOID lpInBuffer, DWORD nInBufferSize,
                                LPVOID lpOutBuffer, DWORD nOutBufferSize,
                                LPDWORD lpBytesReturned,
                                LPOVERLAPPED lpOverlapped) {
  if (lpBytesReturned) *lpBytesReturned = 0;
  if (lpOverlapped) return FailWith(ERROR_INVALID_PARAMETER);
  FileRef file = LookupFile(hDevice);
  if (!file) return FALSE;
  DWORD returned = 0;
  DWORD error = file->file().DeviceControl(dwIoControlCode, lpInBuffer,
                                           nInBufferSize, lpOutBuffer,
                                           nOutBufferSize, &returned);
  // Also stored on failure, since a control call may fill part of the output and still return an
  // error such as ERROR_MORE_DATA.
  if (lpBytesReturned) *lpBytesReturned = returned;
  return Finish(error);
}
