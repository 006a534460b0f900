// The registry for POSIX hosts.
//
// One hive file holds every key: a text file in the format of registry
// export files ("Windows Registry Editor Version 5.00", "[HKEY_...\Key]"
// sections, "name"="text", @= for the default value, dword:, hex: and
// hex(N): values), so a person can read and edit it. It is named by the
// environment variable ZARAZOD_REGISTRY (a POSIX path), else
// $XDG_CONFIG_HOME/zarazod/registry.reg, else ~/.config/zarazod/registry.reg,
// looked up again at every call. A missing file is an empty registry.
//
// Every change takes an exclusive lock (flock on "<hive>.lock"), reads the
// file again, applies the change and saves atomically (a new file renamed
// over the old), so concurrent processes never lose each other's writes
// and a crash never leaves half a file. Reads use the cached hive while the
// file's identity (inode, size, modification time) is unchanged. A file
// that cannot be parsed makes every call fail with ERROR_BADDB, with one
// message naming the file and line on stderr, and is never written over.
//
// The roots are HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and HKEY_USERS;
// HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes (sections may
// name either; the file is written with the latter). There are no WOW64
// views (KEY_WOW64_* are accepted and ignored) and no volatile keys
// (REG_OPTION_VOLATILE keys are saved like others). Names of keys and
// values compare case-insensitively and keep their case. Subkeys
// enumerate in name order, values in the order they were first set.
//
// Value data are the bytes a caller hands over: string types (REG_SZ,
// REG_EXPAND_SZ, REG_MULTI_SZ) are arrays of wchar_t (4 bytes per
// character here), as RegSetValueExW receives and RegQueryValueExW returns
// them. In the file they are text, or UTF-16LE bytes for hex(2)/hex(7) as
// export files have them. A handle remembers its key by path: a key deleted
// under an open handle makes that handle's calls fail with
// ERROR_KEY_DELETED. Calls return Win32 codes and, as on Windows, leave the
// thread's last error alone. Safe from any thread.
#ifndef ZARAZOD_PORT_WINREG_H_
#define ZARAZOD_PORT_WINREG_H_

#include <zarazod/wintypes.h>

#if defined(__cplusplus)
extern "C" {
#endif

typedef LONG LSTATUS;
typedef DWORD REGSAM;
typedef DWORD ACCESS_MASK;
typedef HKEY* PHKEY;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

#ifndef READ_CONTROL
#define READ_CONTROL 0x00020000
#endif
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000
#endif
#ifndef STANDARD_RIGHTS_READ
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000
#endif
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x00020019
#define KEY_WRITE 0x00020006
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0x000F003F

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_OPTION_VOLATILE 0x00000001
#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

#ifndef ERROR_BADDB
#define ERROR_BADDB 1009L
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif

// Opens lpSubKey below hKey (NULL or "": hKey's own key, as a new handle)
// with the access asked for. A missing key gives ERROR_FILE_NOT_FOUND; a
// handle that is not a key, ERROR_INVALID_HANDLE; a null phkResult,
// ERROR_INVALID_PARAMETER. *phkResult is NULL after a failure.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions,
                      REGSAM samDesired, PHKEY phkResult);
// Opens lpSubKey, creating it and any missing keys on its way (hKey needs
// KEY_CREATE_SUB_KEY unless it is a root). *lpdwDisposition (when not
// NULL) tells REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. An empty
// component ("a\\\\b", a leading "\") gives ERROR_BAD_PATHNAME. lpClass and
// lpSecurityAttributes are ignored.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved,
                        LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                        const SECURITY_ATTRIBUTES* lpSecurityAttributes,
                        PHKEY phkResult, LPDWORD lpdwDisposition);
// The value's type and data (NULL or "" name: the default value). With
// lpData NULL only the size is stored in *lpcbData; a buffer smaller than
// the data gives ERROR_MORE_DATA with the size needed in *lpcbData and the
// buffer unchanged; lpData without lpcbData gives ERROR_INVALID_PARAMETER.
// A missing value gives ERROR_FILE_NOT_FOUND. Needs KEY_QUERY_VALUE
// (ERROR_ACCESS_DENIED otherwise). String data come back as stored: no
// terminator is added to data that lack one.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved,
                         LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Creates or replaces a value with cbData bytes of lpData. Needs
// KEY_SET_VALUE.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved,
                       DWORD dwType, const BYTE* lpData, DWORD cbData);
// Needs KEY_SET_VALUE; a missing value gives ERROR_FILE_NOT_FOUND.
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Deletes lpSubKey (NULL or "": hKey's own key) with its values. A key that
// has subkeys, or a root, gives ERROR_ACCESS_DENIED.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// Deletes lpSubKey with everything below it; with lpSubKey NULL, every
// subkey and value of hKey's key (the key itself stays).
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
// The dwIndex-th subkey's name. *lpcchName is the buffer's size in
// characters on entry and the name's length (without terminator) on
// success; a name that does not fit with its terminator gives
// ERROR_MORE_DATA. Past the last subkey: ERROR_NO_MORE_ITEMS. The class is
// always empty; the time is the hive file's last change. Needs
// KEY_ENUMERATE_SUB_KEYS.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName,
                      LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
// The dwIndex-th value, name sized as for RegEnumKeyExW and data as for
// RegQueryValueExW. Needs KEY_QUERY_VALUE.
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName,
                      LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Counts and longest lengths (names in characters without terminator, data
// in bytes) of a key's subkeys and values; any pointer may be NULL. The
// class and security descriptor are empty, the time is the hive file's last
// change. Needs KEY_QUERY_VALUE.
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass,
                         LPDWORD lpReserved, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                         LPDWORD lpcbMaxValueLen,
                         LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime);
// Closing a root is a no-op; a handle that is not an open key gives
// ERROR_INVALID_HANDLE.
LSTATUS RegCloseKey(HKEY hKey);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // ZARAZOD_PORT_WINREG_H_
