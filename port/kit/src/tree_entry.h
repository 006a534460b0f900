// What the kit's tree code does to entries that callers only read: making
// them, filling a folder, and the kit's name order.
#ifndef ZARAZOD_PORT_KIT_TREE_ENTRY_H_
#define ZARAZOD_PORT_KIT_TREE_ENTRY_H_

#include <string>
#include <string_view>

#include "kit/directory_tree.h"
#include "source_folders.h"

struct DirectoryTreeEntryAccess {
  // A folder the tree makes itself (no source).
  static DirectoryTreeEntryPtr MakeFolder(std::wstring_view name, FILETIME last_write);
  // The entry of `source_name` (bytes as the system gave them) in `folder`,
  // called `name` in the image. A name of more than 65,535 bytes, which no
  // file system holds, throws std::length_error.
  static DirectoryTreeEntryPtr MakeSourced(std::wstring_view name, std::string_view source_name,
                                           kit::SourceFolderNumber folder, bool directory,
                                           uint64_t size, FILETIME last_write, DWORD attributes);

  // A folder's children, for filling; the list is made when first asked for.
  static DirectoryTreeChildren& Children(DirectoryTreeEntry* folder);
  static void SetLastWrite(DirectoryTreeEntry* entry, FILETIME last_write) {
    entry->last_write_ = last_write;
  }
  // The entry's wide name: its length, the name in `out` when that is at
  // most `capacity`.
  static size_t ReadName(const DirectoryTreeEntry& entry, wchar_t* out, size_t capacity);
};

// The kit's order of names, on the entries' own bytes without allocating:
// case-insensitive by Windows' rules, then exact.
int CompareEntryNamesNoCase(const DirectoryTreeEntry& a, const DirectoryTreeEntry& b);
bool EntryNamesEqualNoCase(const DirectoryTreeEntry& a, const DirectoryTreeEntry& b);
bool EntryNamesEqual(const DirectoryTreeEntry& a, const DirectoryTreeEntry& b);
bool EntryNameLess(const DirectoryTreeEntry& a, const DirectoryTreeEntry& b);

#endif  // ZARAZOD_PORT_KIT_TREE_ENTRY_H_
