// FindFirstFileW and its search handles. A search lists its directory once,
// when it starts: entries made or removed later do not show.
#include <wchar.h>

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include <winapi/errors.h>
#include <winapi/handle_table.h>

#include "find_pattern.h"
#include "target.h"

namespace winapi {
namespace fs {
namespace {

// The state behind a search handle: a fixed list and a cursor that moves only forward.
// FindFirstFileW takes the first entry and FindNextFileW the rest.
class FindSearch final : public KernelObject {
 public:
  explicit FindSearch(std::vector<DirectoryEntry> entries)
      : entries_(std::move(entries)) {}

  // The next entry, or false at the end.
  bool Next(DirectoryEntry* entry) {
    // Reading and advancing `next_` is one step, so threads sharing a handle get different
    // entries.
    std::lock_guard<std::mutex> guard(lock_);
    if (next_ >= entries_.size()) return false;
    *entry = entries_[next_++];
    return true;
  }

 private:
  std::mutex lock_;
  const std::vector<DirectoryEntry> entries_;
  size_t next_ = 0;
};

// Copies one entry into the caller's structure, cutting a name that does not fit.
void Fill(const DirectoryEntry& entry, LPWIN32_FIND_DATAW data) {
  data->dwFileAttributes = entry.info.attributes;
  data->ftCreationTime = entry.info.creation_time;
  data->ftLastAccessTime = entry.info.last_access_time;
  data->ftLastWriteTime = entry.info.last_write_time;
  // The 64-bit size is split in two: 0x100000005 becomes high 1 and low 5.
  data->nFileSizeHigh = static_cast<DWORD>(entry.info.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(entry.info.size);
  data->dwReserved0 = 0;
  data->dwReserved1 = 0;
  // One place is kept for the terminator, which wmemcpy does not add.
  size_t length = std::min<size_t>(entry.name.size(), MAX_PATH - 1);
  wmemcpy(data->cFileName, entry.name.data(), length);
  data->cFileName[length] = L'\0';
  data->cAlternateFileName[0] = L'\0';
}

// The matching entries of the search `name`, "." and ".." first, then by
// name without case (the order NTFS gives).
DWORD Search(LPCWSTR name, std::vector<DirectoryEntry>* found) {
  Target target;
  ParseOptions options;
  options.allow_wildcards = true;
  DWORD error = FindTarget(name, &target, options);
  if (error != ERROR_SUCCESS) return error;
  ParsedPath& path = target.path;
  // A search needs a last component to match: a device, a root or a name
  // that ends in a separator has none.
  if (path.device || path.components.empty() || path.trailing_separator) {
    return ERROR_FILE_NOT_FOUND;
  }
  // The last component is the pattern and those before it name the directory: components `a`, `b`,
  // `*.txt` list `a\b`. A single component leaves `directory` empty, which is the volume's root.
  FindPattern pattern(path.components.back());
  VolumePath directory(path.components.begin(), path.components.end() - 1);

  std::vector<DirectoryEntry> entries;
  error = target.volume->List(directory, &entries);
  if (error != ERROR_SUCCESS) return error;
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) {
              int order = CompareNamesNoCase(a.name, b.name);
              // Names that differ only in case compare equal without case, so the exact comparison
              // settles their order and keeps it the same from one search to the next.
              return order != 0 ? order < 0 : a.name < b.name;
            });

  // The root gets no dot entries, and the check also keeps `end() - 1` valid for `parent`.
  if (!directory.empty()) {
    VolumePath parent(directory.begin(), directory.end() - 1);
    DirectoryEntry dot;
    DirectoryEntry dot_dot;
    dot.name = L".";
    dot_dot.name = L"..";
    // The dot entries pass the same pattern as the others: `*` finds them, `*.txt` does not. One
    // whose information cannot be read is left out without failing the search.
    if (pattern.Matches(dot.name) &&
        target.volume->GetInformation(directory, &dot.info) == ERROR_SUCCESS) {
      found->push_back(dot);
    }
    if (pattern.Matches(dot_dot.name) &&
        target.volume->GetInformation(parent, &dot_dot.info) == ERROR_SUCCESS) {
      found->push_back(dot_dot);
    }
  }
  for (DirectoryEntry& entry : entries) {
    // Matching comes before the move, which empties the entry; `entries` is not used afterwards.
    if (pattern.Matches(entry.name)) found->push_back(std::move(entry));
  }
  // Success therefore means at least one entry, which FindFirstFileW relies on. Even `*` fails
  // this way in an empty root, where no dot entries are added.
  return found->empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

}  // namespace
}  // namespace fs
}  // namespace winapi

extern "C" HANDLE FindFirstFileW(LPCWSTR lpFileName,
                                 LPWIN32_FIND_DATAW lpFindFileData) {
  // Checked before the search, so no handle is created that the caller would never learn of.
  if (lpFindFileData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<winapi::DirectoryEntry> found;
  DWORD error = winapi::fs::Search(lpFileName, &found);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<winapi::fs::FindSearch>(std::move(found));
  winapi::DirectoryEntry first;
  // The result needs no check, since Search does not succeed with an empty list. Taking the entry
  // before the handle is handed out makes FindNextFileW begin at the second one.
  search->Next(&first);
  winapi::fs::Fill(first, lpFindFileData);
  return winapi::InsertHandle(std::move(search));
}

extern "C" BOOL FindNextFileW(HANDLE hFindFile,
                              LPWIN32_FIND_DATAW lpFindFileData) {
  // The lookup asks for a FindSearch, so a handle to another kind of object ends in
  // ERROR_INVALID_HANDLE.
  auto search = winapi::LookupHandle<winapi::fs::FindSearch>(hFindFile);
  if (!search) return winapi::FailWith(ERROR_INVALID_HANDLE);
  if (lpFindFileData == nullptr) return winapi::FailWith(ERROR_INVALID_PARAMETER);
  winapi::DirectoryEntry entry;
  if (!search->Next(&entry)) return winapi::FailWith(ERROR_NO_MORE_FILES);
  winapi::fs::Fill(entry, lpFindFileData);
  return TRUE;
}

extern "C" BOOL FindClose(HANDLE hFindFile) {
  // The type is checked before removal, so a file handle passed here by mistake stays open.
  // RemoveHandle can still fail if another thread closes the search in between.
  if (!winapi::LookupHandle<winapi::fs::FindSearch>(hFindFile) ||
      !winapi::RemoveHandle(hFindFile)) {
    return winapi::FailWith(ERROR_INVALID_HANDLE);
  }
  return TRUE;
}
