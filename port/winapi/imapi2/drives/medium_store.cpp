// The medium's data in an image file (or in memory) and its saved state.
#include "medium_store.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <winapi/atomic_replace.h>
#include <winapi/errors.h>

namespace winapi {
namespace optical {
namespace {

// Small writes are gathered into pieces this large: big enough that the
// image keeps pace with a plain file copy, small enough not to matter in
// memory.
constexpr size_t kWriteBuffer = 4u << 20;
// A write this large costs no more on its own than gathered with others,
// and copying it into the buffer first would cost a pass over its bytes.
constexpr size_t kDirectWrite = 64u << 10;

const char* StateWord(MediumState state) {
  switch (state) {
    case MediumState::kBlank:
      return "blank";
    case MediumState::kAppendable:
      return "appendable";
    case MediumState::kClosed:
      return "closed";
  }
  return "blank";
}

bool ParseStateWord(const std::string& word, MediumState* state) {
  if (word == "blank")
    *state = MediumState::kBlank;
  else if (word == "appendable")
    *state = MediumState::kAppendable;
  else if (word == "closed")
    *state = MediumState::kClosed;
  else
    return false;
  return true;
}

// Puts `from` in the place of `to`, at once. A rename over an existing file
// makes ext4 (auto_da_alloc) write the renamed file's data out first: for
// an image of a few GiB, most of a second. Exchanging the two names and
// then removing the old image does not, and is no less atomic. A crash in
// between leaves the old image under `from`, which the next write removes.
int ReplaceByName(const std::string& from, const std::string& to) {
#if defined(RENAME_EXCHANGE)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  // ENOENT: nothing to replace, so a plain rename costs nothing either;
  // EINVAL or ENOSYS: a file system or kernel without the exchange.
  if (errno != ENOENT && errno != EINVAL && errno != ENOSYS) return -1;
#endif
  return ::rename(from.c_str(), to.c_str());
}

uint64_t SectorsOf(uint64_t bytes) {
  return (bytes + kSectorSize - 1) / kSectorSize;
}

// The sectors an ISO 9660 volume in the image says it has (its primary
// descriptor at sector 16), 0 when the image holds none.
uint64_t VolumeSectors(int fd) {
  unsigned char descriptor[kSectorSize];
  const ssize_t n = ::pread(fd, descriptor, sizeof descriptor, 16 * kSectorSize);
  if (n != static_cast<ssize_t>(sizeof descriptor) || descriptor[0] != 1 ||
      memcmp(descriptor + 1, "CD001", 5) != 0) {
    return 0;
  }
  // Both-endian at byte 80; the little-endian half.
  return static_cast<uint64_t>(descriptor[80]) | descriptor[81] << 8 |
         descriptor[82] << 16 | static_cast<uint64_t>(descriptor[83]) << 24;
}

// Without a saved state the image is the truth: data on it was written, so
// the medium is blank only when it holds none. The description's state, when
// it names one, says what the data is; otherwise a write that stopped short
// of its end (inside a sector, or before the last sector of the volume it
// began) left the medium appendable, and anything else counts as written and
// closed, as an image made elsewhere is.
StoredMedium FromImage(const DriveDescription& description, int fd,
                       uint64_t image_bytes) {
  StoredMedium medium;
  if (image_bytes == 0) return medium;
  medium.used = SectorsOf(image_bytes);
  if (description.state != MediumState::kBlank) {
    medium.state = description.state;
  } else if (image_bytes % kSectorSize != 0 || VolumeSectors(fd) > medium.used) {
    medium.state = MediumState::kAppendable;
  } else {
    medium.state = MediumState::kClosed;
  }
  return medium;
}

DWORD WriteAllAt(int fd, const char* data, size_t size, uint64_t offset) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Win32FromErrno(errno);
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return ERROR_SUCCESS;
}

// copy_file_range's answers for a pair of files it will not copy between at
// all (other file systems on older kernels, special files, append-only
// targets), as opposed to a failure of this copy.
bool RefusesCopy(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS ||
         error == EOPNOTSUPP || error == EBADF || error == EPERM ||
         error == ETXTBSY || error == EISDIR;
}

// Copies `size` bytes of `in` from `in_offset` to `out` at `out_offset` in
// the kernel. ERROR_NOT_SUPPORTED when the kernel copies nothing between the
// two, ERROR_HANDLE_EOF when `in` ends early.
DWORD CopyRange(int in, uint64_t in_offset, int out, uint64_t out_offset,
                uint64_t size) {
  loff_t from = static_cast<loff_t>(in_offset);
  loff_t to = static_cast<loff_t>(out_offset);
  while (size > 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(size, 1u << 30));
    ssize_t n = ::copy_file_range(in, &from, out, &to, want, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return RefusesCopy(errno) ? ERROR_NOT_SUPPORTED : Win32FromErrno(errno);
    }
    if (n == 0) return ERROR_HANDLE_EOF;
    size -= static_cast<uint64_t>(n);
  }
  return ERROR_SUCCESS;
}

// The same through this process, for files the kernel will not copy
// between.
DWORD CopyThrough(int in, uint64_t in_offset, int out, uint64_t out_offset,
                  uint64_t size) {
  std::vector<char> piece(static_cast<size_t>(
      std::min<uint64_t>(std::max<uint64_t>(size, 1), 1u << 20)));
  while (size > 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(size, piece.size()));
    ssize_t n = ::pread(in, piece.data(), want, static_cast<off_t>(in_offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Win32FromErrno(errno);
    }
    if (n == 0) return ERROR_HANDLE_EOF;
    DWORD error = WriteAllAt(out, piece.data(), static_cast<size_t>(n),
                             out_offset);
    if (error != ERROR_SUCCESS) return error;
    in_offset += static_cast<uint64_t>(n);
    out_offset += static_cast<uint64_t>(n);
    size -= static_cast<uint64_t>(n);
  }
  return ERROR_SUCCESS;
}

DWORD CopyAny(int in, uint64_t in_offset, int out, uint64_t out_offset,
              uint64_t size) {
  DWORD error = CopyRange(in, in_offset, out, out_offset, size);
  if (error != ERROR_NOT_SUPPORTED) return error;
  return CopyThrough(in, in_offset, out, out_offset, size);
}

class FileStore final : public MediumStore {
 public:
  explicit FileStore(const DriveDescription& description)
      : description_(description),
        image_(description.image),
        state_path_(description.image + ".state"),
        tray_path_(description.image + ".tray") {}

  ~FileStore() override {
    if (!taken_path_.empty()) ::unlink(taken_path_.c_str());
    if (write_fd_ >= 0) ::close(write_fd_);
    if (read_fd_ >= 0) ::close(read_fd_);
  }

  StoredMedium Load() override {
    const int fd = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return StoredMedium();
    struct stat st;
    StoredMedium medium;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      uint64_t bytes = static_cast<uint64_t>(st.st_size);
      if (!ReadState(&medium) || SectorsOf(bytes) < medium.used) {
        medium = FromImage(description_, fd, bytes);
      }
    }
    ::close(fd);
    return medium;
  }

  DWORD BeginWrite() override {
    if (write_fd_ >= 0) ::close(write_fd_);
    write_fd_ = -1;
    appended_ = 0;
    flushed_ = 0;
    failure_ = ERROR_SUCCESS;
    buffer_.clear();
    staging_ = false;
    staged_memory_.clear();
    DropTaken();
    // A take-over name left by a process that died mid-write: the drive's
    // claim is held now, so nobody else is using it.
    ::unlink(TakeOverPath().c_str());
    return ERROR_SUCCESS;
  }

  // One name per medium is enough: writes to it are exclusive.
  std::string TakeOverPath() const { return image_ + ".take"; }

  DWORD TakeOver(int fd, uint64_t size) override {
    if (appended_ != 0 || staging_ || !taken_path_.empty() || size == 0) {
      return ERROR_NOT_SUPPORTED;
    }
    struct stat source;
    if (::fstat(fd, &source) != 0 || !S_ISREG(source.st_mode) ||
        static_cast<uint64_t>(source.st_size) != size) {
      return ERROR_NOT_SUPPORTED;
    }
    // Only a new medium: over old data, a write cut short would have to
    // copy the new bytes into the old image, which is the ordinary way.
    struct stat image;
    if (::stat(image_.c_str(), &image) == 0 && image.st_size != 0) {
      return ERROR_NOT_SUPPORTED;
    }
    // The descriptor's own name is the one that stays right whatever
    // became of the path the file was opened by.
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::string name = TakeOverPath();
    ::unlink(name.c_str());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(),
                 AT_SYMLINK_FOLLOW) != 0) {
      return ERROR_NOT_SUPPORTED;  // another file system: a real copy
    }
    taken_path_ = name;
    taken_device_ = source.st_dev;
    taken_inode_ = source.st_ino;
    taken_size_ = size;
    return ERROR_SUCCESS;
  }

  DWORD Append(const void* data, size_t size) override {
    if (size == 0) return ERROR_SUCCESS;
    if (failure_ != ERROR_SUCCESS) return failure_;
    DWORD error = CopyTaken();
    if (error != ERROR_SUCCESS) return error;
    error = OpenImage();
    if (error != ERROR_SUCCESS) return error;
    const char* bytes = static_cast<const char*>(data);
    appended_ += size;
    if (buffer_.empty() && size >= kDirectWrite) {
      error = WriteAllAt(write_fd_, bytes, size, flushed_);
      flushed_ += size;
      return Failed(error);
    }
    while (size > 0) {
      size_t take = std::min(size, kWriteBuffer - buffer_.size());
      buffer_.insert(buffer_.end(), bytes, bytes + take);
      bytes += take;
      size -= take;
      if (buffer_.size() == kWriteBuffer) {
        error = FlushBuffer();
        if (error != ERROR_SUCCESS) return error;
      }
    }
    return ERROR_SUCCESS;
  }

  DWORD AppendFrom(int fd, uint64_t offset, size_t size) override {
    if (size == 0) return ERROR_SUCCESS;
    if (failure_ != ERROR_SUCCESS) return failure_;
    // A source that cannot deliver the bytes is found out before the image
    // is touched, so that a short stream ends the write as a read of it
    // does, with the medium's data as it was.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      return ERROR_NOT_SUPPORTED;
    }
    if (static_cast<uint64_t>(st.st_size) < offset + size) {
      return ERROR_HANDLE_EOF;
    }
    if (!taken_path_.empty()) {
      if (st.st_dev == taken_device_ && st.st_ino == taken_inode_ &&
          offset == appended_ && appended_ + size <= taken_size_) {
        appended_ += size;
        return ERROR_SUCCESS;
      }
      DWORD error = CopyTaken();
      if (error != ERROR_SUCCESS) return error;
    }
    DWORD error = OpenImage();
    if (error != ERROR_SUCCESS) return error;
    // Over a medium with data, the first bytes go the ordinary way: a copy
    // broken off there would have spoilt the old data of a write that then
    // keeps nothing.
    if (appended_ == 0 && !image_was_empty_) return ERROR_BUSY;
    error = FlushBuffer();
    if (error != ERROR_SUCCESS) return error;
    // ERROR_HANDLE_EOF here: the file shrank since it was measured.
    error = CopyRange(fd, offset, write_fd_, flushed_, size);
    if (error != ERROR_SUCCESS) return error;
    appended_ += size;
    flushed_ += size;
    return ERROR_SUCCESS;
  }

  DWORD Stage(const void* data, size_t size) override {
    if (!staging_) {
      DWORD copied = CopyTaken();
      if (copied != ERROR_SUCCESS) return copied;
      BeginStaging();
    }
    if (staged_error_ != ERROR_SUCCESS || size == 0) return staged_error_;
    const char* bytes = static_cast<const char*>(data);
    if (staged_in_memory_) {
      staged_memory_.insert(staged_memory_.end(), bytes, bytes + size);
    } else {
      staged_error_ = WriteAllAt(write_fd_, bytes, size, flushed_ + staged_);
    }
    staged_ += size;
    return staged_error_;
  }

  DWORD StageFrom(int fd, uint64_t offset, size_t size) override {
    if (!staging_) {
      DWORD copied = CopyTaken();
      if (copied != ERROR_SUCCESS) return copied;
      BeginStaging();
    }
    if (staged_error_ != ERROR_SUCCESS) return staged_error_;
    if (staged_in_memory_) return ERROR_BUSY;
    // What a copy broken off left is overwritten by the bytes staged
    // instead.
    DWORD error = CopyRange(fd, offset, write_fd_, flushed_ + staged_, size);
    if (error == ERROR_SUCCESS) staged_ += size;
    return error;
  }

  DWORD CommitStaged(size_t size) override {
    if (!staging_) return size == 0 ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
    staging_ = false;
    size = static_cast<size_t>(std::min<uint64_t>(size, staged_));
    DWORD error = staged_error_;
    if (staged_in_memory_) {
      if (error == ERROR_SUCCESS) error = Append(staged_memory_.data(), size);
      staged_memory_.clear();
    } else if (error == ERROR_SUCCESS) {
      appended_ += size;
      flushed_ += size;
    }
    // Dropped bytes cannot have failed anything.
    if (size == 0 || error == ERROR_SUCCESS) return ERROR_SUCCESS;
    return Failed(error);
  }

  DWORD EndWrite(bool changed, const StoredMedium& result) override {
    DWORD error = EndTaken(changed);
    if (error == ERROR_SUCCESS) error = failure_;
    if (write_fd_ >= 0) {
      DWORD flushed = FlushBuffer();
      if (error == ERROR_SUCCESS) error = flushed;
      // The disc holds what this write put there, not what an earlier,
      // longer one left behind it. A write that kept nothing leaves the
      // image alone, but a new medium stays empty whatever a broken-off
      // copy put there.
      off_t length = changed ? static_cast<off_t>(appended_) : 0;
      if ((changed || image_was_empty_) &&
          ::ftruncate(write_fd_, length) != 0 && error == ERROR_SUCCESS) {
        error = Win32FromErrno(errno);
      }
      if (::close(write_fd_) != 0 && error == ERROR_SUCCESS) {
        error = Win32FromErrno(errno);
      }
      write_fd_ = -1;
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
    staging_ = false;
    staged_memory_.clear();
    staged_memory_.shrink_to_fit();
    if (changed && appended_ == 0 && error == ERROR_SUCCESS) {
      // An erase keeps nothing. The name goes rather than the bytes: the
      // image may be a second name of a kept image file, which stays whole.
      if (::unlink(image_.c_str()) != 0 && errno != ENOENT) error = Win32FromErrno(errno);
      // An empty file where the user named one: a blank medium all the same.
      const int empty = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (empty >= 0) ::close(empty);
      ForgetReader();
    }
    if (changed) {
      DWORD saved = SaveState(result);
      if (error == ERROR_SUCCESS) error = saved;
    }
    return error;
  }

  DWORD ReadAt(uint64_t offset, void* buffer, size_t size) override {
    if (read_fd_ < 0) {
      read_fd_ = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
      if (read_fd_ < 0) {
        if (errno != ENOENT) return Win32FromErrno(errno);
        memset(buffer, 0, size);
        return ERROR_SUCCESS;
      }
    }
    char* out = static_cast<char*>(buffer);
    while (size > 0) {
      ssize_t n = ::pread(read_fd_, out, size, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Win32FromErrno(errno);
      }
      if (n == 0) {
        memset(out, 0, size);
        break;
      }
      out += n;
      size -= static_cast<size_t>(n);
      offset += static_cast<uint64_t>(n);
    }
    return ERROR_SUCCESS;
  }

  int LoadTrayOpen() const override {
    FILE* file = fopen(tray_path_.c_str(), "re");
    if (!file) return -1;
    char word[16] = {};
    const bool read = fgets(word, sizeof word, file) != nullptr;
    fclose(file);
    if (!read) return -1;
    if (strncmp(word, "open", 4) == 0) return 1;
    if (strncmp(word, "closed", 6) == 0) return 0;
    return -1;
  }

  void SaveTrayOpen(bool open) override {
    // A tray that cannot be recorded only comes back as described.
    fs::ReplaceFileContent(tray_path_, open ? "open\n" : "closed\n", 0666, /*durable=*/false);
  }

 private:
  void BeginStaging() {
    staging_ = true;
    staged_ = 0;
    staged_error_ = ERROR_SUCCESS;
    // A write's first block waits in memory: until it is whole the image
    // is not even opened, and what it held stays untouched.
    staged_in_memory_ = appended_ == 0;
    if (!staged_in_memory_) staged_error_ = FlushBuffer();
  }

  // Opened only at the first bytes, so that a write that never delivers a
  // sector leaves the medium's data as it was.
  DWORD OpenImage() {
    if (write_fd_ >= 0) return ERROR_SUCCESS;
    write_fd_ = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (write_fd_ < 0) return Win32FromErrno(errno);
    struct stat st;
    if (::fstat(write_fd_, &st) != 0) return Win32FromErrno(errno);
    image_was_empty_ = st.st_size == 0;
    if (st.st_nlink > 1 && st.st_size > 0) return MakeImagePrivate();
    return ERROR_SUCCESS;
  }

  // An image taken over from a file that was kept under its first name
  // shares its bytes with it: before they are written in place, the image
  // gets bytes of its own, so the kept file stays as it was.
  DWORD MakeImagePrivate() {
    std::string name = image_ + ".own" + std::to_string(::getpid());
    int own = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC,
                     0666);
    if (own < 0) return Win32FromErrno(errno);
    struct stat st;
    DWORD error = ::fstat(write_fd_, &st) == 0 ? ERROR_SUCCESS
                                               : Win32FromErrno(errno);
    int shared = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
    if (error == ERROR_SUCCESS && shared < 0) error = Win32FromErrno(errno);
    if (error == ERROR_SUCCESS) {
      error = CopyAny(shared, 0, own, 0, static_cast<uint64_t>(st.st_size));
    }
    if (shared >= 0) ::close(shared);
    if (error == ERROR_SUCCESS && ReplaceByName(name, image_) != 0) {
      error = Win32FromErrno(errno);
    }
    if (error != ERROR_SUCCESS) {
      ::close(own);
      ::unlink(name.c_str());
      return error;
    }
    ::close(write_fd_);
    write_fd_ = own;
    ForgetReader();
    return ERROR_SUCCESS;
  }

  // A reader opened before the image got a new file would go on reading
  // the old one.
  void ForgetReader() {
    if (read_fd_ >= 0) ::close(read_fd_);
    read_fd_ = -1;
  }

  // The adopted file stops being the data as it is: what of it was counted
  // so far is copied into the image, and the write goes on the ordinary way.
  DWORD CopyTaken() {
    if (taken_path_.empty()) return ERROR_SUCCESS;
    int taken = ::open(taken_path_.c_str(), O_RDONLY | O_CLOEXEC);
    DropTaken();
    const uint64_t counted = appended_;
    appended_ = 0;
    if (taken < 0) return Failed(Win32FromErrno(errno));
    DWORD error = counted == 0 ? ERROR_SUCCESS : OpenImage();
    if (error == ERROR_SUCCESS && counted > 0) {
      error = CopyAny(taken, 0, write_fd_, 0, counted);
    }
    ::close(taken);
    if (error != ERROR_SUCCESS) return Failed(error);
    appended_ = counted;
    flushed_ = counted;
    return ERROR_SUCCESS;
  }

  // At the end of a write: the adopted file becomes the image when all of
  // it was counted, otherwise what was counted is copied.
  DWORD EndTaken(bool changed) {
    if (taken_path_.empty()) return ERROR_SUCCESS;
    if (!changed) {
      DropTaken();
      return ERROR_SUCCESS;
    }
    if (appended_ == taken_size_ && failure_ == ERROR_SUCCESS &&
        ReplaceByName(taken_path_, image_) == 0) {
      taken_path_.clear();
      ForgetReader();
      return ERROR_SUCCESS;
    }
    return CopyTaken();
  }

  void DropTaken() {
    if (taken_path_.empty()) return;
    ::unlink(taken_path_.c_str());
    taken_path_.clear();
  }

  // Once the image has refused bytes, every later append answers the same:
  // nothing after a hole may reach the medium.
  DWORD Failed(DWORD error) {
    if (failure_ == ERROR_SUCCESS) failure_ = error;
    return error;
  }

  DWORD FlushBuffer() {
    if (failure_ != ERROR_SUCCESS) {
      buffer_.clear();
      return failure_;
    }
    if (buffer_.empty()) return ERROR_SUCCESS;
    DWORD error = WriteAllAt(write_fd_, buffer_.data(), buffer_.size(),
                             flushed_);
    flushed_ += buffer_.size();
    buffer_.clear();
    return Failed(error);
  }

  // The saved state, when there is one for this kind of medium.
  bool ReadState(StoredMedium* medium) const {
    FILE* file = fopen(state_path_.c_str(), "re");
    if (!file) return false;
    char line[256];
    bool header = false, have_profile = false, have_state = false,
         have_used = false;
    while (fgets(line, sizeof line, file)) {
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
      }
      if (text == "zarazod-medium 1") {
        header = true;
        continue;
      }
      size_t eq = text.find('=');
      if (eq == std::string::npos) continue;
      std::string key = text.substr(0, eq), value = text.substr(eq + 1);
      char* end = nullptr;
      errno = 0;
      unsigned long long number = strtoull(value.c_str(), &end, 0);
      bool numeric = errno == 0 && end && *end == '\0' && !value.empty();
      if (key == "profile" && numeric) {
        have_profile = static_cast<Profile>(number) == description_.medium;
      } else if (key == "state") {
        have_state = ParseStateWord(value, &medium->state);
      } else if (key == "sectors" && numeric) {
        medium->used = number;
        have_used = true;
      }
    }
    fclose(file);
    return header && have_profile && have_state && have_used;
  }

  DWORD SaveState(const StoredMedium& medium) const {
    char text[256];
    int length = snprintf(text, sizeof text,
                          "zarazod-medium 1\nprofile=0x%02X\nstate=%s\n"
                          "sectors=%llu\n",
                          static_cast<unsigned>(description_.medium),
                          StateWord(medium.state),
                          static_cast<unsigned long long>(medium.used));
    // The image this describes is not flushed to the disk (a burn waits
    // for no disk), so the record is not either: it stays whole and
    // atomic, and an fsync would only cost each burn a journal commit
    // (tens of milliseconds; most of a second behind a large image).
    return fs::ReplaceFileContent(state_path_,
                                  std::string(text, static_cast<size_t>(length)), 0666,
                                  /*durable=*/false);
  }

  const DriveDescription description_;
  const std::string image_;
  const std::string state_path_;
  const std::string tray_path_;
  int write_fd_ = -1;
  int read_fd_ = -1;
  // The image held no data when this write opened it.
  bool image_was_empty_ = false;
  // Bytes of this write: appended (some may wait in buffer_), and those
  // handed to the image file.
  uint64_t appended_ = 0;
  uint64_t flushed_ = 0;
  DWORD failure_ = ERROR_SUCCESS;
  std::vector<char> buffer_;
  // The block being staged: its bytes so far, in the image after flushed_
  // or, for the first block, in staged_memory_, and its first failure.
  bool staging_ = false;
  bool staged_in_memory_ = false;
  uint64_t staged_ = 0;
  DWORD staged_error_ = ERROR_SUCCESS;
  std::vector<char> staged_memory_;
  // The file adopted as this write's data under a name of its own beside
  // the image (empty: none), and which file it is.
  std::string taken_path_;
  dev_t taken_device_ = 0;
  ino_t taken_inode_ = 0;
  uint64_t taken_size_ = 0;
};

class MemoryStore final : public MediumStore {
 public:
  // Without an image there is no data to contradict the description, so
  // its state holds as given (with no sectors recorded).
  explicit MemoryStore(const DriveDescription& description) {
    saved_.state = description.state;
  }

  StoredMedium Load() override { return saved_; }

  DWORD BeginWrite() override {
    pending_.clear();
    staged_.clear();
    return ERROR_SUCCESS;
  }
  DWORD Append(const void* data, size_t size) override {
    const char* bytes = static_cast<const char*>(data);
    pending_.insert(pending_.end(), bytes, bytes + size);
    return ERROR_SUCCESS;
  }
  // No file to copy into: the data comes the ordinary way.
  DWORD AppendFrom(int, uint64_t, size_t) override {
    return ERROR_NOT_SUPPORTED;
  }
  DWORD Stage(const void* data, size_t size) override {
    const char* bytes = static_cast<const char*>(data);
    staged_.insert(staged_.end(), bytes, bytes + size);
    return ERROR_SUCCESS;
  }
  DWORD CommitStaged(size_t size) override {
    size = std::min(size, staged_.size());
    pending_.insert(pending_.end(), staged_.begin(), staged_.begin() + size);
    staged_.clear();
    return ERROR_SUCCESS;
  }
  DWORD EndWrite(bool changed, const StoredMedium& result) override {
    if (changed) {
      data_.swap(pending_);
      saved_ = result;
    }
    staged_.clear();
    pending_.clear();
    pending_.shrink_to_fit();
    return ERROR_SUCCESS;
  }
  int LoadTrayOpen() const override { return -1; }
  void SaveTrayOpen(bool) override {}
  DWORD ReadAt(uint64_t offset, void* buffer, size_t size) override {
    char* out = static_cast<char*>(buffer);
    memset(out, 0, size);
    if (offset < data_.size()) {
      size_t take = std::min<uint64_t>(size, data_.size() - offset);
      memcpy(out, data_.data() + offset, take);
    }
    return ERROR_SUCCESS;
  }

 private:
  StoredMedium saved_;
  std::vector<char> data_;
  std::vector<char> pending_;
  std::vector<char> staged_;
};

}  // namespace

std::unique_ptr<MediumStore> MediumStore::Create(
    const DriveDescription& description) {
  if (description.image.empty()) {
    return std::make_unique<MemoryStore>(description);
  }
  return std::make_unique<FileStore>(description);
}

}  // namespace optical
}  // namespace winapi
