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

// The file behind `handle`; null with ERROR_INVALID_HANDLE set when it is
// none.
std::shared_ptr<FileHandle> LookupFile(HANDLE handle);

// Generic rights mapped to the specific rights of files.
DWORD MapAccess(DWORD desired_access);

}  // namespace fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_FS_FILE_HANDLE_H_
