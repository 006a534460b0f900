#include "kit/directory_tree.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <utility>

#include <iso9660/source_policy.h>
#include <winapi/clock.h>
#include <winapi/errors.h>
#include <winapi/path.h>

#include "skip_reason.h"

namespace {

using Children = std::vector<std::unique_ptr<DirectoryTreeEntry>>;

bool NameLess(const std::wstring& a, const std::wstring& b) {
  const int folded = winapi::CompareNamesNoCase(a, b);
  return folded != 0 ? folded < 0 : a < b;
}

bool EntryLess(const std::unique_ptr<DirectoryTreeEntry>& a,
               const std::unique_ptr<DirectoryTreeEntry>& b) {
  return NameLess(a->name, b->name);
}

void SortChildren(DirectoryTreeEntry* folder) {
  std::sort(folder->children.begin(), folder->children.end(), EntryLess);
}

FILETIME ToFileTime(winapi::clock::Ticks ticks) {
  const uint64_t value = ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

FILETIME FromStat(const struct stat& st) {
  return ToFileTime(winapi::clock::FromUnixSeconds(st.st_mtim.tv_sec) +
                    st.st_mtim.tv_nsec / 100);
}

std::unique_ptr<DirectoryTreeEntry> MadeFolder(const std::wstring& name) {
  auto folder = std::make_unique<DirectoryTreeEntry>();
  folder->name = name;
  folder->directory = true;
  folder->attributes = FILE_ATTRIBUTE_DIRECTORY;
  folder->last_write = ToFileTime(winapi::clock::Now());
  return folder;
}

// The folder `name` below `parent`, made when it is missing; a file of that
// name gives way to it.
DirectoryTreeEntry* FolderIn(DirectoryTreeEntry* parent, const std::wstring& name) {
  for (auto& child : parent->children) {
    if (winapi::NamesEqualNoCase(child->name, name)) {
      if (!child->directory) child = MadeFolder(name);
      return child.get();
    }
  }
  parent->children.push_back(MadeFolder(name));
  return parent->children.back().get();
}

// Walks one source folder by the rules of iso9660/source_policy.h: what
// they leave out, and what cannot be listed or read, is recorded in the
// tree's skips. Folders already on the way down (a link to an ancestor)
// are never entered twice, so a loop of links ends.
class Scanner {
 public:
  Scanner(DWORD flags, DirectoryTree* tree) : flags_(flags), tree_(tree) {}

  void Skip(const std::string& path, DWORD reason, int err = 0) {
    tree_->AddSkip({winapi::PosixToWindowsPath(path), reason,
                    err != 0 ? winapi::Win32FromErrno(err) : 0});
  }

  void ScanFolder(const std::string& path, const struct stat& st,
                  DirectoryTreeEntry* into) {
    const auto folder = std::make_shared<const std::string>(path);
    const std::pair<dev_t, ino_t> id(st.st_dev, st.st_ino);
    ancestors_.push_back(id);
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (dir == nullptr) {
      const int err = errno;
      if (fd >= 0) close(fd);
      Skip(path, DT_SKIP_UNREADABLE, err);
      ancestors_.pop_back();
      return;
    }
    while (struct dirent* d = readdir(dir)) {
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
        continue;
      }
      std::string child_path = path;
      if (child_path.empty() || child_path.back() != '/') child_path += '/';
      child_path += name;
      struct stat child_st;
      int err = 0;
      iso9660::SourceKind kind = iso9660::ExamineSource(dirfd(dir), name, &child_st, &err);
      if (kind == iso9660::SourceKind::kDirectory && IsAncestor(child_st)) {
        kind = iso9660::SourceKind::kLinkLoop;
      }
      if (kind == iso9660::SourceKind::kFile &&
          faccessat(dirfd(dir), name, R_OK, AT_EACCESS) != 0) {
        err = errno;
        kind = iso9660::SourceKind::kUnreadable;
      }
      const bool is_dir = kind == iso9660::SourceKind::kDirectory;
      if (is_dir && !(flags_ & DT_RECURSE)) continue;
      if (!iso9660::IsIncluded(kind)) {
        Skip(child_path, kit::SkipReasonOf(kind), err);
        continue;
      }
      auto entry = MakeEntry(folder, name, child_path, winapi::NameFromUtf8(name), child_st);
      if (!entry) continue;
      if (is_dir) ScanFolder(child_path, child_st, entry.get());
      into->children.push_back(std::move(entry));
    }
    closedir(dir);
    SortChildren(into);
    ancestors_.pop_back();
  }

  // An entry for the source `source_name` in `folder` (at `path`), or null
  // when the flags leave it out.
  std::unique_ptr<DirectoryTreeEntry> MakeEntry(
      const std::shared_ptr<const std::string>& folder, const std::string& source_name,
      const std::string& path, const std::wstring& name, const struct stat& st) {
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (!name.empty() && name[0] == L'.') attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (NeedsAttributes()) {
      const DWORD stored =
          GetFileAttributesW(winapi::PosixToWindowsPath(path).c_str());
      if (stored != INVALID_FILE_ATTRIBUTES) attributes |= stored;
      if (!(flags_ & DT_HIDDEN) && (attributes & FILE_ATTRIBUTE_HIDDEN)) return nullptr;
      if (!(flags_ & DT_SYSTEM) && (attributes & FILE_ATTRIBUTE_SYSTEM)) return nullptr;
      if ((flags_ & DT_ARCHIVE_ONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(attributes & FILE_ATTRIBUTE_ARCHIVE)) {
        return nullptr;
      }
    }
    auto entry = std::make_unique<DirectoryTreeEntry>();
    entry->name = name;
    entry->source_folder = folder;
    entry->source_name = source_name;
    entry->directory = S_ISDIR(st.st_mode);
    entry->size = entry->directory ? 0 : static_cast<uint64_t>(st.st_size);
    entry->last_write = FromStat(st);
    entry->attributes = attributes;
    return entry;
  }

 private:
  // The system's attributes are asked for only when a flag filters by them:
  // a folder of thousands of files then costs one stat per file.
  bool NeedsAttributes() const {
    return !(flags_ & DT_HIDDEN) || !(flags_ & DT_SYSTEM) || (flags_ & DT_ARCHIVE_ONLY);
  }

  bool IsAncestor(const struct stat& st) const {
    return std::find(ancestors_.begin(), ancestors_.end(),
                     std::make_pair(st.st_dev, st.st_ino)) != ancestors_.end();
  }

  const DWORD flags_;
  DirectoryTree* const tree_;
  std::vector<std::pair<dev_t, ino_t>> ancestors_;
};

std::vector<std::wstring> SplitImagePath(const wchar_t* path) {
  std::vector<std::wstring> parts;
  std::wstring part;
  for (const wchar_t* p = path; p != nullptr && *p; ++p) {
    if (*p == L'\\' || *p == L'/') {
      if (!part.empty() && part != L".") parts.push_back(part);
      part.clear();
    } else {
      part += *p;
    }
  }
  if (!part.empty() && part != L".") parts.push_back(part);
  return parts;
}

void MergeChildren(DirectoryTreeEntry* into, DirectoryTreeEntry* from) {
  Children added;
  for (auto& child : from->children) {
    // Both lists are in the kit's order, so a name is found by halving.
    auto at = std::lower_bound(into->children.begin(), into->children.end(), child,
                               EntryLess);
    DirectoryTreeEntry* same = nullptr;
    if (at != into->children.end() && (*at)->name == child->name) {
      same = at->get();
    } else {
      // No exact match: the first entry that differs only by case.
      auto first = std::lower_bound(
          into->children.begin(), into->children.end(), child,
          [](const std::unique_ptr<DirectoryTreeEntry>& a,
             const std::unique_ptr<DirectoryTreeEntry>& b) {
            return winapi::CompareNamesNoCase(a->name, b->name) < 0;
          });
      if (first != into->children.end() &&
          winapi::NamesEqualNoCase((*first)->name, child->name)) {
        same = first->get();
      }
    }
    if (same == nullptr) {
      added.push_back(std::move(child));
    } else if (same->directory && child->directory) {
      MergeChildren(same, child.get());
    } else {
      const bool renamed = same->name != child->name;
      *same = std::move(*child);
      // The halving above needs the order kept; a new spelling may move it.
      if (renamed) SortChildren(into);
    }
  }
  from->children.clear();
  for (auto& child : added) into->children.push_back(std::move(child));
  SortChildren(into);
}

uint64_t Count(const DirectoryTreeEntry& folder) {
  uint64_t n = folder.children.size();
  for (const auto& child : folder.children) {
    if (child->directory) n += Count(*child);
  }
  return n;
}

}  // namespace

std::string DirectoryTreeEntry::SourcePath() const {
  if (!source_folder) return std::string();
  std::string path = *source_folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += source_name;
  return path;
}

DirectoryTreeEntry* DirectoryTreeEntry::Find(const std::wstring& child_name) const {
  for (const auto& child : children) {
    if (winapi::NamesEqualNoCase(child->name, child_name)) return child.get();
  }
  return nullptr;
}

DirectoryTree::DirectoryTree() {
  root_.directory = true;
  root_.attributes = FILE_ATTRIBUTE_DIRECTORY;
  root_.last_write = ToFileTime(winapi::clock::Now());
}

DirectoryTree::~DirectoryTree() {}

void DirectoryTree::Merge(DirectoryTree* other) {
  if (other == nullptr || other == this) return;
  MergeChildren(&root_, &other->root_);
  for (DirectoryTreeSkip& skip : other->skipped_) skipped_.push_back(std::move(skip));
  other->skipped_.clear();
}

const wchar_t* DirectoryTreeSkipText(DWORD reason) {
  switch (reason) {
    case DT_SKIP_FIFO:
      return L"a FIFO";
    case DT_SKIP_SOCKET:
      return L"a socket";
    case DT_SKIP_DEVICE:
      return L"a device";
    case DT_SKIP_DANGLING_LINK:
      return L"a link to nothing";
    case DT_SKIP_LINK_LOOP:
      return L"a link that loops back to a folder above it";
    case DT_SKIP_KERNEL_FILE:
      return L"a file the system makes up as it is read, of no known size";
    case DT_SKIP_UNREADABLE:
      return L"cannot be read";
    default:
      return L"";
  }
}

uint64_t DirectoryTree::CountEntries() const { return Count(root_); }

DirectoryTree* DirectoryTreeFromPathSpec(const wchar_t* source,
                                         const wchar_t* destination, DWORD flags) {
  if (source == nullptr || *source == L'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  winapi::ParsedPath parsed;
  DWORD error = winapi::ParseWindowsPath(source, &parsed);
  std::string posix;
  if (error == ERROR_SUCCESS) error = winapi::WindowsToPosixPath(source, &posix);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return nullptr;
  }
  struct stat st;
  int err = 0;
  const iso9660::SourceKind kind = iso9660::ExamineSourcePath(posix, &st, &err);
  if (kind == iso9660::SourceKind::kUnreadable || kind == iso9660::SourceKind::kDanglingLink) {
    SetLastError(winapi::Win32FromErrno(err));
    return nullptr;
  }
  const bool is_dir = S_ISDIR(st.st_mode);
  try {
    std::unique_ptr<DirectoryTree> tree(new DirectoryTree);
    std::vector<std::wstring> folders = SplitImagePath(destination);
    // "\" names the root: only a missing destination is mirrored.
    const bool no_destination = destination == nullptr || *destination == L'\0';
    if (no_destination && (flags & DT_MIRROR_PATH)) {
      folders = parsed.components;
      // A file is placed in its own folder, not in a folder of its name.
      if (!is_dir && !folders.empty()) folders.pop_back();
    }
    DirectoryTreeEntry* at = &tree->root();
    for (const std::wstring& folder : folders) at = FolderIn(at, folder);
    Scanner scanner(flags | (is_dir ? 0 : DT_RECURSE), tree.get());
    if (!iso9660::IsIncluded(kind)) {
      scanner.Skip(posix, kit::SkipReasonOf(kind), err);
    } else if (is_dir) {
      scanner.ScanFolder(posix, st, at);
    } else if (access(posix.c_str(), R_OK) != 0) {
      scanner.Skip(posix, DT_SKIP_UNREADABLE, errno);
    } else {
      const size_t slash = posix.find_last_of('/');
      const std::string source_name =
          slash == std::string::npos ? posix : posix.substr(slash + 1);
      const auto folder = std::make_shared<const std::string>(
          slash == std::string::npos ? std::string(".") : posix.substr(0, slash + 1));
      auto entry = scanner.MakeEntry(folder, source_name, posix,
                                     winapi::NameFromUtf8(source_name), st);
      if (entry) {
        at->children.push_back(std::move(entry));
        SortChildren(at);
      }
    }
    return tree.release();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

BOOL MergeDirectoryTree(DirectoryTree* into, DirectoryTree* from) {
  if (into == nullptr || from == nullptr) return FALSE;
  into->Merge(from);
  return TRUE;
}

void DestroyDirectoryTree(DirectoryTree* tree) { delete tree; }
