/*
 * Keeps a file by its path and identity so that no descriptor has to stay open between reads.
 * ParkFileStream takes a stream's descriptor, confirms that its present path leads to the same
 * regular file, and returns a ParkedFile with the path, device, inode and size. Reads and
 * descriptor requests go through CheckIdentity first, which compares the opened file once; Release
 * drops the opening and makes the next use compare again.
 */
#include "parked_file.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include <winapi/com_ptr.h>
#include <winapi/native_file.h>

namespace winapi {
namespace imapi2fs {
namespace {

class ParkedFile final : public iso9660::DataSource {
 public:
  ParkedFile(std::string path, dev_t device, ino_t inode, uint64_t size)
      : file_(iso9660::FileSource::WithSize(std::move(path), size)),
        device_(device),
        inode_(inode) {}

  uint64_t size() const override { return file_->size(); }
  const std::string& path() const { return file_->path(); }

  iso9660::Status ReadAt(uint64_t offset, void* buffer, size_t length) override {
    std::lock_guard<std::mutex> hold(mutex_);
    iso9660::Status status = CheckIdentity();
    return status.ok() ? file_->ReadAt(offset, buffer, length) : status;
  }

  int NativeDescriptor(iso9660::Status* status) override {
    std::lock_guard<std::mutex> hold(mutex_);
    *status = CheckIdentity();
    return status->ok() ? file_->NativeDescriptor(status) : -1;
  }

  void Release() override {
    std::lock_guard<std::mutex> hold(mutex_);
    file_->Release();
    // Without this reset, a path opened again would pass on the strength of the previous opening.
    checked_ = false;
  }

 private:
  // Once per opening: the path must still lead to the file that was added.
  iso9660::Status CheckIdentity() {
    if (checked_) return iso9660::Status();
    iso9660::Status status;
    const int fd = file_->NativeDescriptor(&status);
    if (!status.ok()) return status;
    struct stat st;
    // A replacement under the same path can have the same size, so size alone would not reveal it:
    // inode 10 replaced by inode 11 is caught here.
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) {
      // Lets go of the wrong file. checked_ is still false, so a later attempt compares again.
      file_->Release();
      return iso9660::Status(iso9660::StatusCode::kSourceChanged,
                             file_->path() + " is no longer the file that was added");
    }
    checked_ = true;
    return iso9660::Status();
  }

  // Two image streams of one result may read the same source.
  std::mutex mutex_;
  const std::shared_ptr<iso9660::FileSource> file_;
  const dev_t device_;
  const ino_t inode_;
  bool checked_ = false;
};

// The path the descriptor's file has now, when it still has one.
bool PathOf(int fd, std::string* path) {
  char buffer[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  // readlink cuts a long target without an error and adds no terminator, so a full buffer counts
  // as a failure. Targets such as pipe:[123] do not start with a slash and are refused.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer || buffer[0] != '/') return false;
  path->assign(buffer, static_cast<size_t>(n));
  return true;
}

}  // namespace

const std::string* ParkedPath(const iso9660::DataSource& source) {
  // The pointer refers to a string the source keeps, so it must not outlive the source.
  const auto* parked = dynamic_cast<const ParkedFile*>(&source);
  return parked != nullptr ? &parked->path() : nullptr;
}

std::shared_ptr<iso9660::DataSource> ParkFileStream(IStream* stream, const STATSTG& stat) {
  constexpr DWORD kAccess = 0x3;  // STGM_READ, STGM_WRITE, STGM_READWRITE
  constexpr DWORD kSharing = 0x70;
  // STGM_READ is zero and cannot be tested as a flag, so the access bits are masked and compared.
  if ((stat.grfMode & kAccess) != STGM_READ ||
      (stat.grfMode & kSharing) != STGM_SHARE_DENY_NONE ||
      (stat.grfMode & STGM_DELETEONRELEASE) != 0) {
    return nullptr;
  }
  ComPtr<INativeFileStream> native;
  if (FAILED(stream->QueryInterface(IID_INativeFileStream, native.GetVoidAddressOf()))) {
    return nullptr;
  }
  const int fd = native->NativeReadDescriptor();
  struct stat open_file;
  struct stat named;
  std::string path;
  // The order matters: fstat fills open_file before its type and size are read, and PathOf fills
  // path before stat uses it. The last comparison rejects a name that now belongs to another file.
  if (fd < 0 || ::fstat(fd, &open_file) != 0 || !S_ISREG(open_file.st_mode) ||
      static_cast<uint64_t>(open_file.st_size) != stat.cbSize.QuadPart || !PathOf(fd, &path) ||
      ::stat(path.c_str(), &named) != 0 || named.st_dev != open_file.st_dev ||
      named.st_ino != open_file.st_ino) {
    return nullptr;  // deleted, renamed away, or not a plain file
  }
  return std::make_shared<ParkedFile>(std::move(path), open_file.st_dev, open_file.st_ino,
                                      stat.cbSize.QuadPart);
}

}  // namespace imapi2fs
}  // namespace winapi
