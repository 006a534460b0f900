#include "kit/source_folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <iso9660/names.h>
#include <iso9660/options.h>
#include <iso9660/source_policy.h>
#include <winapi/errors.h>
#include <winapi/path.h>

#include "kit/directory_tree.h"
#include "disc_name_options.h"
#include "skip_reason.h"

namespace {


SourceFolderId IdOf(const struct stat& st) {
  return SourceFolderId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

void Fill(iso9660::SourceKind kind, const struct stat& st, int err, bool readable,
          SourceFolderEntry* entry) {
  entry->directory = kind == iso9660::SourceKind::kDirectory;
  if (entry->directory) entry->id = IdOf(st);
  if (kind == iso9660::SourceKind::kFile) entry->size = static_cast<uint64_t>(st.st_size);
  entry->skip = kit::SkipReasonOf(kind);
  if (kind == iso9660::SourceKind::kFile && !readable) entry->skip = DT_SKIP_UNREADABLE;
  entry->error = err != 0 ? winapi::Win32FromErrno(err) : 0;
}

// Disc names of the entries that go in, settled together as the layout does.
void NameForDisc(std::vector<SourceFolderEntry>* entries) {
  std::vector<iso9660::FolderEntryName> names;
  std::vector<size_t> at;
  for (size_t i = 0; i < entries->size(); ++i) {
    if ((*entries)[i].skip != 0) continue;
    names.push_back({winapi::NameToUtf8((*entries)[i].name), (*entries)[i].directory});
    at.push_back(i);
  }
  const std::vector<std::u16string> disc = iso9660::JolietFolderNames(names, kit::DiscNameOptions());
  for (size_t k = 0; k < at.size(); ++k) {
    (*entries)[at[k]].disc_name = winapi::NameFromUtf8(iso9660::Utf16ToUtf8(disc[k]));
  }
}

}  // namespace

BOOL ListSourceFolder(const wchar_t* folder, const std::vector<SourceFolderId>& ancestors,
                      SourceFolderId* self, std::vector<SourceFolderEntry>* entries) {
  if (folder == nullptr || self == nullptr || entries == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  entries->clear();
  std::string posix;
  const DWORD error = winapi::WindowsToPosixPath(folder, &posix);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  const int fd = open(posix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (dir == nullptr) {
    winapi::SetLastErrorFromErrno();
    if (fd >= 0) close(fd);
    return FALSE;
  }
  struct stat own;
  if (fstat(dirfd(dir), &own) == 0) *self = IdOf(own);
  while (struct dirent* d = readdir(dir)) {
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    struct stat st;
    int err = 0;
    iso9660::SourceKind kind = iso9660::ExamineSource(dirfd(dir), name, &st, &err);
    if (kind == iso9660::SourceKind::kDirectory &&
        (IdOf(st) == *self ||
         std::find(ancestors.begin(), ancestors.end(), IdOf(st)) != ancestors.end())) {
      kind = iso9660::SourceKind::kLinkLoop;
    }
    bool readable = true;
    if (kind == iso9660::SourceKind::kFile &&
        faccessat(dirfd(dir), name, R_OK, AT_EACCESS) != 0) {
      readable = false;
      err = errno;
    }
    SourceFolderEntry entry;
    entry.name = winapi::NameFromUtf8(name);
    Fill(kind, st, err, readable, &entry);
    entries->push_back(std::move(entry));
  }
  closedir(dir);
  // The order a folder listing gives on Windows, so that a walk over it
  // meets entries as it would there.
  std::sort(entries->begin(), entries->end(),
            [](const SourceFolderEntry& a, const SourceFolderEntry& b) {
              const int order = winapi::CompareNamesNoCase(a.name, b.name);
              return order != 0 ? order < 0 : a.name < b.name;
            });
  NameForDisc(entries);
  return TRUE;
}

void ExamineSourceEntries(const std::vector<std::wstring>& paths,
                          std::vector<SourceFolderEntry>* entries) {
  entries->assign(paths.size(), SourceFolderEntry());
  for (size_t i = 0; i < paths.size(); ++i) {
    SourceFolderEntry& entry = (*entries)[i];
    std::string posix;
    const DWORD error = winapi::WindowsToPosixPath(paths[i], &posix);
    if (error != ERROR_SUCCESS) {
      entry.skip = DT_SKIP_UNREADABLE;
      entry.error = error;
      continue;
    }
    while (posix.size() > 1 && posix.back() == '/') posix.pop_back();
    struct stat st;
    int err = 0;
    const iso9660::SourceKind kind = iso9660::ExamineSourcePath(posix, &st, &err);
    const bool readable =
        kind != iso9660::SourceKind::kFile || access(posix.c_str(), R_OK) == 0;
    if (!readable) err = errno;
    const size_t slash = posix.find_last_of('/');
    entry.name = winapi::NameFromUtf8(slash == std::string::npos ? posix : posix.substr(slash + 1));
    Fill(kind, st, err, readable, &entry);
  }
  NameForDisc(entries);
}
