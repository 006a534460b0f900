#if !defined(_WIN32)

#include "iso9660/source_policy.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

void Describe(const struct stat& st, SourceStat* out) {
  out->size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  out->directory = S_ISDIR(st.st_mode);
  out->modified = Timestamp{static_cast<int64_t>(st.st_mtim.tv_sec),
                            static_cast<uint32_t>(st.st_mtim.tv_nsec)};
  out->volume = static_cast<uint64_t>(st.st_dev);
  out->file_id = static_cast<uint64_t>(st.st_ino);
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

SourceKind Examine(int dir_fd, const char* name, const std::string& folder, SourceStat* out,
                   int* error) {
  *error = 0;
  *out = SourceStat();
  struct stat st;
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    *error = errno;
    return SourceKind::kUnreadable;
  }
  out->link = S_ISLNK(st.st_mode);
  const SourceKind kind = Follow(dir_fd, name, folder, &st, error);
  if (kind != SourceKind::kUnreadable && kind != SourceKind::kDanglingLink) Describe(st, out);
  return kind;
}

}  // namespace

SourceKind ExamineSourcePath(const std::string& path, SourceStat* st, int* error) {
  const size_t slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
  return Examine(AT_FDCWD, path.c_str(), folder, st, error);
}

int ListSources(const std::string& folder, bool check_read, SourceStat* self,
                std::vector<SourceEntry>* entries) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    if (fd >= 0) close(fd);
    return err;
  }
  if (self != nullptr) {
    struct stat own;
    *self = SourceStat();
    if (fstat(dirfd(dir), &own) == 0) Describe(own, self);
  }
  // One examination per entry, relative to the open folder.
  while (struct dirent* d = readdir(dir)) {
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    SourceEntry entry;
    entry.name = name;
    entry.kind = Examine(dirfd(dir), name, "", &entry.stat, &entry.error);
    if (check_read && entry.kind == SourceKind::kFile &&
        faccessat(dirfd(dir), name, R_OK, AT_EACCESS) != 0) {
      entry.error = errno;
      entry.kind = SourceKind::kUnreadable;
    }
    entries->push_back(std::move(entry));
  }
  closedir(dir);
  return 0;
}

int CheckReadable(const std::string& path) {
  return access(path.c_str(), R_OK) == 0 ? 0 : errno;
}

}  // namespace iso9660

#endif  // !_WIN32
