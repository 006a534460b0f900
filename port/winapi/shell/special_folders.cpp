// The shell's special folders on a POSIX host.
#include <shlobj.h>

#include <stdlib.h>
#include <wchar.h>

#include <string>

#include <winapi/path.h>

namespace {

constexpr char kCommonAppDataVariable[] = "ZARAZOD_COMMON_APPDATA";
// Where a Linux system keeps state shared by all its users.
constexpr char kCommonAppDataDefault[] = "/var/lib";

// The common application data folder as a parsed Windows path, or the Win32
// error that keeps it from being one.
DWORD CommonAppData(winapi::ParsedPath* out) {
  const char* value = getenv(kCommonAppDataVariable);
  const std::string text = value != nullptr && *value != '\0'
                               ? value
                               : kCommonAppDataDefault;
  // A POSIX path may hold characters no Windows name may (":" among them),
  // so it is converted as it is rather than parsed the Windows way.
  const std::wstring windows = text[0] == '/'
                                   ? winapi::PosixToWindowsPath(text)
                                   : winapi::TextFromUtf8(text);
  const DWORD error = winapi::ParseWindowsPath(windows, out);
  if (error != ERROR_SUCCESS) return error;
  if (out->device) return ERROR_INVALID_NAME;
  out->trailing_separator = false;
  return ERROR_SUCCESS;
}

// Makes `path` and every missing folder above it.
DWORD CreateFolders(const winapi::ParsedPath& path) {
  winapi::ParsedPath prefix;
  prefix.drive = path.drive;
  for (const std::wstring& component : path.components) {
    prefix.components.push_back(component);
    const std::wstring name = winapi::FormatWindowsPath(prefix);
    if (!CreateDirectoryW(name.c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return GetLastError();
    }
  }
  // A file of that name is taken for the folder by CreateDirectoryW.
  const DWORD attributes =
      GetFileAttributesW(winapi::FormatWindowsPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_ALREADY_EXISTS;
  return ERROR_SUCCESS;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

extern "C" BOOL SHGetSpecialFolderPathW(HWND /*hwndOwner*/, LPWSTR pszPath,
                                        int csidl, BOOL fCreate) {
  if (pszPath == nullptr || csidl != CSIDL_COMMON_APPDATA) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  winapi::ParsedPath folder;
  DWORD error = CommonAppData(&folder);
  if (error != ERROR_SUCCESS) return Fail(error);
  const std::wstring text = winapi::FormatWindowsPath(folder);
  if (text.size() >= MAX_PATH) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (fCreate) {
    error = CreateFolders(folder);
    if (error != ERROR_SUCCESS) return Fail(error);
  }
  wmemcpy(pszPath, text.c_str(), text.size() + 1);
  return TRUE;
}
