#if defined(_WIN32)

#include "iso9660/source_policy.h"

#include <errno.h>

#include <string>
#include <vector>

#include "native_file.h"

// Windows has no FIFOs, sockets or devices among a folder's entries, and no
// kernel-made files: what is not a folder is a file. Links (reparse points)
// are followed; a target that is gone, or a folder above the link, is left
// out as on POSIX.
namespace iso9660 {
namespace {

constexpr int kMaxLevels = 4096;

bool IsRoot(const std::string& path) {
  return path.empty() || path.back() == ':' || path == "\\" || path == "/";
}

// The folders holding `path`, by their paths, from its own folder up.
bool IsFolderAbove(const std::string& path, const native::Info& target) {
  std::string up = path;
  for (int level = 0; level < kMaxLevels; ++level) {
    const size_t cut = up.find_last_of("\\/");
    std::string probe;
    if (cut == std::string::npos) {
      probe = ".";
    } else {
      up.resize(cut);
      probe = IsRoot(up) ? up + "\\" : up;
    }
    native::Info at;
    if (native::Stat(probe, true, &at) == 0 && at.volume == target.volume &&
        at.file_id == target.file_id) {
      return true;
    }
    if (cut == std::string::npos || IsRoot(up)) return false;
  }
  return false;
}

void Describe(const native::Info& info, SourceStat* out) {
  out->size = info.directory ? 0 : info.size;
  out->directory = info.directory;
  out->modified = info.modified;
  out->volume = info.volume;
  out->file_id = info.file_id;
}

}  // namespace

SourceKind ExamineSourcePath(const std::string& path, SourceStat* st, int* error) {
  *error = 0;
  *st = SourceStat();
  native::Info info;
  if (const int err = native::Stat(path, false, &info)) {
    *error = err;
    return SourceKind::kUnreadable;
  }
  st->link = info.link;
  if (info.link) {
    if (const int err = native::Stat(path, true, &info)) {
      *error = err;
      if (err == ENOENT || err == ENOTDIR) return SourceKind::kDanglingLink;
      if (err == ELOOP) return SourceKind::kLinkLoop;
      return SourceKind::kUnreadable;
    }
    Describe(info, st);
    if (info.directory && IsFolderAbove(path, info)) return SourceKind::kLinkLoop;
  } else {
    Describe(info, st);
  }
  return info.directory ? SourceKind::kDirectory : SourceKind::kFile;
}

int ListSources(const std::string& folder, bool check_read, SourceStat* self,
                std::vector<SourceEntry>* entries) {
  std::vector<std::string> names;
  if (const int err = native::ListDirectory(folder, &names)) return err;
  if (self != nullptr) {
    native::Info own;
    *self = SourceStat();
    if (native::Stat(folder, true, &own) == 0) Describe(own, self);
  }
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
  for (std::string& name : names) {
    SourceEntry entry;
    const std::string path = prefix + name;
    entry.kind = ExamineSourcePath(path, &entry.stat, &entry.error);
    if (check_read && entry.kind == SourceKind::kFile) {
      if (const int err = CheckReadable(path)) {
        entry.error = err;
        entry.kind = SourceKind::kUnreadable;
      }
    }
    entry.name = std::move(name);
    entries->push_back(std::move(entry));
  }
  return 0;
}

// Windows grants reading when a handle for it opens; opening reads nothing.
int CheckReadable(const std::string& path) {
  native::Handle file = native::kNoHandle;
  if (const int err = native::OpenForReading(path, &file)) return err;
  native::Close(file);
  return 0;
}

}  // namespace iso9660

#endif  // _WIN32
