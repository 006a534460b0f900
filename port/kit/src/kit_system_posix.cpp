/*
 * Gives the kit its system calls outside Windows, mostly by handing them to the winapi library.
 * Wide Windows paths become POSIX byte paths in SourcePath before the file calls can use them, and
 * WindowsPath turns them back. No state is kept between calls.
 */
#if !defined(_WIN32)

#include "kit_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <winapi/clock.h>
#include <winapi/errors.h>
#include <winapi/path.h>

namespace kit {
namespace sys {
namespace {

FILETIME ToFileTime(winapi::clock::Ticks ticks) {
  // FILETIME is unsigned, so ticks below 0 are held at 0 instead of wrapping to a far future date.
  // A value of 0x100000002 then splits into low 2 and high 1.
  const uint64_t value = ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

}  // namespace

DWORD SourcePath(std::wstring_view windows_path, std::string* source) {
  return winapi::WindowsToPosixPath(windows_path, source);
}

std::wstring WindowsPath(const std::string& source) {
  return winapi::PosixToWindowsPath(source);
}

DWORD PathComponents(const wchar_t* windows_path, std::vector<std::wstring>* components) {
  winapi::ParsedPath parsed;
  const DWORD error = winapi::ParseWindowsPath(windows_path, &parsed);
  // A failed parse leaves the caller's list as it was.
  if (error == ERROR_SUCCESS) *components = parsed.components;
  return error;
}

std::wstring NameFromEngine(std::string_view utf8) { return winapi::NameFromUtf8(utf8); }
std::string NameToEngine(std::wstring_view name) { return winapi::NameToUtf8(name); }
size_t NameFromEngine(std::string_view utf8, wchar_t* out, size_t capacity) {
  return winapi::NameFromUtf8(utf8, out, capacity);
}

int CompareNamesNoCase(std::wstring_view a, std::wstring_view b) {
  return winapi::CompareNamesNoCase(a, b);
}
bool NamesEqualNoCase(std::wstring_view a, std::wstring_view b) {
  return winapi::NamesEqualNoCase(a, b);
}

FILETIME Now() { return ToFileTime(winapi::clock::Now()); }

DWORD Win32FromErrno(int error) { return winapi::Win32FromErrno(error); }

void RemoveFile(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a symbolic link, folder or device at this path stays. A
  // failed unlink goes unreported.
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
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
  // "/a/b" gives "b", but "/a/b/" gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace sys
}  // namespace kit

#endif  // !_WIN32
