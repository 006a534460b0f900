// The Windows API for POSIX hosts: the part of Win32 that ZARAZOD2's own
// code calls, with the documented behaviour. Library sources include this
// header exactly as they would on Windows.
//
// Text is wchar_t (UTF-32 here). Paths are Windows paths: "C:" is the POSIX
// root, other letters are the drives of the drive table (winapi/drives.h),
// both "\" and "/" separate components, and a component that does not exist
// as spelt is looked up case-insensitively.
//
// Unless a function says otherwise it is safe to call from any thread, and
// it sets the calling thread's last error as Win32 does.
#ifndef ZARAZOD_PORT_WINDOWS_H_
#define ZARAZOD_PORT_WINDOWS_H_

#include <stdarg.h>

#include <zarazod/wintypes.h>
#include <winerror.h>
#include <winapi/crt.h>
#include <winreg.h>

#if defined(__cplusplus)
extern "C" {
#endif

typedef INT* LPINT;
typedef INT* PINT;

// ---- Last error -----------------------------------------------------------

DWORD GetLastError(void);
void SetLastError(DWORD dwErrCode);

// ---- Handles --------------------------------------------------------------

// Closes any handle made by this API (files, directories, events, devices).
BOOL CloseHandle(HANDLE hObject);

// ---- Modules --------------------------------------------------------------

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// A module handle is the address where the ELF object's first loaded
// segment starts, the image base as on Windows: dladdr's dli_fbase for any
// address inside it, for the executable as for shared objects. NULL names
// the host executable. A name matches a loaded object whose file name
// equals it case-insensitively; "NAME.dll" also matches "libNAME.so" and
// "NAME.so", "NAME.exe" the executable "NAME", and a name without an
// extension is taken as "NAME.dll". A name with a path must match the whole
// path. Not loaded: NULL and ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
// The module's full path in Windows form (C:\usr\bin\host); NULL is the
// host executable (/proc/self/exe, or the path winapi/testing.h sets).
// Returns the length without the terminator. Truncates like Win32: a too
// small buffer gets nSize - 1 characters and a terminator, the result is
// nSize and the last error ERROR_INSUFFICIENT_BUFFER. An unknown handle
// gives 0 and ERROR_MOD_NOT_FOUND.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
// String resources of a module (winapi/resources.h registers them); NULL
// is the host executable. Copies at most cchBufferMax - 1 characters and a
// terminator and returns the number copied; a string that does not exist
// gives 0, an empty buffer and ERROR_RESOURCE_NAME_NOT_FOUND. With
// cchBufferMax 0, lpBuffer receives a read-only pointer to the string
// itself (valid until the process ends) and its length is returned. A null
// lpBuffer gives 0 and ERROR_INVALID_PARAMETER.
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer,
                int cchBufferMax);
// Binary resources of a module, found by type and number (or name) as on
// Windows; winapi/resources.h registers them, since POSIX objects carry no
// resource section. Types and names are texts or MAKEINTRESOURCEW numbers;
// texts compare case-insensitively. NULL is the host executable. A missing
// type gives NULL and ERROR_RESOURCE_TYPE_NOT_FOUND, a missing name NULL
// and ERROR_RESOURCE_NAME_NOT_FOUND. The data stay valid until the process
// ends; LoadResource's handle is the data's address and needs no freeing.
typedef struct HRSRC__* HRSRC;
typedef HANDLE HGLOBAL;
#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)(WORD)(i))
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);

// The address of a loaded module's exported function or variable (its
// dynamic symbol of that name); NULL is not a module here. A name that is
// not exported, or an ordinal (a value below 0x10000), gives NULL and
// ERROR_PROC_NOT_FOUND; a handle that is not a module's, NULL and
// ERROR_MOD_NOT_FOUND.
typedef INT_PTR(WINAPI* FARPROC)(void);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

// ---- Messages ---------------------------------------------------------------

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_USER_DEFAULT 0x0400

// FORMAT_MESSAGE_FROM_SYSTEM: our own short English texts for the common
// Win32 codes (also in their HRESULT_FROM_WIN32 form) and COM results, each
// ending in "\r\n" as the system's do, whatever the language asked for; an
// unknown code gives 0 and ERROR_MR_MID_NOT_FOUND. FROM_HMODULE finds no
// message tables (with FROM_SYSTEM the system's are searched).
// FORMAT_MESSAGE_FROM_STRING takes lpSource as the text and expands its
// escapes (%n %0 %% %. %! and the like). Inserts (%1...) are kept as written
// with FORMAT_MESSAGE_IGNORE_INSERTS and are not supported without it (0
// and ERROR_INVALID_PARAMETER); Arguments are never read. A non-zero
// FORMAT_MESSAGE_MAX_WIDTH_MASK value drops the text's own line breaks (no
// wrapping is done). The result counts the characters without the
// terminator; a buffer of fewer than that plus one gives 0 and
// ERROR_INSUFFICIENT_BUFFER. FORMAT_MESSAGE_ALLOCATE_BUFFER stores a
// LocalAlloc'd pointer (at least nSize characters) in *(LPWSTR*)lpBuffer.
DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId,
                     DWORD dwLanguageId, LPWSTR lpBuffer, DWORD nSize,
                     va_list* Arguments);

// ---- Memory ---------------------------------------------------------------

typedef HANDLE HLOCAL;
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
// Blocks are always fixed (the handle is the address). LocalFree returns
// NULL.
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
HLOCAL LocalFree(HLOCAL hMem);

// The process heap (the only heap). HeapAlloc fails with NULL and, as on
// Windows, without setting the last error; HEAP_ZERO_MEMORY zeroes a new
// block, and the part a HeapReAlloc adds. HeapSize gives the size asked
// for, (SIZE_T)-1 on failure.
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010
HANDLE GetProcessHeap(void);
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);

// Whether the text at lpsz cannot be read up to its terminator or
// ucchMax characters, whichever comes first: nonzero for null and for
// memory the process may not read. Probing never faults, and says nothing
// about the moment after the call.
BOOL IsBadStringPtrW(LPCWSTR lpsz, UINT_PTR ucchMax);

// Whether any of the ucb bytes at lp may not be written: nonzero for null.
// A count of 0 is never bad. The same caveats as above apply.
BOOL IsBadWritePtr(LPVOID lp, UINT_PTR ucb);

// ---- Code pages -------------------------------------------------------------

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_DEFAULTCHAR 0x00000040
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

// The ANSI code page of this platform is UTF-8 (GetACP answers 65001), as on
// a Windows system set to use UTF-8: narrow text on POSIX is UTF-8.
UINT GetACP(void);
// CP_ACP, CP_OEMCP, CP_THREAD_ACP and CP_UTF8 are all UTF-8; another code
// page gives 0 and ERROR_INVALID_PARAMETER, a flag other than those defined
// above ERROR_INVALID_FLAGS (MB_PRECOMPOSED is accepted and changes
// nothing). A wide character holds a whole code point: no surrogate pairs.
// cbMultiByte -1 converts up to and including the terminator; 0, a null
// string, a negative output size or a null output with a non-zero size give
// 0 and ERROR_INVALID_PARAMETER. cchWideChar 0 measures; an output that
// does not fit gives 0 and ERROR_INSUFFICIENT_BUFFER. Ill-formed sequences
// become U+FFFD (one per maximal ill-formed part) unless
// MB_ERR_INVALID_CHARS (then 0 and ERROR_NO_UNICODE_TRANSLATION).
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                        int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar);
// Same arguments rules. Characters that cannot be encoded (lone surrogates,
// values above U+10FFFF) become the default character ("?", or the first
// character of lpDefaultChar) and set *lpUsedDefaultChar, for every code
// page; with WC_ERR_INVALID_CHARS they give 0 and
// ERROR_NO_UNICODE_TRANSLATION instead. A character is never split at the
// end of a too small buffer.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                        int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar);

#define IS_TEXT_UNICODE_ASCII16 0x0001
#define IS_TEXT_UNICODE_REVERSE_ASCII16 0x0010
#define IS_TEXT_UNICODE_STATISTICS 0x0002
#define IS_TEXT_UNICODE_REVERSE_STATISTICS 0x0020
#define IS_TEXT_UNICODE_CONTROLS 0x0004
#define IS_TEXT_UNICODE_REVERSE_CONTROLS 0x0040
#define IS_TEXT_UNICODE_SIGNATURE 0x0008
#define IS_TEXT_UNICODE_REVERSE_SIGNATURE 0x0080
#define IS_TEXT_UNICODE_ILLEGAL_CHARS 0x0100
#define IS_TEXT_UNICODE_ODD_LENGTH 0x0200
#define IS_TEXT_UNICODE_DBCS_LEADBYTE 0x0400
#define IS_TEXT_UNICODE_NULL_BYTES 0x1000
#define IS_TEXT_UNICODE_UNICODE_MASK 0x000F
#define IS_TEXT_UNICODE_REVERSE_MASK 0x00F0
#define IS_TEXT_UNICODE_NOT_UNICODE_MASK 0x0F00
#define IS_TEXT_UNICODE_NOT_ASCII_MASK 0xF000

// The documented tests, applied to the platform's wide characters (4-byte
// units in native order here): "Unicode" text is an array of WCHAR.
//   SIGNATURE / REVERSE_SIGNATURE  the first unit is U+FEFF / byte-swapped
//   ASCII16        every unit is below 0x80
//   CONTROLS       some unit is CR, LF, TAB, VT, FF or ^Z
//   STATISTICS     nine in ten of the non-NUL units are printable
//                  characters or those controls
//   REVERSE_*      the same on byte-swapped units, tried only when the
//                  units are not plausible as they stand
//   ILLEGAL_CHARS  some unit is not a Unicode scalar value, or U+FFFE/FFFF
//   ODD_LENGTH     iSize is not a multiple of sizeof(WCHAR)
//   NULL_BYTES     a zero byte has non-zero bytes after it (8-bit text has
//                  none)
//   DBCS_LEADBYTE  never: the ANSI code page is UTF-8
// With lpiResult NULL every test is run; otherwise only the tests asked for
// in *lpiResult are run and their results stored back there. The answer is
// TRUE when one of the UNICODE_MASK tests passed and none of the
// NOT_UNICODE_MASK or REVERSE_MASK tests did. A narrow string and a wide
// string of ordinary text are told apart reliably: four bytes of narrow
// text never form a Unicode scalar value. A null buffer or a size of 0 or
// less gives FALSE.
BOOL IsTextUnicode(const void* lpv, int iSize, LPINT lpiResult);

// ---- Time -----------------------------------------------------------------

// Every function here reads the port clock (winapi/clock.h), which tests
// may switch to virtual time. Local time follows the C library's time zone
// (TZ, as last loaded by tzset). FileTimeToLocalFileTime and its inverse
// use the offset in force at the instant converted. FileTimeToSystemTime
// refuses values of 2^63 and above, SystemTimeToFileTime fields out of
// range (the day of the week is ignored): FALSE and
// ERROR_INVALID_PARAMETER.
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
DWORD GetTickCount(void);
ULONGLONG GetTickCount64(void);
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime,
                          LPSYSTEMTIME lpSystemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime,
                          LPFILETIME lpFileTime);
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime,
                             LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime,
                             LPFILETIME lpFileTime);
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

// A date as text. The port carries one locale's pictures, en-US's, for
// every LCID: DATE_SHORTDATE "M/d/yyyy", DATE_LONGDATE "dddd, MMMM d, yyyy".
// lpFormat, when given, is a picture of its own (d dd ddd dddd, M MM MMM
// MMMM, y yy yyyy, text in single quotes, '' for a quote) and then dwFlags
// must be 0. lpDate NULL is today's local date; its time fields are not
// looked at. Returns the characters written with the terminator, or with
// cchDate 0 the count needed; 0 on failure with ERROR_INSUFFICIENT_BUFFER,
// ERROR_INVALID_FLAGS (flags with a picture, or both or unknown flags) or
// ERROR_INVALID_PARAMETER (a date out of range, cchDate < 0, no buffer).
#define DATE_SHORTDATE 0x00000001
#define DATE_LONGDATE 0x00000002
int GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate,
                   LPCWSTR lpFormat, LPWSTR lpDateStr, int cchDate);

// ---- Thread locale ----------------------------------------------------------

// The calling thread's locale, 0x0409 (en-US, the one locale the port
// carries) until SetThreadLocale changes it. SetThreadLocale keeps the LCID
// it is given, LOCALE_SYSTEM_DEFAULT and LOCALE_USER_DEFAULT included, so a
// caller that switches and restores sees its own values back; 0 gives FALSE
// and ERROR_INVALID_PARAMETER.
LCID GetThreadLocale(void);
BOOL SetThreadLocale(LCID Locale);

// ---- Synchronisation ------------------------------------------------------

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)

// Re-entrant: the owning thread may enter again and must leave as often.
void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection,
                                           DWORD dwSpinCount);
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Events, manual- or auto-reset. Names are accepted and ignored (no
// cross-process events). WaitForSingleObject waits on events (and other
// winapi::Waitable objects); any other handle gives WAIT_FAILED and
// ERROR_INVALID_HANDLE, a timeout WAIT_TIMEOUT. A set auto-reset event
// releases one wait. On the virtual clock a timed wait that is not
// satisfied at once moves the clock to its deadline and times out, as Sleep
// does; an INFINITE wait blocks until the event is set.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                    BOOL bInitialState, LPCWSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
void Sleep(DWORD dwMilliseconds);

// The kernel's thread and process ids.
DWORD GetCurrentThreadId(void);
DWORD GetCurrentProcessId(void);
// The calling process's pseudo-handle, (HANDLE)-1 as on Windows; it needs
// no closing.
static inline HANDLE GetCurrentProcess(void) { return (HANDLE)(LONG_PTR)-1; }

LONG InterlockedIncrement(LONG volatile* Addend);
LONG InterlockedDecrement(LONG volatile* Addend);
LONG InterlockedExchange(LONG volatile* Target, LONG Value);
LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange,
                                LONG Comperand);

// ---- Files ----------------------------------------------------------------

#define GENERIC_READ 0x80000000
#define GENERIC_WRITE 0x40000000
#define GENERIC_EXECUTE 0x20000000
#define GENERIC_ALL 0x10000000
#define FILE_READ_DATA 0x0001
#define FILE_WRITE_DATA 0x0002
#define FILE_APPEND_DATA 0x0004
#define FILE_READ_ATTRIBUTES 0x0080
#define FILE_WRITE_ATTRIBUTES 0x0100
#define DELETE 0x00010000

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_ATTRIBUTE_SPARSE_FILE 0x00000200
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define FILE_ATTRIBUTE_COMPRESSED 0x00000800
#define FILE_ATTRIBUTE_OFFLINE 0x00001000
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000
#define FILE_ATTRIBUTE_ENCRYPTED 0x00004000
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)

#define FILE_FLAG_WRITE_THROUGH 0x80000000
#define FILE_FLAG_OVERLAPPED 0x40000000
#define FILE_FLAG_NO_BUFFERING 0x20000000
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000
#define FILE_FLAG_POSIX_SEMANTICS 0x01000000
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000
#define FILE_FLAG_OPEN_NO_RECALL 0x00100000

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008

typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

// Files and directories. Paths follow winapi/path.h: C: is the POSIX tree,
// other letters the volumes of winapi/drives.h (the optical drives), "\\.\X:"
// a drive as a device. Every function sets the last error on failure, and
// leaves it alone on success unless it says otherwise.
//
// Access: GENERIC_READ, GENERIC_WRITE, GENERIC_ALL and the FILE_* rights; 0
// asks for no access (information only), allowed on files and directories
// and never in conflict with anything. Share modes are enforced among this
// process's handles of a file, as Win32 does: an open whose access an open
// handle does not share, or whose share mode does not allow an open
// handle's access, fails with ERROR_SHARING_VIOLATION, and so do deleting
// and renaming a file that is open without FILE_SHARE_DELETE. Other
// processes are not constrained.
//
// Dispositions: CREATE_NEW fails on an existing entry (ERROR_FILE_EXISTS);
// CREATE_ALWAYS and OPEN_ALWAYS succeed on one with the last error
// ERROR_ALREADY_EXISTS, and with ERROR_SUCCESS when they created it;
// OPEN_EXISTING and TRUNCATE_EXISTING (which needs GENERIC_WRITE) fail on a
// missing entry with ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when its
// directory is missing too. A directory opens only with
// FILE_FLAG_BACKUP_SEMANTICS and never for writing (ERROR_ACCESS_DENIED); a
// read-only file never opens for writing, truncating or deleting
// (ERROR_ACCESS_DENIED), even for root. A new file gets the READONLY, HIDDEN
// and SYSTEM attributes asked for. FILE_FLAG_DELETE_ON_CLOSE removes the
// file when its last handle closes. FILE_FLAG_OVERLAPPED is refused
// (ERROR_INVALID_PARAMETER); the other flags are accepted and change
// nothing. Handles are not inherited by child processes. Security
// attributes and the template are ignored.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                   HANDLE hTemplateFile);
// At the handle's position, which is the handle's own. Reading needs read
// access and writing write access (ERROR_ACCESS_DENIED); reading 0 bytes at
// the end is success; on a directory both give ERROR_INVALID_FUNCTION.
// Overlapped I/O is not supported (lpOverlapped must be NULL, else
// ERROR_INVALID_PARAMETER). The count pointers may be NULL.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
// A position before the start gives ERROR_NEGATIVE_SEEK and leaves the
// position; one past the end is allowed.
BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                      PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod);
// Without lpDistanceToMoveHigh the distance is signed 32-bit and a result
// beyond 32 bits is refused (ERROR_INVALID_PARAMETER). Success sets
// ERROR_SUCCESS, so that a position whose low part is
// INVALID_SET_FILE_POINTER can be told from a failure.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove,
                     PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
// Both need write access.
BOOL SetEndOfFile(HANDLE hFile);
BOOL FlushFileBuffers(HANDLE hFile);
BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
// Success sets ERROR_SUCCESS (a low part of INVALID_FILE_SIZE is then no
// failure).
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
// Works on any handle, also one opened with no access rights. On C: the
// volume serial number comes from the device number and the file index
// from the inode number; the creation time is the birth time where the file
// system keeps one, else the earlier of the change and write times.
BOOL GetFileInformationByHandle(HANDLE hFile,
                                LPBY_HANDLE_FILE_INFORMATION lpFileInformation);
BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime,
                 LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime);
// Needs FILE_WRITE_ATTRIBUTES (GENERIC_WRITE has it). NULL, zero and the
// all-ones times leave a time alone. C: keeps no settable creation time:
// that one is accepted and dropped.
BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime,
                 const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime);

// Attributes on C:: DIRECTORY from the file type; READONLY when the owner
// may not write (SetFileAttributesW sets it by removing every write bit and
// clears it by giving the owner write access); HIDDEN for names that begin
// with "."; HIDDEN, SYSTEM and ARCHIVE set by SetFileAttributesW are kept
// in the extended attribute "user.zarazod.attributes" where the file system
// has user attributes (ERROR_NOT_SUPPORTED for HIDDEN or SYSTEM where it has
// none; a cleared ARCHIVE is then let go). A file with no kept record
// reports FILE_ATTRIBUTE_ARCHIVE, as a freshly written Windows file does; an
// entry with no attribute at all reports FILE_ATTRIBUTE_NORMAL. A dangling
// symbolic link reports REPARSE_POINT. Other bits are ignored.
DWORD GetFileAttributesW(LPCWSTR lpFileName);
BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
// A read-only file or a directory gives ERROR_ACCESS_DENIED, as on Windows.
BOOL DeleteFileW(LPCWSTR lpFileName);
// ERROR_ALREADY_EXISTS when the name is taken, ERROR_PATH_NOT_FOUND when the
// parent is missing.
BOOL CreateDirectoryW(LPCWSTR lpPathName,
                      LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// ERROR_DIR_NOT_EMPTY, ERROR_DIRECTORY for a file.
BOOL RemoveDirectoryW(LPCWSTR lpPathName);
// A rename, atomic, within one file system of C:. An existing target gives
// ERROR_ALREADY_EXISTS unless MOVEFILE_REPLACE_EXISTING, which replaces
// files but not directories nor read-only files (ERROR_ACCESS_DENIED).
// Changing only the case of a name works. Across file systems and drives
// only MOVEFILE_COPY_ALLOWED moves, and only files: copy, then remove the
// source (a read-only source gives ERROR_ACCESS_DENIED before anything is
// copied); without it ERROR_NOT_SAME_DEVICE.
BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName,
                 DWORD dwFlags);
// Copies the bytes, the last write time and the attributes, between any
// drives. bFailIfExists: ERROR_FILE_EXISTS for an existing target; a
// read-only target is never replaced (ERROR_ACCESS_DENIED). A failed copy
// leaves no partial target.
BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName,
               BOOL bFailIfExists);
// The next three return the length without the terminator when the text
// fits the buffer, otherwise the size needed with the terminator (the
// buffer is then left alone).
// TMPDIR, else /tmp, in Windows form with a trailing backslash.
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);
// Text only: made absolute and folded, nothing looked up. A trailing
// separator is kept, and lpFilePart is then NULL.
DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength,
                       LPWSTR lpBuffer, LPWSTR* lpFilePart);

// Patterns use Windows rules: "*" and "?", case-insensitive, and "*.*"
// matches every name, with or without a dot. As in DOS, "*." matches names
// without a dot, "a.*" also "a", "*.txt" looks after the last dot, and "?"
// matches no dot and, at a dot or the end, nothing. A directory other than a drive's root lists "." and ".."
// first; the other entries follow by name without case. The listing is
// taken when the search starts. cFileName is filled, cAlternateFileName is
// empty. Errors: ERROR_FILE_NOT_FOUND when nothing matches in an existing
// directory (or the pattern ends in a separator), ERROR_PATH_NOT_FOUND
// when the directory is missing, ERROR_NO_MORE_FILES at the end.
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// A control code on a device handle ("\\.\X:"), handed to the volume's
// device object, which checks the handle's access itself; a file or
// directory handle gives ERROR_INVALID_FUNCTION. Overlapped I/O is not
// supported (ERROR_INVALID_PARAMETER). *lpBytesReturned is set to 0 first.
BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer,
                     DWORD nInBufferSize, LPVOID lpOutBuffer,
                     DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                     LPOVERLAPPED lpOverlapped);

// Drive letters in use, bit 0 for A:: C: and the mounted volumes.
DWORD GetLogicalDrives(void);
#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6
// "X:\" or "X:" (NULL: C:): DRIVE_FIXED for C:, the volume's own type for
// the others, DRIVE_NO_ROOT_DIR for a letter without a volume or a path
// that is not a root.
UINT GetDriveTypeW(LPCWSTR lpRootPathName);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // ZARAZOD_PORT_WINDOWS_H_
