/*
 * Lists a source folder, or examines paths picked one by one, and describes each item as a
 * SourceFolderEntry. Both routes gather a SourceInfo, let Fill turn it into an entry with a skip
 * reason, and finish with NameForDisc, which needs the whole set because disc names are settled
 * together. ListSourceFolder also returns the folder's own identity, which a caller can add to
 * `ancestors` when it goes down a level.
 */
#include "kit/source_folder.h"

#include <algorithm>

#include <iso9660/names.h>
#include <iso9660/options.h>
#include <iso9660/source_policy.h>

#include "kit/directory_tree.h"
#include "disc_name_options.h"
#include "kit_system.h"
#include "skip_reason.h"

namespace {

SourceFolderId IdOf(const kit::sys::SourceInfo& info) {
  return SourceFolderId{info.volume, info.file_id};
}

// The id is set for folders and the size for everything else; the other field keeps its default. A
// kind changed by the caller must be changed before this call, as the skip reason comes from it.
void Fill(const kit::sys::SourceInfo& info, SourceFolderEntry* entry) {
  entry->directory = info.kind == iso9660::SourceKind::kDirectory;
  if (entry->directory) entry->id = IdOf(info);
  if (!entry->directory) entry->size = info.size;
  entry->skip = kit::SkipReasonOf(info.kind);
  entry->error = info.error;
}

// Disc names of the entries that go in, settled together as the layout does.
void NameForDisc(std::vector<SourceFolderEntry>* entries) {
  std::vector<iso9660::FolderEntryName> names;
  // Maps each disc name back to its entry, as skipped ones take no part: with entry 1 of three
  // skipped, `at` is {0, 2} and disc[1] belongs to entry 2.
  std::vector<size_t> at;
  for (size_t i = 0; i < entries->size(); ++i) {
    if ((*entries)[i].skip != 0) continue;
    names.push_back({kit::sys::NameToEngine((*entries)[i].name), (*entries)[i].directory});
    at.push_back(i);
  }
  const std::vector<std::u16string> disc = iso9660::JolietFolderNames(names, kit::DiscNameOptions());
  for (size_t k = 0; k < at.size(); ++k) {
    (*entries)[at[k]].disc_name = kit::sys::NameFromEngine(iso9660::Utf16ToUtf8(disc[k]));
  }
}

}  // namespace

BOOL ListSourceFolder(const wchar_t* folder, const std::vector<SourceFolderId>& ancestors,
                      SourceFolderId* self, std::vector<SourceFolderEntry>* entries) {
  if (folder == nullptr || self == nullptr || entries == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Cleared before anything can fail, so a failed listing leaves no old entries behind.
  entries->clear();
  std::string source;
  DWORD error = kit::sys::SourcePath(folder, &source);
  kit::sys::SourceInfo own;
  std::vector<std::pair<std::string, kit::sys::SourceInfo>> found;
  if (error == ERROR_SUCCESS) error = kit::sys::ListFolder(source, &own, &found);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  *self = IdOf(own);
  entries->reserve(found.size());
  for (auto& [name, info] : found) {
    // A folder that is this one or one above it would send the walk round without end. Marking it
    // as a loop before Fill makes it a skipped entry that is not a directory.
    if (info.kind == iso9660::SourceKind::kDirectory &&
        (IdOf(info) == *self ||
         std::find(ancestors.begin(), ancestors.end(), IdOf(info)) != ancestors.end())) {
      info.kind = iso9660::SourceKind::kLinkLoop;
    }
    SourceFolderEntry entry;
    entry.name = kit::sys::NameFromEngine(name);
    Fill(info, &entry);
    entries->push_back(std::move(entry));
  }
  // The order a folder listing gives on Windows, so that a walk over it
  // meets entries as it would there.
  std::sort(entries->begin(), entries->end(),
            [](const SourceFolderEntry& a, const SourceFolderEntry& b) {
              // Names differing only in case fall back to the exact comparison, which puts "A"
              // before "a" and keeps the order definite.
              const int order = kit::sys::CompareNamesNoCase(a.name, b.name);
              return order != 0 ? order < 0 : a.name < b.name;
            });
  NameForDisc(entries);
  return TRUE;
}

void ExamineSourceEntries(const std::vector<std::wstring>& paths,
                          std::vector<SourceFolderEntry>* entries) {
  // One entry per path, in the same order, so results match `paths` by index even where a path
  // fails.
  entries->assign(paths.size(), SourceFolderEntry());
  for (size_t i = 0; i < paths.size(); ++i) {
    SourceFolderEntry& entry = (*entries)[i];
    std::string source;
    const DWORD error = kit::sys::SourcePath(paths[i], &source);
    if (error != ERROR_SUCCESS) {
      entry.skip = DT_SKIP_UNREADABLE;
      entry.error = error;
      continue;
    }
    // A trailing separator would leave LastName empty: "/a/b//" is cut to "/a/b" and named "b".
    // The length check keeps "/" itself.
    while (source.size() > 1 && (source.back() == '/' || source.back() == '\\')) {
      source.pop_back();
    }
    kit::sys::SourceInfo info;
    kit::sys::Examine(source, &info);
    if (info.kind == iso9660::SourceKind::kFile) {
      // A nonzero result is the error that stops reading. The file then becomes an unreadable
      // entry and gets no disc name.
      if (const DWORD unreadable = kit::sys::CheckReadable(source)) {
        info.kind = iso9660::SourceKind::kUnreadable;
        info.error = unreadable;
      }
    }
    entry.name = kit::sys::NameFromEngine(kit::sys::LastName(source));
    Fill(info, &entry);
  }
  NameForDisc(entries);
}
