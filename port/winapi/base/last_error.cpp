/*
 * Keeps one Win32 error code per thread and translates errno values into such codes. A failing
 * POSIX call leaves errno, SetLastErrorFromErrno maps it and stores the result, and GetLastError
 * on the same thread reads it back.
 */
#include <errno.h>

#include <winapi/errors.h>

namespace {

// Each thread has its own last error, as on Windows; a new thread starts
// with 0.
thread_local DWORD t_last_error = ERROR_SUCCESS;

}  // namespace

extern "C" DWORD GetLastError(void) { return t_last_error; }

extern "C" void SetLastError(DWORD dwErrCode) { t_last_error = dwErrCode; }

namespace winapi {

DWORD Win32FromErrno(int error_number) {
  switch (error_number) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    // Win32 likewise answers an attempt to open a directory as a plain file with access denied.
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
      return ERROR_BUSY;
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case ENOSYS:
#if defined(ENOTSUP) && ENOTSUP != EOPNOTSUPP
    // Where both names have one value, as on Linux, a second label would be a duplicate case and
    // not compile.
    case ENOTSUP:
#endif
    case EOPNOTSUPP:
      return ERROR_NOT_SUPPORTED;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ESPIPE:
      return ERROR_SEEK;
    case ETIMEDOUT:
      return ERROR_TIMEOUT;
#if defined(ENOMEDIUM)
    case ENOMEDIUM:
      return ERROR_NOT_READY;
#endif
    // Unlisted values land here too, so a non-zero errno never turns into ERROR_SUCCESS.
    case EIO:
    default:
      return ERROR_GEN_FAILURE;
  }
}

// Call it right after the failure, before cleanup can overwrite errno; an errno of 0 stores
// ERROR_SUCCESS.
DWORD SetLastErrorFromErrno() {
  DWORD code = Win32FromErrno(errno);
  SetLastError(code);
  return code;
}

}  // namespace winapi
