/*
 * Carries out the operations of a file handle on a POSIX descriptor. Read and Write start at
 * position_ and move it on, Seek sets it and SetEnd cuts or extends the file there, all under
 * lock_. The descriptor's own offset matters only in append mode, where it tells Write where the
 * data went. Information and times go through the helpers of posix_attributes.h.
 */
#include "posix_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <winapi/errors.h>

#include "posix_attributes.h"

namespace winapi {
namespace fs {
namespace {

// A FILETIME that SetFileTime takes as "leave this time alone": none, or
// the two special values that mean "stop/keep updating".
bool LeavesTimeAlone(const FILETIME* time) {
  return time == nullptr ||
         (time->dwHighDateTime == 0xFFFFFFFF &&
          (time->dwLowDateTime == 0xFFFFFFFF ||
           time->dwLowDateTime == 0xFFFFFFFE)) ||
         (time->dwHighDateTime == 0 && time->dwLowDateTime == 0);
}

}  // namespace

PosixFile::PosixFile(int fd, std::string name,
                     std::unique_ptr<ShareClaim> claim, Options options)
    : fd_(fd), name_(std::move(name)), claim_(std::move(claim)),
      options_(options) {}

PosixFile::~PosixFile() {
  close(fd_);
  claim_.reset();
}

// Reaching the end of the file is success with a short count: asking for 100 bytes with 30 left
// gives 30, and the next call gives 0.
DWORD PosixFile::Read(void* buffer, DWORD size, DWORD* read) {
  *read = 0;
  if (options_.directory) return ERROR_INVALID_FUNCTION;
  // Held for the whole transfer, so that two threads reading through one handle get successive
  // ranges and not the same bytes twice.
  std::lock_guard<std::mutex> guard(lock_);
  char* out = static_cast<char*>(buffer);
  DWORD done = 0;
  while (done < size) {
    ssize_t n = pread(fd_, out + done, size - done,
                      static_cast<off_t>(position_ + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes already read are delivered as a success; position_ stops after them, so a lasting
      // error shows up in the next call.
      if (done > 0) break;
      return Win32FromErrno(errno);
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  position_ += done;
  *read = done;
  return ERROR_SUCCESS;
}

// Unlike Read, a failure after part of the data is reported as an error, with the count of bytes
// that did get written and position_ moved past them.
DWORD PosixFile::Write(const void* buffer, DWORD size, DWORD* written) {
  *written = 0;
  if (options_.directory) return ERROR_INVALID_FUNCTION;
  std::lock_guard<std::mutex> guard(lock_);
  const char* in = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < size) {
    // O_APPEND makes the system put each write at the end, atomically.
    ssize_t n = options_.append
                    ? write(fd_, in + done, size - done)
                    : pwrite(fd_, in + done, size - done,
                             static_cast<off_t>(position_ + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      DWORD error = Win32FromErrno(errno);
      if (options_.append) {
        off_t end = lseek(fd_, 0, SEEK_CUR);
        if (end >= 0) position_ = static_cast<ULONGLONG>(end);
      } else {
        position_ += done;
      }
      *written = done;
      return error;
    }
    done += static_cast<DWORD>(n);
  }
  // write() leaves the descriptor's offset just after the appended bytes, wherever the end was by
  // then. pwrite would not move that offset, so there would be nothing to ask for here.
  if (options_.append) {
    off_t end = lseek(fd_, 0, SEEK_CUR);
    if (end >= 0) position_ = static_cast<ULONGLONG>(end);
  } else {
    position_ += done;
  }
  *written = done;
  return ERROR_SUCCESS;
}

DWORD PosixFile::Seek(LONGLONG distance, DWORD method, ULONGLONG* position) {
  std::lock_guard<std::mutex> guard(lock_);
  ULONGLONG size = 0;
  // Only a seek from the end needs the size; the other methods are spared the system call.
  if (method == FILE_END) {
    PosixStat st;
    if (!StatDescriptor(fd_, &st)) return Win32FromErrno(errno);
    size = S_ISDIR(st.mode) ? 0 : static_cast<ULONGLONG>(st.size);
  }
  DWORD error = ComputeSeek(position_, size, distance, method, position);
  // A refused seek leaves the handle where it was.
  if (error == ERROR_SUCCESS) position_ = *position;
  return error;
}

DWORD PosixFile::GetInformation(EntryInfo* info) {
  PosixStat st;
  if (!StatDescriptor(fd_, &st)) return Win32FromErrno(errno);
  *info = EntryInfoOf(st, AttributesOf(st, name_, DescriptorPath(fd_)));
  return ERROR_SUCCESS;
}

DWORD PosixFile::GetSize(ULONGLONG* size) {
  PosixStat st;
  if (!StatDescriptor(fd_, &st)) return Win32FromErrno(errno);
  *size = S_ISDIR(st.mode) ? 0 : static_cast<ULONGLONG>(st.size);
  return ERROR_SUCCESS;
}

// The lock keeps position_ still while the file is cut or extended to it; an extension reads as
// zeros.
DWORD PosixFile::SetEnd() {
  if (options_.directory || options_.path_only) return ERROR_ACCESS_DENIED;
  std::lock_guard<std::mutex> guard(lock_);
  while (ftruncate(fd_, static_cast<off_t>(position_)) != 0) {
    if (errno != EINTR) return Win32FromErrno(errno);
  }
  return ERROR_SUCCESS;
}

DWORD PosixFile::Flush() {
  if (options_.directory || options_.path_only) return ERROR_ACCESS_DENIED;
  // EINVAL and EROFS mean that the object cannot be synchronised, which counts as nothing to
  // flush.
  if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    return Win32FromErrno(errno);
  }
  return ERROR_SUCCESS;
}

// POSIX keeps no settable creation time: that one is accepted and dropped.
DWORD PosixFile::SetTimes(const FILETIME* /*creation*/,
                          const FILETIME* last_access,
                          const FILETIME* last_write) {
  struct timespec times[2];
  // UTIME_OMIT in tv_nsec makes the system keep that time and ignore tv_sec, which is why tv_sec
  // may stay unset.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (!LeavesTimeAlone(last_access)) {
    times[0] = TimespecFromFileTime(*last_access);
  }
  if (!LeavesTimeAlone(last_write)) times[1] = TimespecFromFileTime(*last_write);
  // A call that gives only a creation time ends here as a success, without touching the file.
  if (times[0].tv_nsec == UTIME_OMIT && times[1].tv_nsec == UTIME_OMIT) {
    return ERROR_SUCCESS;
  }
  // futimens refuses an O_PATH descriptor with EBADF, so such a file is reached through its /proc
  // name. The flags must stay 0: the link has to be followed to the file.
  int result = options_.path_only
                   ? utimensat(AT_FDCWD, DescriptorPath(fd_).c_str(), times, 0)
                   : futimens(fd_, times);
  return result == 0 ? ERROR_SUCCESS : Win32FromErrno(errno);
}

}  // namespace fs
}  // namespace winapi
