// The write claim as an open-file-description lock over the whole file.
#include <winapi/optical/exclusive_use.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <utility>

#include <winapi/errors.h>

namespace winapi {
namespace optical {
namespace {

struct flock WholeFile(short type) {
  struct flock lock;
  memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however the file grows
  return lock;
}

}  // namespace

ExclusiveUse::ExclusiveUse(std::string path, bool create)
    : path_(std::move(path)), create_(create) {}

ExclusiveUse::~ExclusiveUse() { Release(); }

DriveResult ExclusiveUse::Acquire(DWORD* io_error) {
  if (io_error) *io_error = ERROR_SUCCESS;
  if (fd_ >= 0) return DriveResult::kOk;
  // A write lock needs a descriptor open for writing.
  const int flags = O_RDWR | O_CLOEXEC | (create_ ? O_CREAT : 0);
  const int fd = ::open(path_.c_str(), flags, 0666);
  if (fd < 0) {
    if (io_error) *io_error = Win32FromErrno(errno);
    return DriveResult::kIoError;
  }
  struct flock lock = WholeFile(F_WRLCK);
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno == EINTR) continue;
    const int saved = errno;
    ::close(fd);
    if (saved == EAGAIN || saved == EACCES) return DriveResult::kInUse;
    if (io_error) *io_error = Win32FromErrno(saved);
    return DriveResult::kIoError;
  }
  fd_ = fd;
  return DriveResult::kOk;
}

void ExclusiveUse::Release() {
  if (fd_ < 0) return;
  // Closing the only descriptor of the description drops its lock.
  ::close(fd_);
  fd_ = -1;
}

bool ExclusiveUse::HeldElsewhere() const {
  if (fd_ >= 0) return false;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock = WholeFile(F_WRLCK);
  const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

}  // namespace optical
}  // namespace winapi
