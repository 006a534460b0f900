// The Windows C run-time's wide formatting and time functions, which glibc
// lacks or spells differently. Library code formats wide text only through
// these: glibc's swprintf takes "%s" as a narrow string.
//
// Formats follow the Microsoft convention in a wide format:
//   %s %c        wide string / character (%hs %hc narrow, %ls %lc %ws wide)
//   %S %C        narrow string / character (UTF-8 here)
//   %d %i %u %x %X %o   int; h: short; l: 32 bits (Windows' long); ll, I64:
//                64 bits; I, z, t, j: pointer-sized (64 bits here); I32: 32
//   %e %E %f %F %g %G %a %A   double (L: long double)
//   %p           pointer, upper-case hex padded to the pointer's width
//   %%           a percent sign
// with the flags "-+ #0", widths and precisions (also "*"). A null %s
// argument prints "(null)". %n, an unknown conversion or a truncated
// directive make the whole format fail (-1). Width and precision of a
// string count the characters produced; narrow text that is not valid
// UTF-8 shows U+FFFD, and a lone narrow %C byte above 0x7F does too.
#ifndef ZARAZOD_PORT_WINAPI_CRT_H_
#define ZARAZOD_PORT_WINAPI_CRT_H_

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>
#include <wchar.h>

#if defined(__cplusplus)
extern "C" {
#endif

// One engine serves every function below: the format is walked once, so
// measuring and writing always agree. None of them allocates for ordinary
// directives. Each works on a copy of the argument list.

// The number of characters the format produces, without the terminator;
// -1 when it cannot be formatted (or format is null).
int _vscwprintf(const wchar_t* format, va_list argptr);
int _scwprintf(const wchar_t* format, ...);

// Writes at most count characters, as the Microsoft run-time does: a text
// shorter than count is written with its terminator and its length
// returned; a text of exactly count characters is written without a
// terminator and count returned; a longer text fills the count characters
// without a terminator and gives -1. A null buffer with a count of 0
// measures. A format that cannot be formatted gives -1 and, when count is
// not 0, an empty buffer.
int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format,
                va_list argptr);
int _snwprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...);

// Secure forms: always terminate; a text that does not fit (or a bad
// format) leaves an empty buffer and returns -1.
int vswprintf_s(wchar_t* buffer, size_t numberOfElements,
                const wchar_t* format, va_list argptr);
int swprintf_s(wchar_t* buffer, size_t numberOfElements, const wchar_t* format,
               ...);

// Narrow formatting with the same rules (%s narrow, %S wide; wide text is
// written as UTF-8, and width and precision count bytes without splitting
// a character).
int _vscprintf(const char* format, va_list argptr);
int _scprintf(const char* format, ...);
int _vsnprintf(char* buffer, size_t count, const char* format, va_list argptr);
int _snprintf(char* buffer, size_t count, const char* format, ...);

// Case-insensitive comparisons (towlower of each character; _stricmp folds
// ASCII letters only). A null argument gives INT_MAX and errno EINVAL.
int _wcsicmp(const wchar_t* string1, const wchar_t* string2);
int _wcsnicmp(const wchar_t* string1, const wchar_t* string2, size_t count);
int _stricmp(const char* string1, const char* string2);
// In place, with towupper / towlower; a null argument gives null.
wchar_t* _wcsupr(wchar_t* str);
wchar_t* _wcslwr(wchar_t* str);

// The CRT's multibyte-to-wide conversion of the current C locale. In a
// single-byte locale (the default "C" one) every byte becomes the
// character of the same value, as the Microsoft run-time does; under a
// multibyte locale glibc's conversion is used. Converts up to count bytes
// or the first NUL, and terminates. *pReturnValue gets the characters
// written including the terminator. A null wcstr with sizeInWords 0
// measures. Returns 0 or an errno value: EINVAL for bad arguments, ERANGE
// when the buffer is too small (empty buffer), EILSEQ for an invalid
// sequence (*pReturnValue (size_t)-1, empty buffer); with count _TRUNCATE
// as much as fits is converted and STRUNCATE returned when it was cut.
#define _TRUNCATE ((size_t)-1)
#define STRUNCATE 80
int mbstowcs_s(size_t* pReturnValue, wchar_t* wcstr, size_t sizeInWords,
               const char* mbstr, size_t count);

// The CRT clock. Both read the port clock (winapi/clock.h).
typedef int64_t __time64_t;
__time64_t _time64(__time64_t* destTime);
// Local time honours TZ as last loaded (tzset). 0 on success; EINVAL for
// a null argument, a negative time or one after the year 3000 (the fields
// are then -1).
int _localtime64_s(struct tm* tmDest, const __time64_t* sourceTime);
int _gmtime64_s(struct tm* tmDest, const __time64_t* sourceTime);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // ZARAZOD_PORT_WINAPI_CRT_H_
