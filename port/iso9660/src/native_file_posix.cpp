/*
 * Implements the engine's file access with POSIX calls, returning 0 or the errno of the call that
 * failed. A Handle is simply the file descriptor. Reads, writes and kernel copies carry their own
 * offsets, so none depends on the descriptor's file position, and each may move fewer bytes than
 * asked: the caller goes on from *done.
 */
#if !defined(_WIN32)

#include "native_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace iso9660 {
namespace native {
namespace {

int Fd(Handle file) { return static_cast<int>(file); }

// `link` can be set only from lstat, since stat and fstat describe what a link leads to.
void Fill(const struct stat& st, Info* info) {
  info->size = static_cast<uint64_t>(st.st_size);
  info->directory = S_ISDIR(st.st_mode);
  info->regular = S_ISREG(st.st_mode);
  info->link = S_ISLNK(st.st_mode);
  info->modified = Timestamp{static_cast<int64_t>(st.st_mtim.tv_sec),
                             static_cast<uint32_t>(st.st_mtim.tv_nsec)};
  info->volume = static_cast<uint64_t>(st.st_dev);
  info->file_id = static_cast<uint64_t>(st.st_ino);
}

}  // namespace

int Stat(const std::string& path, bool follow_links, Info* info) {
  struct stat st;
  const int rc = follow_links ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  if (rc != 0) return errno;
  Fill(st, info);
  return 0;
}

int StatOpen(Handle file, Info* info) {
  struct stat st;
  if (fstat(Fd(file), &st) != 0) return errno;
  Fill(st, info);
  return 0;
}

int OpenForReading(const std::string& path, Handle* file) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
#ifdef POSIX_FADV_SEQUENTIAL
  // Only a hint, so its result is ignored; a length of 0 means up to the end of the file.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  *file = fd;
  return 0;
}

int OpenForWriting(const std::string& path, bool overwrite, Handle* file) {
  // O_EXCL makes the existence check and the creation one step, so no other process can slip a
  // file in between.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
  const int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return errno;
  *file = fd;
  return 0;
}

// Not retried on EINTR, unlike the transfers: Linux has released the descriptor by then, and its
// number may already belong to another file.
int Close(Handle file) { return close(Fd(file)) == 0 ? 0 : errno; }

// EINTR means that nothing was transferred, so the same call is repeated. On failure *done is left
// untouched.
int ReadAt(Handle file, uint64_t offset, void* buffer, size_t length, size_t* done) {
  for (;;) {
    const ssize_t n = pread(Fd(file), buffer, length, static_cast<off_t>(offset));
    if (n >= 0) {
      *done = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int WriteAt(Handle file, uint64_t offset, const void* data, size_t length, size_t* done) {
  for (;;) {
    const ssize_t n = pwrite(Fd(file), data, length, static_cast<off_t>(offset));
    if (n >= 0) {
      *done = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int SetSize(Handle file, uint64_t size) {
  // Growing a file this way makes the added range read as zeros.
  return ftruncate(Fd(file), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

uint64_t ReadableSize(Handle file) {
  struct stat st;
  if (fstat(Fd(file), &st) == 0 && S_ISREG(st.st_mode)) {
    return static_cast<uint64_t>(st.st_size);
  }
  // st_size does not give a block device's size, but seeking to its end does. This moves the file
  // position, which no transfer here uses.
  const off_t end = lseek(Fd(file), 0, SEEK_END);  // block devices
  return end > 0 ? static_cast<uint64_t>(end) : 0;
}

// Appends to `names` without clearing it, in whatever order the system returns the entries; a
// caller that needs a fixed order must sort.
int ListDirectory(const std::string& path, std::vector<std::string>* names) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return errno;
  while (struct dirent* e = readdir(dir)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    names->emplace_back(e->d_name);
  }
  closedir(dir);
  return 0;
}

int CopyDescriptor(Handle file) { return Fd(file); }

int CopyRange(int from, uint64_t from_offset, Handle to, uint64_t to_offset, size_t length,
              size_t* done) {
  // The kernel advances these local copies instead of the descriptors' own positions.
  off_t in = static_cast<off_t>(from_offset);
  off_t out = static_cast<off_t>(to_offset);
  for (;;) {
    const ssize_t n = copy_file_range(from, &in, Fd(to), &out, length, 0);
    if (n >= 0) {
      *done = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

std::string ErrorText(int error) { return strerror(error); }

bool IsNoSpace(int error) { return error == ENOSPC || error == EDQUOT; }

}  // namespace native
}  // namespace iso9660

#endif  // !_WIN32
