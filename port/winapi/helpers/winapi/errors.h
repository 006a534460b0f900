// errno to Win32 error codes, translated once at the seam to the system.
#ifndef ZARAZOD_PORT_WINAPI_ERRORS_H_
#define ZARAZOD_PORT_WINAPI_ERRORS_H_

#include <windows.h>

namespace winapi {

// 0 -> ERROR_SUCCESS, ENOENT -> ERROR_FILE_NOT_FOUND, ENOTDIR ->
// ERROR_PATH_NOT_FOUND, EACCES/EPERM/EISDIR -> ERROR_ACCESS_DENIED, EEXIST
// -> ERROR_FILE_EXISTS, ENOSPC/EDQUOT/EFBIG -> ERROR_DISK_FULL, EROFS ->
// ERROR_WRITE_PROTECT, EBADF -> ERROR_INVALID_HANDLE, ENOMEM ->
// ERROR_NOT_ENOUGH_MEMORY, EINVAL -> ERROR_INVALID_PARAMETER, ENAMETOOLONG
// -> ERROR_FILENAME_EXCED_RANGE, EMFILE/ENFILE -> ERROR_TOO_MANY_OPEN_FILES,
// ENOTEMPTY -> ERROR_DIR_NOT_EMPTY, EIO -> ERROR_GEN_FAILURE, EBUSY ->
// ERROR_BUSY, ETXTBSY -> ERROR_SHARING_VIOLATION, ENOSYS/ENOTSUP/EOPNOTSUPP
// -> ERROR_NOT_SUPPORTED, EPIPE -> ERROR_BROKEN_PIPE, ESPIPE -> ERROR_SEEK,
// ETIMEDOUT -> ERROR_TIMEOUT, ENOMEDIUM -> ERROR_NOT_READY, others
// ERROR_GEN_FAILURE.
DWORD Win32FromErrno(int error_number);

// Sets the thread's last error from errno and returns it.
DWORD SetLastErrorFromErrno();

// Sets the last error to `code` and returns FALSE: the common tail of a
// failing BOOL function.
inline BOOL FailWith(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_ERRORS_H_
