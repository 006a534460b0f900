#if !defined(_WIN32)

#include "kit_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <winapi/clock.h>
#include <winapi/errors.h>
#include <winapi/path.h>

namespace kit {
namespace sys {
namespace {

FILETIME ToFileTime(winapi::clock::Ticks ticks) {
  const uint64_t value = ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

void Fill(const struct stat& st, SourceInfo* info) {
  info->directory = S_ISDIR(st.st_mode);
  info->regular = S_ISREG(st.st_mode);
  info->size = static_cast<uint64_t>(st.st_size);
  info->last_write =
      ToFileTime(winapi::clock::FromUnixSeconds(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 100);
  info->volume = static_cast<uint64_t>(st.st_dev);
  info->file_id = static_cast<uint64_t>(st.st_ino);
}

}  // namespace

DWORD SourcePath(std::wstring_view windows_path, std::string* source) {
  return winapi::WindowsToPosixPath(windows_path, source);
}

DWORD PathComponents(const wchar_t* windows_path, std::vector<std::wstring>* components) {
  winapi::ParsedPath parsed;
  const DWORD error = winapi::ParseWindowsPath(windows_path, &parsed);
  if (error == ERROR_SUCCESS) *components = parsed.components;
  return error;
}

std::wstring NameFromEngine(std::string_view utf8) { return winapi::NameFromUtf8(utf8); }
std::string NameToEngine(std::wstring_view name) { return winapi::NameToUtf8(name); }

int CompareNamesNoCase(std::wstring_view a, std::wstring_view b) {
  return winapi::CompareNamesNoCase(a, b);
}
bool NamesEqualNoCase(std::wstring_view a, std::wstring_view b) {
  return winapi::NamesEqualNoCase(a, b);
}

FILETIME Now() { return ToFileTime(winapi::clock::Now()); }

DWORD Win32FromErrno(int error) { return winapi::Win32FromErrno(error); }

DWORD Examine(const std::string& path, SourceInfo* info) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return winapi::Win32FromErrno(errno);
  Fill(st, info);
  return ERROR_SUCCESS;
}

bool ListFolder(const std::string& path,
                std::vector<std::pair<std::string, SourceInfo>>* entries) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (dir == nullptr) {
    if (fd >= 0) close(fd);
    return false;
  }
  // One stat per entry, relative to the open folder.
  while (struct dirent* d = readdir(dir)) {
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    struct stat st;
    if (fstatat(dirfd(dir), name, &st, 0) != 0) continue;
    SourceInfo info;
    Fill(st, &info);
    entries->emplace_back(name, info);
  }
  closedir(dir);
  return true;
}

DWORD StoredAttributes(const std::string& path) {
  return GetFileAttributesW(winapi::PosixToWindowsPath(path).c_str());
}

std::string ChildPath(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

std::string LastName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace sys
}  // namespace kit

#endif  // !_WIN32
