#include "iso9660/source_policy.h"

#include <errno.h>
#include <fcntl.h>

namespace iso9660 {
namespace {

SourceKind KindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return SourceKind::kFile;
  if (S_ISDIR(st.st_mode)) return SourceKind::kDirectory;
  if (S_ISFIFO(st.st_mode)) return SourceKind::kFifo;
  if (S_ISSOCK(st.st_mode)) return SourceKind::kSocket;
  return SourceKind::kDevice;
}

// After the entry itself was seen: follows a link with stat, which never
// opens what it reaches.
SourceKind Follow(int dir_fd, const char* name, struct stat* st, int* error) {
  if (!S_ISLNK(st->st_mode)) return KindOf(*st);
  if (fstatat(dir_fd, name, st, 0) == 0) return KindOf(*st);
  *error = errno;
  if (*error == ENOENT || *error == ENOTDIR) return SourceKind::kDanglingLink;
  if (*error == ELOOP) return SourceKind::kLinkLoop;
  return SourceKind::kUnreadable;
}

}  // namespace

SourceKind ExamineSource(int dir_fd, const char* name, struct stat* st, int* error) {
  *error = 0;
  if (fstatat(dir_fd, name, st, AT_SYMLINK_NOFOLLOW) != 0) {
    *error = errno;
    return SourceKind::kUnreadable;
  }
  return Follow(dir_fd, name, st, error);
}

SourceKind ExamineSourcePath(const std::string& path, struct stat* st, int* error) {
  return ExamineSource(AT_FDCWD, path.c_str(), st, error);
}

const char* LeftOutReason(SourceKind kind) {
  switch (kind) {
    case SourceKind::kFifo:
      return "a FIFO";
    case SourceKind::kSocket:
      return "a socket";
    case SourceKind::kDevice:
      return "a device";
    case SourceKind::kDanglingLink:
      return "a link to nothing";
    case SourceKind::kLinkLoop:
      return "a link that loops back to a folder above it";
    case SourceKind::kUnreadable:
      return "an entry that cannot be examined";
    default:
      return "";
  }
}

}  // namespace iso9660
