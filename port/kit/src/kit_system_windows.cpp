/*
 * Gives the kit its system calls on Windows, directly over the Win32 API. Paths and names pass
 * through the program as UTF-8, so Wide converts them just before a wide API call and Utf8
 * converts what comes in from wide callers. Failures come back as Win32 error codes where a
 * function returns a status, and no state is kept between calls.
 */
#if defined(_WIN32)

#include "kit_system.h"

#include <errno.h>
#include <wchar.h>

namespace kit {
namespace sys {
namespace {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  // The first call only counts the wide characters and the second fills a string of that size. The
  // length is passed explicitly, so no terminator is needed or counted. The empty case returns
  // earlier because the API treats a length of 0 as an error.
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(n > 0 ? static_cast<size_t>(n) : 0, L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
  }
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  // Counts first and fills second, like Wide. The last two arguments must be null for CP_UTF8, or
  // the call fails.
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], n,
                        nullptr, nullptr);
  }
  return text;
}

}  // namespace

DWORD SourcePath(std::wstring_view windows_path, std::string* source) {
  if (windows_path.empty()) return ERROR_PATH_NOT_FOUND;
  *source = Utf8(windows_path);
  return ERROR_SUCCESS;
}

std::wstring WindowsPath(const std::string& source) {
  std::wstring path = Wide(source);
  // The engine joins names with '/', which Windows reads as '\'.
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

DWORD PathComponents(const wchar_t* windows_path, std::vector<std::wstring>* components) {
  // With no buffer the call returns the size including the terminator, 5 for "C:\a", while the
  // filling call below returns the length without it, 4.
  const DWORD needed = GetFullPathNameW(windows_path, 0, nullptr, nullptr);
  if (needed == 0) return GetLastError();
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(windows_path, needed, &full[0], nullptr);
  // A length that does not fit means the full path grew between the two calls, as it can when
  // another thread changes the current directory.
  if (length == 0 || length >= needed) return ERROR_BAD_PATHNAME;
  full.resize(length);
  // Below the root: "C:\", or the share of "\\server\share\".
  size_t at = 0;
  if (full.size() >= 2 && full[1] == L':') {
    at = 2;
  } else if (full.compare(0, 2, L"\\\\") == 0) {
    at = 2;
    // Steps past the server and share names: for "\\server\share\dir" it stops at the "d" of
    // "dir". Without a second separator it runs to the end and the list stays empty.
    for (int separators = 0; at < full.size() && separators < 2; ++at) {
      if (full[at] == L'\\') ++separators;
    }
  }
  components->clear();
  std::wstring part;
  // Runs one step past the last character, so the end closes the final part as a separator would.
  // Empty parts are dropped, so "C:\a\\b" gives "a" and "b".
  for (; at <= full.size(); ++at) {
    if (at == full.size() || full[at] == L'\\' || full[at] == L'/') {
      if (!part.empty()) components->push_back(part);
      part.clear();
    } else {
      part += full[at];
    }
  }
  return ERROR_SUCCESS;
}

std::wstring NameFromEngine(std::string_view utf8) { return Wide(utf8); }
std::string NameToEngine(std::wstring_view name) { return Utf8(name); }

// Returns the length of the whole wide name and writes no terminator. A result above `capacity`
// means `out` does not hold the name and the caller needs a larger buffer.
size_t NameFromEngine(std::string_view utf8, wchar_t* out, size_t capacity) {
  if (utf8.empty()) return 0;
  const int bytes = static_cast<int>(utf8.size());
  // The API takes an int, and a plain cast of a larger capacity could turn negative.
  const int room = capacity < 0x7FFFFFFF ? static_cast<int>(capacity) : 0x7FFFFFFF;
  // The same conversion as Wide(): a name too long for `out` fails here
  // and is measured below.
  const int n = room > 0 ? MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, out, room) : 0;
  if (n > 0) return static_cast<size_t>(n);
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, nullptr, 0);
  return needed > 0 ? static_cast<size_t>(needed) : 0;
}

int CompareNamesNoCase(std::wstring_view a, std::wstring_view b) {
  // The file system's own upper-case table, as NTFS compares names.
  const int order = CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                         static_cast<int>(b.size()), TRUE);
  return order == CSTR_LESS_THAN ? -1 : order == CSTR_GREATER_THAN ? 1 : 0;
}

bool NamesEqualNoCase(std::wstring_view a, std::wstring_view b) {
  // The ordinal comparison works character by character, so names of different lengths cannot be
  // equal and the call is spared.
  return a.size() == b.size() && CompareNamesNoCase(a, b) == 0;
}

FILETIME Now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return now;
}

DWORD Win32FromErrno(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_DIRECTORY;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EACCES:
      return ERROR_ACCESS_DENIED;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    // Any other errno still becomes a nonzero code, so a failure is not mistaken for success.
    default:
      return ERROR_GEN_FAILURE;
  }
}

void RemoveFile(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // Junctions and symbolic links carry the reparse flag, so they are kept along with folders.
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return;
  DeleteFileW(wide.c_str());
}

DWORD StoredAttributes(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str());
}

std::string ChildPath(const std::string& folder, const std::string& name) {
  std::string path = folder;
  // Either separator at the end is accepted, so "C:\a" and "C:\a\" both give "C:\a\b" for "b".
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
  return path + name;
}

std::string LastName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace sys
}  // namespace kit

#endif  // _WIN32
