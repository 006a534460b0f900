// The shell's special folders (shlobj).
//
// On POSIX hosts the machine has one special folder, the common
// application data folder (CSIDL_COMMON_APPDATA): the value of the
// environment variable ZARAZOD_COMMON_APPDATA, in Windows form
// ("C:\ProgramData") or POSIX form ("/srv/appdata"), else /var/lib. The
// variable is read again at every call, so a process sees changes to it.
#ifndef ZARAZOD_PORT_SHLOBJ_H_
#define ZARAZOD_PORT_SHLOBJ_H_

#include <windows.h>

#if defined(__cplusplus)
extern "C" {
#endif

// Window handles exist only as the owner argument the shell ignores here.
typedef struct HWND__* HWND;

// The all-users application data folder.
#define CSIDL_COMMON_APPDATA 0x0023

// Writes the folder `csidl` names into pszPath, which must hold MAX_PATH
// characters: an absolute Windows path without a trailing backslash
// (unless it is a root, "C:\"). With fCreate the folder and any missing
// parents are made; without it nothing is looked up, so a folder that does
// not exist is still named. hwndOwner is ignored. TRUE on success; FALSE
// with the last error ERROR_INVALID_PARAMETER (null pszPath, a csidl other
// than CSIDL_COMMON_APPDATA), the error of parsing a variable value that is
// no path (ERROR_INVALID_NAME and the like), ERROR_INSUFFICIENT_BUFFER (the
// path would not fit) or the error of making the folder; pszPath is left
// alone on failure. Safe from any thread.
BOOL SHGetSpecialFolderPathW(HWND hwndOwner, LPWSTR pszPath, int csidl,
                             BOOL fCreate);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // ZARAZOD_PORT_SHLOBJ_H_
