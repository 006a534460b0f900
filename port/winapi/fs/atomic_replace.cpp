// A file's content replaced in one step: exclusive temporary, rename, and
// both flushed.
#include <winapi/atomic_replace.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include <winapi/errors.h>

namespace winapi {
namespace fs {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The mode a file created now by this process would get.
mode_t LessUmask(mode_t mode) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mode & ~mask;
}

}  // namespace

AtomicReplace::AtomicReplace(std::string target, mode_t new_file_mode, bool durable)
    : target_(std::move(target)), new_file_mode_(new_file_mode), durable_(durable) {}

AtomicReplace::~AtomicReplace() { Discard(); }

void AtomicReplace::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

DWORD AtomicReplace::Open() {
  Discard();
  failure_ = ERROR_SUCCESS;
  // mkostemp picks a name no other thread or process holds, and creates it
  // exclusively, readable by this user only until the mode is set.
  std::string pattern = target_ + ".tmp.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  // Creating a file, ENOENT can only mean its folder is missing.
  if (fd < 0) {
    return failure_ = errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32FromErrno(errno);
  }
  fd_ = fd;
  temporary_ = name.data();
  struct stat st;
  const mode_t mode = ::stat(target_.c_str(), &st) == 0
                          ? st.st_mode & 07777
                          : LessUmask(new_file_mode_);
  if (::fchmod(fd_, mode) != 0) {
    failure_ = Win32FromErrno(errno);
    Discard();
  }
  return failure_;
}

DWORD AtomicReplace::Write(const void* data, size_t size) {
  if (failure_ != ERROR_SUCCESS) return failure_;
  if (fd_ < 0) return failure_ = ERROR_INVALID_HANDLE;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure_ = Win32FromErrno(errno);
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return ERROR_SUCCESS;
}

DWORD AtomicReplace::Commit() {
  if (failure_ == ERROR_SUCCESS && fd_ < 0) failure_ = ERROR_INVALID_HANDLE;
  if (failure_ == ERROR_SUCCESS && durable_ && ::fsync(fd_) != 0) {
    failure_ = Win32FromErrno(errno);
  }
  if (fd_ >= 0) {
    // close reports a write that some file systems lose only now.
    if (::close(fd_) != 0 && failure_ == ERROR_SUCCESS) {
      failure_ = Win32FromErrno(errno);
    }
    fd_ = -1;
  }
  if (failure_ == ERROR_SUCCESS &&
      ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    failure_ = Win32FromErrno(errno);
  }
  if (failure_ != ERROR_SUCCESS) {
    Discard();
    return failure_;
  }
  temporary_.clear();
  if (!durable_) return ERROR_SUCCESS;
  // The new name lives in the folder: without this the rename may be lost
  // with the power although the data is safe.
  const int folder =
      ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return ERROR_SUCCESS;
}

DWORD ReplaceFileContent(const std::string& target, const std::string& bytes,
                         mode_t new_file_mode, bool durable) {
  AtomicReplace replace(target, new_file_mode, durable);
  DWORD error = replace.Open();
  if (error == ERROR_SUCCESS) error = replace.Write(bytes.data(), bytes.size());
  if (error == ERROR_SUCCESS) error = replace.Commit();
  return error;
}

}  // namespace fs
}  // namespace winapi
