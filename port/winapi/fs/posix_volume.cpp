#include "posix_volume.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include <winapi/errors.h>
#include <winapi/path.h>

#include "posix_attributes.h"
#include "posix_file.h"
#include "share_modes.h"

namespace winapi {
namespace fs {
namespace {

// Windows gives a process millions of handles; a POSIX process starts with
// a soft limit of descriptors (1024 on most systems) far below its hard
// one. An on-the-fly image keeps a stream per file given by name, so a
// folder's thousand files given one by one met that limit. The first open
// that meets it raises it to the hard limit, once, and tries again.
bool RaiseDescriptorLimit() {
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) {
    return false;
  }
  limit.rlim_cur = limit.rlim_max;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

int OpenDescriptor(const std::string& path, int flags, mode_t mode = 0) {
  int fd = open(path.c_str(), flags, mode);
  if (fd < 0 && errno == EMFILE && RaiseDescriptorLimit()) fd = open(path.c_str(), flags, mode);
  return fd;
}

constexpr DWORD kWriteAccess = FILE_WRITE_DATA | FILE_APPEND_DATA;
// Opens race with deletes and creations by others: retry a few times
// before reporting what the last attempt saw.
constexpr int kOpenAttempts = 8;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

std::string ParentOf(const std::string& posix) {
  size_t slash = posix.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : posix.substr(0, slash);
}

std::string NameOf(const std::string& posix) {
  size_t slash = posix.rfind('/');
  return slash == std::string::npos ? posix : posix.substr(slash + 1);
}

// A missing entry: ERROR_FILE_NOT_FOUND when its directory is there.
DWORD MissingError(const std::string& posix) {
  struct stat st;
  if (stat(ParentOf(posix).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return ERROR_FILE_NOT_FOUND;
  }
  return ERROR_PATH_NOT_FOUND;
}

// errno of a call on `posix` as Win32 reports it for a path.
DWORD PathError(int error, const std::string& posix) {
  if (error == ENOENT) return MissingError(posix);
  if (error == ENOTDIR) return ERROR_PATH_NOT_FOUND;
  return Win32FromErrno(error);
}

bool IsReadOnly(const PosixStat& st) { return !(st.mode & S_IWUSR); }

// Stats `posix`, following links; a dangling link is described as itself.
bool StatEntry(const std::string& posix, PosixStat* st, bool* dangling) {
  *dangling = false;
  if (StatPath(posix, true, st)) return true;
  int error = errno;
  if (error == ENOENT && StatPath(posix, false, st)) {
    *dangling = true;
    return true;
  }
  errno = error;
  return false;
}

DWORD InfoOfPath(const std::string& posix, EntryInfo* info) {
  PosixStat st;
  bool dangling = false;
  if (!StatEntry(posix, &st, &dangling)) return PathError(errno, posix);
  DWORD attributes = dangling ? FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE
                              : AttributesOf(st, NameOf(posix), posix);
  *info = EntryInfoOf(st, attributes);
  return ERROR_SUCCESS;
}

int OpenFlags(DWORD access, bool truncating) {
  bool read = (access & FILE_READ_DATA) != 0;
  bool write = (access & kWriteAccess) != 0 || truncating;
  int flags = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  if ((access & FILE_APPEND_DATA) && !(access & FILE_WRITE_DATA)) {
    flags |= O_APPEND;
  }
  return flags | O_CLOEXEC | O_NOCTTY;
}

class PosixVolumeImpl final : public Volume {
 public:
  UINT DriveType() const override { return DRIVE_FIXED; }

  DWORD GetInformation(const VolumePath& path, EntryInfo* info) override {
    return InfoOfPath(ResolvePosixPath(path), info);
  }

  DWORD List(const VolumePath& directory,
             std::vector<DirectoryEntry>* entries) override {
    std::string posix = ResolvePosixPath(directory);
    std::unique_ptr<DIR, DirCloser> dir(opendir(posix.c_str()));
    if (!dir) {
      int error = errno;
      return error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                 : Win32FromErrno(error);
    }
    std::string prefix = posix == "/" ? "/" : posix + "/";
    entries->clear();
    while (dirent* entry = readdir(dir.get())) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      DirectoryEntry listed;
      // An entry removed since readdir saw it is simply not listed.
      if (InfoOfPath(prefix + name, &listed.info) != ERROR_SUCCESS) continue;
      listed.name = NameFromUtf8(name);
      entries->push_back(std::move(listed));
    }
    return ERROR_SUCCESS;
  }

  DWORD OpenForReading(const VolumePath& path, const EntryInfo& /*info*/,
                       std::shared_ptr<FileObject>* file) override {
    OpenRequest request;
    request.access = FILE_READ_DATA | FILE_READ_ATTRIBUTES;
    request.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    request.flags_and_attributes = FILE_FLAG_BACKUP_SEMANTICS;
    OpenResult result;
    DWORD error = Open(path, request, &result);
    if (error == ERROR_SUCCESS) *file = std::move(result.file);
    return error;
  }

  DWORD Open(const VolumePath& path, const OpenRequest& request,
             OpenResult* result) override {
    // Nearly every open names an existing file spelt as it is on disc (the
    // log reopens its file for every line in forced-flush mode): that file
    // is opened at once and asked about afterwards, through its
    // descriptor. Whatever that cannot settle takes the long way below,
    // which answers exactly as if the quick attempt had not been made.
    DWORD quick_error = ERROR_SUCCESS;
    if (TryOpenAsSpelt(SpeltPosixPath(path), request, result, &quick_error)) {
      return quick_error;
    }
    std::string posix = ResolvePosixPath(path);
    DWORD error = ERROR_SHARING_VIOLATION;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
      bool retry = false;
      error = TryOpen(posix, request, result, &retry);
      if (!retry) return error;
    }
    return error;
  }

  DWORD ChangeAttributes(const VolumePath& path, DWORD attributes) override {
    std::string posix = ResolvePosixPath(path);
    PosixStat st;
    if (!StatPath(posix, true, &st)) return PathError(errno, posix);
    return ApplyAttributes(posix, st, NameOf(posix), attributes);
  }

  DWORD RemoveFile(const VolumePath& path) override {
    std::string posix = ResolvePosixPath(path);
    PosixStat st;
    if (!StatPath(posix, false, &st)) return PathError(errno, posix);
    // Windows refuses both; POSIX would unlink a read-only file happily.
    if (S_ISDIR(st.mode) || (S_ISREG(st.mode) && IsReadOnly(st))) {
      return ERROR_ACCESS_DENIED;
    }
    return ShareTable::Instance().WithDeleteShared({st.identity}, [&] {
      return unlink(posix.c_str()) == 0 ? ERROR_SUCCESS
                                        : PathError(errno, posix);
    });
  }

  DWORD MakeDirectory(const VolumePath& path) override {
    std::string posix = ResolvePosixPath(path);
    if (mkdir(posix.c_str(), 0777) == 0) return ERROR_SUCCESS;
    int error = errno;
    if (error == EEXIST) return ERROR_ALREADY_EXISTS;
    if (error == ENOENT || error == ENOTDIR) return ERROR_PATH_NOT_FOUND;
    return Win32FromErrno(error);
  }

  DWORD RemoveEmptyDirectory(const VolumePath& path) override {
    if (path.empty()) return ERROR_ACCESS_DENIED;
    std::string posix = ResolvePosixPath(path);
    PosixStat st;
    if (!StatPath(posix, false, &st)) return PathError(errno, posix);
    if (!S_ISDIR(st.mode)) return ERROR_DIRECTORY;
    if (IsReadOnly(st)) return ERROR_ACCESS_DENIED;
    return ShareTable::Instance().WithDeleteShared({st.identity}, [&] {
      if (rmdir(posix.c_str()) == 0) return static_cast<DWORD>(ERROR_SUCCESS);
      int error = errno;
      return error == ENOTEMPTY || error == EEXIST
                 ? static_cast<DWORD>(ERROR_DIR_NOT_EMPTY)
                 : PathError(error, posix);
    });
  }

  DWORD Rename(const VolumePath& from, const VolumePath& to,
               bool replace) override;

 private:
  // An existing file (not a directory) opened under `posix` as it is spelt:
  // true when that settled the open, with its outcome in `error`; false
  // when the long way must answer (nothing is open then).
  bool TryOpenAsSpelt(const std::string& posix, const OpenRequest& request,
                      OpenResult* result, DWORD* error);
  DWORD TryOpen(const std::string& posix, const OpenRequest& request,
                OpenResult* result, bool* retry);
};

// A descriptor of the entry being opened and what the open found.
struct OpenedEntry {
  int fd = -1;
  PosixStat st;  // of the descriptor
  bool existed = false;
  bool created = false;
  bool directory = false;
  bool path_only = false;
};

// Why an existing entry may not be opened as asked, by its type and mode;
// ERROR_SUCCESS when it may.
DWORD CheckExistingEntry(const PosixStat& st, const OpenRequest& request,
                         bool truncating) {
  const DWORD flags = request.flags_and_attributes;
  // FIFOs, sockets and devices are no Windows files: reading a FIFO would
  // wait for a writer that may never come. Asking about one is harmless.
  if (!S_ISDIR(st.mode) && !S_ISREG(st.mode) &&
      ((request.access & (FILE_READ_DATA | kWriteAccess)) || truncating)) {
    return ERROR_ACCESS_DENIED;
  }
  if (S_ISDIR(st.mode)) {
    if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) ||
        (request.access & kWriteAccess) || truncating) {
      return ERROR_ACCESS_DENIED;
    }
  } else if (IsReadOnly(st) && ((request.access & (kWriteAccess | DELETE)) ||
                                truncating)) {
    // Root may write anything; a read-only Windows file stays read-only.
    return ERROR_ACCESS_DENIED;
  }
  return ERROR_SUCCESS;
}

// The flags that open an existing entry, a directory or not, for `request`.
int OpenFlagsForExisting(bool directory, const OpenRequest& request,
                         bool truncating) {
  if (directory) {
    int flags = (request.access & FILE_READ_DATA) ? O_RDONLY : O_PATH;
    return flags | O_DIRECTORY | O_CLOEXEC;
  }
  if (!(request.access & (FILE_READ_DATA | kWriteAccess)) && !truncating) {
    // Information only: needs no permission on the file itself.
    return O_PATH | O_CLOEXEC;
  }
  return OpenFlags(request.access, truncating);
}

// Claims the share mode for `entry`, truncates and sets attributes as the
// disposition asks, and hands the descriptor to a PosixFile. The
// descriptor is closed on failure.
DWORD AdoptOpenedEntry(const OpenedEntry& entry, const std::string& posix,
                       const OpenRequest& request, OpenResult* result) {
  const DWORD disposition = request.disposition;
  const DWORD flags = request.flags_and_attributes;
  const bool truncating =
      disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  const int fd = entry.fd;

  DWORD access = request.access;
  if (flags & FILE_FLAG_DELETE_ON_CLOSE) access |= DELETE;
  std::unique_ptr<ShareClaim> claim;
  DWORD error = ShareTable::Instance().Claim(
      entry.st.identity, SharingAccess(access), request.share, &claim);
  if (error != ERROR_SUCCESS) {
    close(fd);
    return error;
  }
  if (entry.existed && truncating) {
    while (ftruncate(fd, 0) != 0) {
      if (errno != EINTR) {
        error = Win32FromErrno(errno);
        close(fd);
        return error;
      }
    }
  }
  // New contents get new attributes: those asked for, plus ARCHIVE as on
  // Windows. Failing to keep them does not fail the open.
  const DWORD kAsked =
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if ((entry.created && (flags & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) ||
      (entry.existed && disposition == CREATE_ALWAYS)) {
    ApplyAttributes(DescriptorPath(fd), entry.st, NameOf(posix),
                    (flags & kAsked) | FILE_ATTRIBUTE_ARCHIVE);
  }
  if (flags & FILE_FLAG_DELETE_ON_CLOSE) claim->SetDeleteOnClose(posix);

  PosixFile::Options options;
  options.append = (request.access & FILE_APPEND_DATA) &&
                   !(request.access & FILE_WRITE_DATA);
  options.directory = entry.directory;
  options.path_only = entry.path_only;
  result->file = std::make_shared<PosixFile>(fd, NameOf(posix),
                                             std::move(claim), options);
  result->existed = entry.existed;
  return ERROR_SUCCESS;
}

bool PosixVolumeImpl::TryOpenAsSpelt(const std::string& posix,
                                     const OpenRequest& request,
                                     OpenResult* result, DWORD* error) {
  const DWORD disposition = request.disposition;
  // CREATE_NEW fails on an existing file, and a TRUNCATE_EXISTING that may
  // not write fails on any: the long way tells.
  if (disposition == CREATE_NEW) return false;
  if (disposition == TRUNCATE_EXISTING && !(request.access & FILE_WRITE_DATA)) {
    return false;
  }
  const bool truncating =
      disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  const int open_flags = OpenFlagsForExisting(false, request, truncating);
  OpenedEntry entry;
  // Not blocking: the name may be a FIFO, which CheckExistingEntry refuses
  // once the descriptor tells what it is.
  entry.fd = OpenDescriptor(posix, open_flags | O_NONBLOCK);
  // Missing as spelt (perhaps present in another case), a directory asked
  // for writing, a permission refused: the long way finds out which and
  // reports it as Windows would.
  if (entry.fd < 0) return false;
  // Directories differ in their flags; the long way opens them afresh.
  if (!StatDescriptor(entry.fd, &entry.st) || S_ISDIR(entry.st.mode)) {
    close(entry.fd);
    return false;
  }
  *error = CheckExistingEntry(entry.st, request, truncating);
  if (*error != ERROR_SUCCESS) {
    close(entry.fd);
    return true;
  }
  if (!(open_flags & O_PATH)) fcntl(entry.fd, F_SETFL, fcntl(entry.fd, F_GETFL) & ~O_NONBLOCK);
  entry.existed = true;
  entry.path_only = (open_flags & O_PATH) != 0;
  *error = AdoptOpenedEntry(entry, posix, request, result);
  return true;
}

DWORD PosixVolumeImpl::TryOpen(const std::string& posix,
                               const OpenRequest& request, OpenResult* result,
                               bool* retry) {
  const DWORD disposition = request.disposition;
  const DWORD flags = request.flags_and_attributes;
  const bool truncating =
      disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  if (disposition == TRUNCATE_EXISTING && !(request.access & FILE_WRITE_DATA)) {
    return ERROR_ACCESS_DENIED;
  }

  PosixStat st;
  bool exists = StatPath(posix, true, &st);
  if (!exists && errno != ENOENT) return PathError(errno, posix);

  OpenedEntry entry;
  if (!exists) {
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
      return MissingError(posix);
    }
    mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    entry.fd = OpenDescriptor(posix, OpenFlags(request.access, true) | O_CREAT | O_EXCL, mode);
    if (entry.fd < 0) {
      if (errno == EEXIST) {
        *retry = true;  // made by someone else meanwhile
        return ERROR_FILE_EXISTS;
      }
      return PathError(errno, posix);
    }
    entry.created = true;
  } else {
    if (disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
    entry.directory = S_ISDIR(st.mode);
    DWORD refused = CheckExistingEntry(st, request, truncating);
    if (refused != ERROR_SUCCESS) return refused;
    int open_flags = OpenFlagsForExisting(entry.directory, request, truncating);
    entry.path_only = (open_flags & O_PATH) != 0;
    entry.fd = OpenDescriptor(posix, open_flags);
    if (entry.fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) {
        *retry = true;  // removed or replaced meanwhile
        return MissingError(posix);
      }
      return PathError(errno, posix);
    }
  }

  if (!StatDescriptor(entry.fd, &entry.st)) {
    DWORD error = Win32FromErrno(errno);
    close(entry.fd);
    return error;
  }
  if (exists && !(entry.st.identity == st.identity)) {
    close(entry.fd);
    *retry = true;
    return ERROR_SHARING_VIOLATION;
  }
  entry.existed = exists;
  return AdoptOpenedEntry(entry, posix, request, result);
}

DWORD PosixVolumeImpl::Rename(const VolumePath& from, const VolumePath& to,
                              bool replace) {
  if (from.empty() || to.empty()) return ERROR_ACCESS_DENIED;
  std::string source = ResolvePosixPath(from);
  PosixStat source_st;
  if (!StatPath(source, false, &source_st)) return PathError(errno, source);

  std::string target = ResolvePosixPath(to);
  PosixStat target_st;
  bool target_exists = StatPath(target, false, &target_st);
  std::vector<FileIdentity> identities = {source_st.identity};
  if (target_exists && target_st.identity == source_st.identity) {
    // The same entry under another spelling: a change of case, which the
    // case-insensitive lookup found as the source itself.
    VolumePath parent(to.begin(), to.end() - 1);
    std::string typed = ResolvePosixPath(parent);
    target = (typed == "/" ? "" : typed) + "/" + NameToUtf8(to.back());
    if (target == source) return ERROR_SUCCESS;
    target_exists = false;
  } else if (target_exists) {
    if (!replace) return ERROR_ALREADY_EXISTS;
    // Windows replaces files only, and never a read-only one.
    if (S_ISDIR(target_st.mode) || S_ISDIR(source_st.mode)) {
      return ERROR_ACCESS_DENIED;
    }
    if (S_ISREG(target_st.mode) && IsReadOnly(target_st)) {
      return ERROR_ACCESS_DENIED;
    }
    identities.push_back(target_st.identity);
  }

  return ShareTable::Instance().WithDeleteShared(identities, [&]() -> DWORD {
    int result;
    if (target_exists) {
      result = rename(source.c_str(), target.c_str());
    } else {
      // Not replacing: whatever appeared at the target meanwhile stays.
      result = renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(),
                         RENAME_NOREPLACE);
      if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        struct stat st;
        if (lstat(target.c_str(), &st) == 0) return ERROR_ALREADY_EXISTS;
        result = rename(source.c_str(), target.c_str());
      }
    }
    if (result == 0) return ERROR_SUCCESS;
    int error = errno;
    if (error == EEXIST) return replace ? ERROR_ACCESS_DENIED : ERROR_ALREADY_EXISTS;
    if (error == EXDEV) return ERROR_NOT_SAME_DEVICE;
    if (error == ENOENT || error == ENOTDIR) return ERROR_PATH_NOT_FOUND;
    return Win32FromErrno(error);
  });
}

}  // namespace

std::shared_ptr<Volume> PosixVolume() {
  static std::shared_ptr<Volume>* volume =
      new std::shared_ptr<Volume>(std::make_shared<PosixVolumeImpl>());
  return *volume;
}

}  // namespace fs
}  // namespace winapi
