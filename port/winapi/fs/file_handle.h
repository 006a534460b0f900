// The kernel object behind a file HANDLE: a volume's FileObject and the
// access the handle was granted.
#ifndef ZARAZOD_PORT_WINAPI_FS_FILE_HANDLE_H_
#define ZARAZOD_PORT_WINAPI_FS_FILE_HANDLE_H_

#include <memory>

#include <winapi/file_object.h>
#include <winapi/handle_table.h>

namespace winapi {
namespace fs {

class FileHandle final : public KernelObject {
 public:
  FileHandle(std::shared_ptr<FileObject> file, DWORD access)
      : file_(std::move(file)), access_(access) {}

  FileObject& file() const { return *file_; }
  // Specific rights (MapAccess).
  DWORD access() const { return access_; }
  bool Allows(DWORD rights) const { return (access_ & rights) != 0; }

 private:
  const std::shared_ptr<FileObject> file_;
  const DWORD access_;
};

// A file handle's object, held for the length of one call. It keeps the
// object alive through the very reference the handle table gave out, so a
// lookup costs one reference count and not a second one for the cast:
// ReadFile and WriteFile look their handle up every time.
class FileRef {
 public:
  FileRef() = default;
  FileRef(std::shared_ptr<KernelObject> object, FileHandle* file)
      : object_(std::move(object)), file_(file) {}

  explicit operator bool() const { return file_ != nullptr; }
  FileHandle* operator->() const { return file_; }
  FileHandle& operator*() const { return *file_; }

 private:
  std::shared_ptr<KernelObject> object_;
  FileHandle* file_ = nullptr;
};

// The file behind `handle`; empty with ERROR_INVALID_HANDLE set when it is
// none.
FileRef LookupFile(HANDLE handle);

// Generic rights mapped to the specific rights of files.
DWORD MapAccess(DWORD desired_access);

}  // namespace fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_FS_FILE_HANDLE_H_
