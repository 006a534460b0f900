// An open POSIX file or directory behind a handle of drive C:.
#ifndef ZARAZOD_PORT_WINAPI_FS_POSIX_FILE_H_
#define ZARAZOD_PORT_WINAPI_FS_POSIX_FILE_H_

#include <memory>
#include <mutex>
#include <string>

#include <winapi/file_object.h>

#include "share_modes.h"

namespace winapi {
namespace fs {

class PosixFile final : public FileObject {
 public:
  struct Options {
    // Writes go to the end (FILE_APPEND_DATA without FILE_WRITE_DATA).
    bool append = false;
    bool directory = false;
    // The descriptor was opened with O_PATH: information only.
    bool path_only = false;
  };

  // Takes over `fd` and `claim`. `name` is the entry's own name as it was
  // opened (for the hidden-name rule).
  PosixFile(int fd, std::string name, std::unique_ptr<ShareClaim> claim,
            Options options);
  ~PosixFile() override;

  DWORD Read(void* buffer, DWORD size, DWORD* read) override;
  DWORD Write(const void* buffer, DWORD size, DWORD* written) override;
  DWORD Seek(LONGLONG distance, DWORD method, ULONGLONG* position) override;
  DWORD GetInformation(EntryInfo* info) override;
  DWORD GetSize(ULONGLONG* size) override;
  DWORD SetEnd() override;
  DWORD Flush() override;
  DWORD SetTimes(const FILETIME* creation, const FILETIME* last_access,
                 const FILETIME* last_write) override;
  // A directory's or an O_PATH descriptor has no bytes to give.
  int NativeDescriptor() override {
    return options_.directory || options_.path_only ? -1 : fd_;
  }

 private:
  const int fd_;
  const std::string name_;
  // Released after the descriptor is closed, so that a delete-on-close
  // removes a file nobody holds any more.
  std::unique_ptr<ShareClaim> claim_;
  const Options options_;
  // The position is the handle's own (pread/pwrite), as on Windows, so that
  // it works alike for every kind of descriptor.
  std::mutex lock_;
  ULONGLONG position_ = 0;
};

}  // namespace fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_FS_POSIX_FILE_H_
