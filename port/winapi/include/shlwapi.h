// The shell's path functions (shlwapi).
//
// PathFileExistsW and PathIsDirectoryW ask the file system (paths as in
// windows.h). The others work on the text only, as on Windows: they take
// "\" alone as the separator, assume buffers of MAX_PATH characters where
// they write, and look nothing up.
#ifndef ZARAZOD_PORT_SHLWAPI_H_
#define ZARAZOD_PORT_SHLWAPI_H_

#include <windows.h>
#include <objbase.h>

#if defined(__cplusplus)
extern "C" {
#endif

// TRUE when the file or directory exists.
BOOL PathFileExistsW(LPCWSTR pszPath);
// FILE_ATTRIBUTE_DIRECTORY (0x10, non-zero, but not TRUE) for a directory,
// otherwise 0.
BOOL PathIsDirectoryW(LPCWSTR pszPath);

// Leaves only the last component: "C:\dir\file.txt" -> "file.txt",
// "C:\dir\" -> "dir\"; a root stays.
void PathStripPathW(LPWSTR pszPath);
// Cuts the last component and its backslash: "C:\dir\file" -> "C:\dir",
// "C:\dir" -> "C:\", "\file" -> "\", "file" -> "". FALSE when nothing was
// removed (a root, or an empty text).
BOOL PathRemoveFileSpecW(LPWSTR pszPath);
// Removes one trailing backslash unless the text is a root ("C:\", "\").
// Returns the address of the terminator that replaced it, or of the last
// character when nothing was removed.
LPWSTR PathRemoveBackslashW(LPWSTR pszPath);
// Appends a backslash unless the text ends in one or is empty. Returns the
// address of the terminator, or NULL when the result would not fit
// MAX_PATH characters (the text is then unchanged).
LPWSTR PathAddBackslashW(LPWSTR pszPath);
// The last component: after the last "\" or ":" that is followed by more
// text ("C:\dir\" -> "dir\"); the whole text when there is none.
LPWSTR PathFindFileNameW(LPCWSTR pszPath);
// The last "." of the last component, if no blank follows it; otherwise
// the address of the terminator.
LPWSTR PathFindExtensionW(LPCWSTR pszPath);
// FALSE for "\..." and "X:..."; TRUE otherwise (also for NULL or "").
BOOL PathIsRelativeW(LPCWSTR pszPath);
// Joins a directory and a file into pszDest (MAX_PATH characters, may be
// either argument): a file with a drive or a leading "\\" stands alone, one
// with a leading "\" goes to the directory's root, otherwise a backslash
// joins them; "." and ".." components are then folded. Returns pszDest, or
// NULL (with pszDest emptied) when the result does not fit or both are
// NULL.
LPWSTR PathCombineW(LPWSTR pszDest, LPCWSTR pszDir, LPCWSTR pszFile);
// Appends pszMore to pszPath (MAX_PATH characters) with one backslash
// between them, leading backslashes of pszMore dropped; then as
// PathCombineW. FALSE, with pszPath unchanged, when it does not fit.
BOOL PathAppendW(LPWSTR pszPath, LPCWSTR pszMore);

// ---- Streams on files -------------------------------------------------------

// Opens pszFile (paths as in windows.h) as a stream. grfMode's access bits
// (STGM_READ, STGM_WRITE, STGM_READWRITE) and share bits (STGM_SHARE_*;
// none at all denies nothing) become CreateFileW's; with STGM_CREATE the
// file is created or emptied, otherwise fCreate creates a file that must
// not exist yet (ERROR_FILE_EXISTS) and !fCreate opens an existing one.
// STGM_DELETEONRELEASE removes the file with the stream's last reference.
// dwAttributes are those of a new file (0 is FILE_ATTRIBUTE_NORMAL);
// pstmTemplate is ignored. Failures are the Win32 error as an HRESULT
// (0x80070002 for a missing file, 0x80070020 for a sharing conflict),
// E_INVALIDARG for null pointers and undefined modes; *ppstm is then NULL.
//
// The stream is direct (Commit flushes, Revert does nothing) and its
// position is the handle's. Read gives S_OK with fewer bytes, or none, at
// the end; Write through a read-only stream gives STG_E_ACCESSDENIED; a seek
// before the start STG_E_INVALIDFUNCTION. Stat reports the size, times and
// grfMode, and with STATFLAG_DEFAULT the file's name (its last component)
// in CoTaskMemAlloc'd memory. LockRegion and UnlockRegion are not supported
// (STG_E_INVALIDFUNCTION), nor is Clone (E_NOTIMPL).
HRESULT SHCreateStreamOnFileEx(LPCWSTR pszFile, DWORD grfMode,
                               DWORD dwAttributes, BOOL fCreate,
                               IStream* pstmTemplate, IStream** ppstm);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // ZARAZOD_PORT_SHLWAPI_H_
