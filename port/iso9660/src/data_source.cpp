#include "iso9660/data_source.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace iso9660 {
namespace {

Status OpenFailure(const std::string& path, int err) {
  if (err == ENOENT || err == ENOTDIR) {
    return Status(StatusCode::kSourceMissing,
                  "source file vanished: " + path, err);
  }
  return Status(StatusCode::kIo,
                "cannot open source " + path + ": " + strerror(err), err);
}

}  // namespace

std::shared_ptr<FileSource> FileSource::Open(const std::string& path,
                                             Status* status) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    const int err = errno;
    *status = Status(err == ENOENT || err == ENOTDIR ? StatusCode::kNotFound
                                                     : StatusCode::kIo,
                     "cannot stat " + path + ": " + strerror(err), err);
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    *status = Status(StatusCode::kIsADirectory, path + " is a directory",
                     EISDIR);
    return nullptr;
  }
  *status = Status();
  return WithSize(path, static_cast<uint64_t>(st.st_size));
}

std::shared_ptr<FileSource> FileSource::WithSize(std::string path,
                                                 uint64_t size) {
  return std::shared_ptr<FileSource>(new FileSource(std::move(path), size));
}

FileSource::FileSource(std::string path, uint64_t size)
    : path_(std::move(path)), size_(size) {}

FileSource::~FileSource() { Release(); }

void FileSource::Release() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

Status FileSource::EnsureOpen() {
  if (fd_ >= 0) return Status();
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return OpenFailure(path_, errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return OpenFailure(path_, err);
  }
  if (static_cast<uint64_t>(st.st_size) != size_ || S_ISDIR(st.st_mode)) {
    close(fd);
    return Status(StatusCode::kSourceChanged,
                  "source file changed size since it was added: " + path_ +
                      " (" + std::to_string(size_) + " bytes expected, " +
                      std::to_string(st.st_size) + " found)");
  }
#ifdef POSIX_FADV_SEQUENTIAL
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  fd_ = fd;
  return Status();
}

Status FileSource::ReadAt(uint64_t offset, void* buffer, size_t length) {
  if (offset > size_ || length > size_ - offset) {
    return Status(StatusCode::kInvalidArgument,
                  "read beyond the end of " + path_);
  }
  Status status = EnsureOpen();
  if (!status.ok()) return status;
  auto* out = static_cast<char*>(buffer);
  while (length > 0) {
    const ssize_t got = pread(fd_, out, length, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      return Status(StatusCode::kIo,
                    "cannot read " + path_ + ": " + strerror(err), err);
    }
    if (got == 0) {
      return Status(StatusCode::kSourceChanged,
                    "source file shrank while being read: " + path_);
    }
    out += got;
    offset += static_cast<uint64_t>(got);
    length -= static_cast<size_t>(got);
  }
  // A file that grew since it was opened would lose its tail silently: the
  // last read of the file looks once more.
  if (offset == size_) return CheckSize();
  return Status();
}

Status FileSource::CheckSize() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return Status();
  if (static_cast<uint64_t>(st.st_size) != size_) {
    return Status(StatusCode::kSourceChanged,
                  "source file changed size while being read: " + path_);
  }
  return Status();
}

int FileSource::NativeDescriptor(Status* status) {
  *status = EnsureOpen();
  return status->ok() ? fd_ : -1;
}

Status MemorySource::ReadAt(uint64_t offset, void* buffer, size_t length) {
  if (offset > bytes_.size() || length > bytes_.size() - offset) {
    return Status(StatusCode::kInvalidArgument, "read beyond a memory source");
  }
  memcpy(buffer, bytes_.data() + offset, length);
  return Status();
}

}  // namespace iso9660
