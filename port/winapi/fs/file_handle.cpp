#include "file_handle.h"

#include <typeinfo>

namespace winapi {
namespace fs {

FileRef LookupFile(HANDLE handle) {
  std::shared_ptr<KernelObject> object = LookupHandleObject(handle);
  // FileHandle is final, so comparing the exact type answers what a
  // dynamic cast would, without walking the class hierarchy.
  if (!object || typeid(*object) != typeid(FileHandle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FileRef();
  }
  FileHandle* file = static_cast<FileHandle*>(object.get());
  return FileRef(std::move(object), file);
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
