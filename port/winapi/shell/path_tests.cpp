// The shell's path tests, which ask the file system.
#include <shlwapi.h>

// Both tests rest on GetFileAttributesW and answer FALSE whenever it fails, whatever the reason.
extern "C" BOOL PathFileExistsW(LPCWSTR pszPath) {
  if (pszPath == nullptr) return FALSE;
  return GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

extern "C" BOOL PathIsDirectoryW(LPCWSTR pszPath) {
  if (pszPath == nullptr) return FALSE;
  DWORD attributes = GetFileAttributesW(pszPath);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
  // Yields the attribute bit itself, so compare with FALSE, not TRUE.
  return static_cast<BOOL>(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
