#include "kit/directory_tree.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include <iso9660/source_policy.h>

#include "kit_system.h"

#include "skip_reason.h"
#include "tree_entry.h"

namespace {

using Access = DirectoryTreeEntryAccess;

bool EntryLess(const DirectoryTreeEntryPtr& a, const DirectoryTreeEntryPtr& b) {
  return EntryNameLess(*a, *b);
}

// Sorted again whenever entries come in, and then no larger than it needs
// to be: a tree's folders may hold hundreds of thousands of entries.
void SortChildren(DirectoryTreeEntry* folder) {
  if (folder->children().empty()) return;
  DirectoryTreeChildren& children = Access::Children(folder);
  std::sort(children.begin(), children.end(), EntryLess);
  children.shrink_to_fit();
}

DirectoryTreeEntryPtr MadeFolder(const std::wstring& name) {
  return Access::MakeFolder(name, kit::sys::Now());
}

// The folder `name` below `parent`, made when it is missing; a file of that
// name gives way to it.
DirectoryTreeEntry* FolderIn(DirectoryTreeEntry* parent, const std::wstring& name) {
  DirectoryTreeChildren& children = Access::Children(parent);
  for (auto& child : children) {
    if (kit::sys::NamesEqualNoCase(child->name(), name)) {
      if (!child->directory()) child = MadeFolder(name);
      return child.get();
    }
  }
  children.push_back(MadeFolder(name));
  return children.back().get();
}

// Walks one source folder by the rules of iso9660/source_policy.h: what
// they leave out, and what cannot be listed or read, is recorded in the
// tree's skips. Folders already on the way down (a link to an ancestor)
// are never entered twice, so a loop of links ends.
class Scanner {
 public:
  Scanner(DWORD flags, DirectoryTree* tree) : flags_(flags), tree_(tree) {}

  void Skip(const std::string& path, DWORD reason, DWORD error = 0) {
    tree_->AddSkip({kit::sys::WindowsPath(path), reason, error});
  }

  void ScanFolder(const std::string& path, const kit::sys::SourceInfo& st,
                  DirectoryTreeEntry* into) {
    const kit::SourceFolderHold folder(path);
    const std::pair<uint64_t, uint64_t> id(st.volume, st.file_id);
    ancestors_.push_back(id);
    std::vector<std::pair<std::string, kit::sys::SourceInfo>> found;
    if (const DWORD error = kit::sys::ListFolder(path, nullptr, &found)) {
      Skip(path, DT_SKIP_UNREADABLE, error);
      ancestors_.pop_back();
      return;
    }
    for (auto& [name, child_st] : found) {
      const std::string child_path = kit::sys::ChildPath(path, name);
      if (child_st.kind == iso9660::SourceKind::kDirectory && IsAncestor(child_st)) {
        child_st.kind = iso9660::SourceKind::kLinkLoop;
      }
      const bool is_dir = child_st.kind == iso9660::SourceKind::kDirectory;
      if (is_dir && !(flags_ & DT_RECURSE)) continue;
      if (!iso9660::IsIncluded(child_st.kind)) {
        Skip(child_path, kit::SkipReasonOf(child_st.kind), child_st.error);
        continue;
      }
      auto entry = MakeEntry(folder.get(), name, child_path, child_st);
      if (!entry) continue;
      if (is_dir) ScanFolder(child_path, child_st, entry.get());
      Access::Children(into).push_back(std::move(entry));
    }
    SortChildren(into);
    ancestors_.pop_back();
  }

  // An entry for the source `source_name` in `folder` (at `path`), or null
  // when the flags leave it out.
  DirectoryTreeEntryPtr MakeEntry(kit::SourceFolderNumber folder, const std::string& source_name,
                                  const std::string& path, const kit::sys::SourceInfo& st) {
    const std::wstring name = kit::sys::NameFromEngine(source_name);
    DWORD attributes = st.directory ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (!name.empty() && name[0] == L'.') attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (NeedsAttributes()) {
      const DWORD stored = kit::sys::StoredAttributes(path);
      if (stored != INVALID_FILE_ATTRIBUTES) attributes |= stored;
      if (!(flags_ & DT_HIDDEN) && (attributes & FILE_ATTRIBUTE_HIDDEN)) return nullptr;
      if (!(flags_ & DT_SYSTEM) && (attributes & FILE_ATTRIBUTE_SYSTEM)) return nullptr;
      if ((flags_ & DT_ARCHIVE_ONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(attributes & FILE_ATTRIBUTE_ARCHIVE)) {
        return nullptr;
      }
    }
    return Access::MakeSourced(name, source_name, folder, st.directory, st.size, st.last_write,
                               attributes);
  }

 private:
  // The system's attributes are asked for only when a flag filters by them:
  // a folder of thousands of files then costs one stat per file.
  bool NeedsAttributes() const {
    return !(flags_ & DT_HIDDEN) || !(flags_ & DT_SYSTEM) || (flags_ & DT_ARCHIVE_ONLY);
  }

  bool IsAncestor(const kit::sys::SourceInfo& st) const {
    return std::find(ancestors_.begin(), ancestors_.end(),
                     std::make_pair(st.volume, st.file_id)) != ancestors_.end();
  }

  const DWORD flags_;
  DirectoryTree* const tree_;
  std::vector<std::pair<uint64_t, uint64_t>> ancestors_;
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
  if (from->children().empty()) return;
  DirectoryTreeChildren& here = Access::Children(into);
  DirectoryTreeChildren& there = Access::Children(from);
  DirectoryTreeChildren added;
  for (auto& child : there) {
    // Both lists are in the kit's order, so a name is found by halving.
    auto same = std::lower_bound(here.begin(), here.end(), child, EntryLess);
    if (same == here.end() || !EntryNamesEqual(**same, *child)) {
      // No exact match: the first entry that differs only by case.
      same = std::lower_bound(here.begin(), here.end(), child,
                              [](const DirectoryTreeEntryPtr& a, const DirectoryTreeEntryPtr& b) {
                                return CompareEntryNamesNoCase(*a, *b) < 0;
                              });
      if (same != here.end() && !EntryNamesEqualNoCase(**same, *child)) same = here.end();
    }
    if (same == here.end()) {
      added.push_back(std::move(child));
    } else if ((*same)->directory() && child->directory()) {
      MergeChildren(same->get(), child.get());
    } else {
      const bool renamed = !EntryNamesEqual(**same, *child);
      *same = std::move(child);
      // The halving above needs the order kept; a new spelling may move it.
      if (renamed) SortChildren(into);
    }
  }
  there.clear();
  if (added.empty()) return;
  // Both lists are in the kit's order, so they are merged, not sorted
  // again, and the list grows as vectors do instead of to its exact size:
  // a folder's entries given one source each (the tool's "TREE/") then cost
  // a step each, where a sort and a reallocation of the whole folder per
  // entry made 20,000 files take a minute.
  const size_t kept = here.size();
  for (auto& child : added) here.push_back(std::move(child));
  if (kept != 0 && EntryLess(here[kept], here[kept - 1])) {
    std::inplace_merge(here.begin(), here.begin() + static_cast<std::ptrdiff_t>(kept),
                       here.end(), EntryLess);
  }
}

uint64_t Count(const DirectoryTreeEntry& folder) {
  uint64_t n = folder.children().size();
  for (const auto& child : folder.children()) {
    if (child->directory()) n += Count(*child);
  }
  return n;
}

// The tree of one examined source (a folder with its contents, or a file)
// below `destination`, or below its own folders with DT_MIRROR_PATH.
DirectoryTree* TreeOf(const std::string& posix, const kit::sys::SourceInfo& st,
                      const std::vector<std::wstring>& components,
                      const wchar_t* destination, DWORD flags) {
  const bool is_dir = st.directory;
  try {
    std::unique_ptr<DirectoryTree> tree(new DirectoryTree);
    std::vector<std::wstring> folders = SplitImagePath(destination);
    // "\" names the root: only a missing destination is mirrored.
    const bool no_destination = destination == nullptr || *destination == L'\0';
    if (no_destination && (flags & DT_MIRROR_PATH)) {
      folders = components;
      // A file is placed in its own folder, not in a folder of its name.
      if (!is_dir && !folders.empty()) folders.pop_back();
    }
    DirectoryTreeEntry* at = &tree->root();
    for (const std::wstring& folder : folders) at = FolderIn(at, folder);
    Scanner scanner(flags | (is_dir ? 0 : DT_RECURSE), tree.get());
    DWORD unreadable = ERROR_SUCCESS;
    if (!iso9660::IsIncluded(st.kind)) {
      scanner.Skip(posix, kit::SkipReasonOf(st.kind), st.error);
    } else if (is_dir) {
      // The folder's contents go into its own place on the disc, which is
      // that folder again: it keeps the folder's time, not the time of the
      // build. (The root keeps the volume's.)
      if (at != &tree->root()) Access::SetLastWrite(at, st.last_write);
      scanner.ScanFolder(posix, st, at);
    } else if ((unreadable = kit::sys::CheckReadable(posix)) != ERROR_SUCCESS) {
      scanner.Skip(posix, DT_SKIP_UNREADABLE, unreadable);
    } else {
      const std::string source_name = kit::sys::LastName(posix);
      const kit::SourceFolderHold folder(posix.substr(0, posix.size() - source_name.size()));
      auto entry = scanner.MakeEntry(folder.get(), source_name, posix, st);
      if (entry) {
        Access::Children(at).push_back(std::move(entry));
        SortChildren(at);
      }
    }
    return tree.release();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  } catch (const std::length_error&) {
    // A destination's folder name longer than any file system holds.
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
}

}  // namespace

DirectoryTree::DirectoryTree() : root_(true, kit::sys::Now(), FILE_ATTRIBUTE_DIRECTORY) {}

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
  std::vector<std::wstring> components;
  DWORD error = kit::sys::PathComponents(source, &components);
  std::string posix;
  if (error == ERROR_SUCCESS) error = kit::sys::SourcePath(source, &posix);
  if (error == ERROR_SUCCESS) {
    // A source that cannot be examined fails the call. One the walk rules
    // leave out gives a tree that names it among its skips; so does a link
    // to nothing, as it would inside a folder: the source exists, only its
    // target does not.
    kit::sys::SourceInfo st;
    error = kit::sys::Examine(posix, &st);
    if (error == ERROR_SUCCESS || st.kind == iso9660::SourceKind::kDanglingLink) {
      return TreeOf(posix, st, components, destination, flags);
    }
  }
  SetLastError(error);
  return nullptr;
}

BOOL MergeDirectoryTree(DirectoryTree* into, DirectoryTree* from) {
  if (into == nullptr || from == nullptr) return FALSE;
  into->Merge(from);
  return TRUE;
}

void DestroyDirectoryTree(DirectoryTree* tree) { delete tree; }
