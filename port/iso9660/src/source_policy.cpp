#include "iso9660/source_policy.h"

#include <errno.h>
#include <fcntl.h>

#include <string>
#include <vector>

namespace iso9660 {
namespace {

// The devices of the kernel's own file systems, looked up once.
bool OnKernelFileSystem(const struct stat& st) {
  static const std::vector<dev_t> kernel = [] {
    std::vector<dev_t> devices;
    for (const char* root : {"/proc", "/sys"}) {
      struct stat at;
      if (stat(root, &at) == 0) devices.push_back(at.st_dev);
    }
    return devices;
  }();
  for (dev_t device : kernel) {
    if (st.st_dev == device) return true;
  }
  return false;
}

SourceKind KindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) {
    return st.st_size == 0 && OnKernelFileSystem(st) ? SourceKind::kKernelFile
                                                     : SourceKind::kFile;
  }
  if (S_ISDIR(st.st_mode)) return SourceKind::kDirectory;
  if (S_ISFIFO(st.st_mode)) return SourceKind::kFifo;
  if (S_ISSOCK(st.st_mode)) return SourceKind::kSocket;
  return SourceKind::kDevice;
}

// Folders above an entry on disk, from its own folder up to the root: the
// folder `prefix` names (relative to dir_fd), then its parent, and so on.
constexpr int kMaxLevels = 4096;

bool IsFolderAbove(int dir_fd, std::string prefix, const struct stat& target) {
  struct stat previous {};
  for (int level = 0; level < kMaxLevels; ++level) {
    struct stat up;
    if (fstatat(dir_fd, prefix.empty() ? "." : prefix.c_str(), &up, 0) != 0) return false;
    if (up.st_dev == target.st_dev && up.st_ino == target.st_ino) return true;
    if (level > 0 && up.st_dev == previous.st_dev && up.st_ino == previous.st_ino) {
      return false;  // the root is its own parent
    }
    previous = up;
    prefix += prefix.empty() || prefix.back() == '/' ? ".." : "/..";
  }
  return false;
}

// After the entry itself was seen: follows a link with stat, which never
// opens what it reaches. A link to a folder that holds the link (". ",
// "..", or any folder further up) would put a disc's folder inside itself.
SourceKind Follow(int dir_fd, const char* name, const std::string& folder, struct stat* st,
                  int* error) {
  if (!S_ISLNK(st->st_mode)) return KindOf(*st);
  if (fstatat(dir_fd, name, st, 0) == 0) {
    if (S_ISDIR(st->st_mode) && IsFolderAbove(dir_fd, folder, *st)) return SourceKind::kLinkLoop;
    return KindOf(*st);
  }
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
  return Follow(dir_fd, name, "", st, error);
}

SourceKind ExamineSourcePath(const std::string& path, struct stat* st, int* error) {
  *error = 0;
  if (fstatat(AT_FDCWD, path.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
    *error = errno;
    return SourceKind::kUnreadable;
  }
  const size_t slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
  return Follow(AT_FDCWD, path.c_str(), folder, st, error);
}

}  // namespace iso9660
