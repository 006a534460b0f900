// Path names that Win32 computes: the temporary folder, the working
// directory and full path names.
#include <stdlib.h>
#include <wchar.h>

#include <windows.h>

#include <string>

#include <winapi/path.h>

namespace {

// Win32's rule for names handed out in a caller's buffer: when the text and
// its terminator fit, it is copied and its length returned; otherwise the
// size it needs, terminator included, is returned and the buffer is left
// alone.
DWORD CopyOut(const std::wstring& text, DWORD size, LPWSTR buffer) {
  DWORD length = static_cast<DWORD>(text.size());
  if (buffer == nullptr || size <= length) return length + 1;
  wmemcpy(buffer, text.c_str(), text.size() + 1);
  return length;
}

}  // namespace

// TMPDIR, else /tmp, in Windows form with a trailing backslash. Whether the
// folder exists is not checked, as on Windows.
extern "C" DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  const char* variable = getenv("TMPDIR");
  std::string posix = variable && *variable ? variable : "/tmp";
  std::wstring path = winapi::PosixToWindowsPath(posix);
  if (path.back() != L'\\') path.push_back(L'\\');
  return CopyOut(path, nBufferLength, lpBuffer);
}

extern "C" DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
  winapi::ParsedPath cwd;
  cwd.components = winapi::WorkingDirectoryComponents();
  return CopyOut(winapi::FormatWindowsPath(cwd), nBufferLength, lpBuffer);
}

// Text only: the path is made absolute and folded, nothing is looked up, so
// case and missing components stay as typed. A trailing separator is kept;
// lpFilePart then is NULL, as it is for a drive's root.
extern "C" DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength,
                                  LPWSTR lpBuffer, LPWSTR* lpFilePart) {
  if (lpFilePart) *lpFilePart = nullptr;
  if (lpFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  winapi::ParsedPath parsed;
  winapi::ParseOptions options;
  options.allow_wildcards = true;
  DWORD error = winapi::ParseWindowsPath(lpFileName, &parsed, options);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return 0;
  }
  std::wstring full = winapi::FormatWindowsPath(parsed);
  DWORD result = CopyOut(full, nBufferLength, lpBuffer);
  if (result < nBufferLength && lpFilePart && !parsed.device &&
      !parsed.components.empty() && !parsed.trailing_separator) {
    *lpFilePart = lpBuffer + (full.size() - parsed.components.back().size());
  }
  return result;
}
