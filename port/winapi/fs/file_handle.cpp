#include "file_handle.h"

namespace winapi {
namespace fs {

std::shared_ptr<FileHandle> LookupFile(HANDLE handle) {
  std::shared_ptr<FileHandle> file = LookupHandle<FileHandle>(handle);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

DWORD MapAccess(DWORD desired) {
  DWORD access = desired & ~static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE |
                                               GENERIC_EXECUTE | GENERIC_ALL);
  if (desired & (GENERIC_READ | GENERIC_ALL)) {
    access |= FILE_READ_DATA | FILE_READ_ATTRIBUTES;
  }
  if (desired & (GENERIC_WRITE | GENERIC_ALL)) {
    access |= FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES;
  }
  if (desired & GENERIC_EXECUTE) access |= FILE_READ_ATTRIBUTES;
  if (desired & GENERIC_ALL) access |= DELETE;
  return access;
}

}  // namespace fs
}  // namespace winapi
