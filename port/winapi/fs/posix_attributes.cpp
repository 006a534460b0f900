/*
 * Translates between what POSIX tells of an entry and the attributes, times and identity that
 * Windows callers expect. A stat by path or by descriptor ends in one PosixStat, from which
 * AttributesOf and then EntryInfoOf build the Windows view. ApplyAttributes goes the other way,
 * into an extended attribute and the mode bits. Both directions must agree on DefaultStored,
 * because a record equal to it is removed instead of written.
 */
#include "posix_attributes.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

#include <winapi/clock.h>
#include <winapi/errors.h>

namespace winapi {
namespace fs {
namespace {

// Only these bits enter the record or are taken from it. READONLY lives in the mode and DIRECTORY
// in the file type, so a record can contradict neither.
constexpr DWORD kStoredAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

bool IsDotName(std::string_view name) {
  return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

// What an entry without a record reports of the stored attributes.
DWORD DefaultStored(mode_t mode) {
  return S_ISDIR(mode) ? 0 : FILE_ATTRIBUTE_ARCHIVE;
}

// Returns false for a missing or empty record, one too long for the buffer (getxattr fails with
// ERANGE) and text without a leading hex number. "0x00000022" yields 0x22, HIDDEN and ARCHIVE.
bool ReadStored(const std::string& path, DWORD* stored) {
  char text[32];
  ssize_t length = getxattr(path.c_str(), kAttributesXattr, text,
                            sizeof text - 1);
  if (length <= 0) return false;
  text[length] = '\0';
  char* end = nullptr;
  unsigned long value = strtoul(text, &end, 16);
  if (end == text) return false;
  *stored = static_cast<DWORD>(value) & kStoredAttributes;
  return true;
}

bool IsUnsupported(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP;
}

void FromStatx(const struct statx& sx, PosixStat* out) {
  out->mode = sx.stx_mode;
  out->identity.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  out->identity.inode = sx.stx_ino;
  out->links = sx.stx_nlink;
  out->size = static_cast<off_t>(sx.stx_size);
  out->access_time = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
  out->write_time = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  out->change_time = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
  // statx can succeed on a file system that keeps no birth time; only the mask tells.
  out->has_birth_time = (sx.stx_mask & STATX_BTIME) != 0;
  if (out->has_birth_time) {
    out->birth_time = {sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec};
  }
}

void FromStat(const struct stat& st, PosixStat* out) {
  out->mode = st.st_mode;
  out->identity.device = st.st_dev;
  out->identity.inode = st.st_ino;
  out->links = st.st_nlink;
  out->size = st.st_size;
  out->access_time = st.st_atim;
  out->write_time = st.st_mtim;
  out->change_time = st.st_ctim;
  out->has_birth_time = false;
}

bool StatAt(int dirfd, const char* path, int flags, PosixStat* out) {
  struct statx sx;
  if (statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
    FromStatx(sx, out);
    return true;
  }
  // Only a kernel without statx gets the fallback. Other errors are the real answer, and errno
  // must reach the caller unchanged.
  if (errno != ENOSYS) return false;
  struct stat st;
  if (fstatat(dirfd, path, &st, flags) != 0) return false;
  FromStat(st, out);
  return true;
}

}  // namespace

bool StatPath(const std::string& path, bool follow, PosixStat* out) {
  return StatAt(AT_FDCWD, path.c_str(), follow ? 0 : AT_SYMLINK_NOFOLLOW, out);
}

// The empty path with AT_EMPTY_PATH asks about the descriptor itself, which works for O_PATH
// descriptors too.
bool StatDescriptor(int fd, PosixStat* out) {
  return StatAt(fd, "", AT_EMPTY_PATH, out);
}

// The name leads to the open file even after a rename, but holds only while `fd` stays open.
std::string DescriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// The dot rule and the record are joined by OR, so a dot name stays HIDDEN whatever its record
// says. A writable ".profile" without a record gives 0x02 | 0x20 = 0x22.
DWORD AttributesOf(const PosixStat& st, std::string_view name,
                   const std::string& attribute_path) {
  DWORD attributes = 0;
  if (S_ISDIR(st.mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  if (IsDotName(name)) attributes |= FILE_ATTRIBUTE_HIDDEN;
  DWORD stored = 0;
  if (!ReadStored(attribute_path, &stored)) stored = DefaultStored(st.mode);
  attributes |= stored;
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

EntryInfo EntryInfoOf(const PosixStat& st, DWORD attributes) {
  EntryInfo info;
  info.attributes = attributes;
  // Without a birth time the earlier of the change and write times is the
  // best stand-in: a creation time after the last write would surprise.
  struct timespec birth = st.birth_time;
  if (!st.has_birth_time) {
    bool change_first =
        st.change_time.tv_sec < st.write_time.tv_sec ||
        (st.change_time.tv_sec == st.write_time.tv_sec &&
         st.change_time.tv_nsec < st.write_time.tv_nsec);
    birth = change_first ? st.change_time : st.write_time;
  }
  info.creation_time = FileTimeFromTimespec(birth);
  info.last_access_time = FileTimeFromTimespec(st.access_time);
  info.last_write_time = FileTimeFromTimespec(st.write_time);
  info.size = S_ISDIR(st.mode) ? 0 : static_cast<ULONGLONG>(st.size);
  uint64_t device = static_cast<uint64_t>(st.identity.device);
  // Folds the upper half of the device number into the lower, so that both count in the 32-bit
  // serial.
  info.volume_serial = static_cast<DWORD>(device ^ (device >> 32));
  info.file_index = static_cast<ULONGLONG>(st.identity.inode);
  info.link_count = static_cast<DWORD>(st.links);
  return info;
}

DWORD ApplyAttributes(const std::string& path, const PosixStat& st,
                      std::string_view name, DWORD attributes) {
  DWORD stored = attributes & kStoredAttributes;
  // Setting FILE_ATTRIBUTE_NORMAL on a file leaves stored at 0, which differs from its default
  // ARCHIVE, so "0x00000000" is written; that is how a cleared ARCHIVE is remembered. On a
  // directory 0 is the default and the record goes.
  if (stored == DefaultStored(st.mode)) {
    if (removexattr(path.c_str(), kAttributesXattr) != 0 && errno != ENODATA &&
        !IsUnsupported(errno)) {
      return Win32FromErrno(errno);
    }
  } else {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(stored));
    // The length 10 is "0x" and eight digits, without the terminating zero; ReadStored adds its
    // own.
    if (setxattr(path.c_str(), kAttributesXattr, text, 10, 0) != 0) {
      if (!IsUnsupported(errno)) return Win32FromErrno(errno);
      DWORD needed = stored & FILE_ATTRIBUTE_SYSTEM;
      if ((stored & FILE_ATTRIBUTE_HIDDEN) && !IsDotName(name)) {
        needed |= FILE_ATTRIBUTE_HIDDEN;
      }
      // Returning before the chmod keeps a refused request from changing READONLY.
      if (needed) return ERROR_NOT_SUPPORTED;
    }
  }
  mode_t mode = st.mode & 07777;
  // READONLY takes write permission from everyone, but clearing it gives it back to the owner
  // alone: 0664 becomes 0444, then 0644.
  mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY)
                      ? (mode & ~static_cast<mode_t>(0222))
                      : (mode | S_IWUSR);
  if (wanted != mode && chmod(path.c_str(), wanted) != 0) {
    return Win32FromErrno(errno);
  }
  return ERROR_SUCCESS;
}

// Counts in steps of 100 ns, so 199 ns becomes one tick. Times before the FILETIME epoch of 1601
// are held at zero, as a negative count would turn into a huge unsigned one.
FILETIME FileTimeFromTimespec(const struct timespec& time) {
  clock::Ticks ticks = clock::FromUnixSeconds(time.tv_sec) + time.tv_nsec / 100;
  if (ticks < 0) ticks = 0;
  FILETIME result;
  result.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks));
  result.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return result;
}

struct timespec TimespecFromFileTime(const FILETIME& time) {
  int64_t ticks = static_cast<int64_t>(
      (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  int64_t since_epoch = ticks - clock::kUnixEpochTicks;
  int64_t seconds = since_epoch / clock::kTicksPerSecond;
  int64_t rest = since_epoch % clock::kTicksPerSecond;
  // Division rounds toward zero, but tv_nsec may not be negative. One tick before 1970 gives 0
  // seconds and rest -1, corrected to -1 second and 999999900 ns.
  if (rest < 0) {
    rest += clock::kTicksPerSecond;
    --seconds;
  }
  struct timespec result;
  result.tv_sec = static_cast<time_t>(seconds);
  result.tv_nsec = static_cast<long>(rest * 100);
  return result;
}

}  // namespace fs
}  // namespace winapi
