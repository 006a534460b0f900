// Windows paths on a POSIX host.
//
// The library names files the Windows way; this is where such a name is
// taken apart and, for drive C:, turned into a POSIX path (and back):
//
//   C:\home\ann\a.txt   /home/ann/a.txt      C: is the POSIX root
//   \tmp\x              /tmp/x               no drive: the current drive, C:
//   a\b.txt, C:a\b.txt  <cwd>/a/b.txt        relative to the working directory
//   E:x                 E:\x                 other drives have no working
//                                            directory: relative to the root
//   \\?\C:\x            C:\x                 the prefix is accepted, stripped
//   \\.\E:              the drive E: itself  (the device form)
//   \\server\share\x    ERROR_BAD_NETPATH    no network paths
//
// Both "\" and "/" separate components; "." components vanish and ".." never
// climbs above a drive's root. Components are kept as typed: trailing dots
// and blanks are not stripped (POSIX names may end in them).
//
// Text on the POSIX side is UTF-8. A name that is not valid UTF-8 still
// round-trips: each byte that is not part of a valid sequence becomes the
// character U+DC00 + byte (a lone surrogate, which valid text never holds)
// and goes back to that byte.
//
// Every function is safe from any thread. Those that read the working
// directory or the file system see them as they are at the moment of the
// call.
#ifndef ZARAZOD_PORT_WINAPI_PATH_H_
#define ZARAZOD_PORT_WINAPI_PATH_H_

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace winapi {

// A Windows path taken apart and made absolute.
struct ParsedPath {
  // Upper-case drive letter.
  wchar_t drive = L'C';
  // "\\.\X:": the drive as a device; `components` is then empty.
  bool device = false;
  // The components below the drive's root, without "." and "..".
  std::vector<std::wstring> components;
  // The text ended in a separator ("C:\dir\"); GetFullPathNameW keeps it.
  bool trailing_separator = false;
};

struct ParseOptions {
  // "*" and "?" are taken in the last component (find patterns, full path
  // names). Otherwise they, and the other characters no Windows name may
  // hold (" < > | and control characters), give ERROR_INVALID_NAME.
  bool allow_wildcards = false;
};

// Parses `path` as Win32 would. Returns ERROR_SUCCESS or: ERROR_PATH_NOT_FOUND
// for an empty path, ERROR_INVALID_NAME for a character no name may hold or
// a "drive" that is not a letter A..Z, ERROR_FILE_NOT_FOUND for a device
// other than "\\.\X:", ERROR_BAD_NETPATH for a network path,
// ERROR_FILENAME_EXCED_RANGE for a path longer than 32,767 characters.
DWORD ParseWindowsPath(std::wstring_view path, ParsedPath* out,
                       ParseOptions options = {});

// "C:\a\b", "C:\" for the root, "\\.\E:" for a device; a trailing separator
// is written when `path.trailing_separator` is set.
std::wstring FormatWindowsPath(const ParsedPath& path);

// The POSIX path of components below the POSIX root, found the Windows way:
// each component that does not exist as spelt is looked up case-insensitively
// in its directory. When several names there differ from it only by case
// and none is spelt exactly so, the first of them in byte order of their
// UTF-8 names is taken. Components that do not exist at all (and everything
// after them) are kept as typed, so that a missing file can be created.
// Symbolic links are followed as the system follows them.
std::string ResolvePosixPath(const std::vector<std::wstring>& components);

// The POSIX path of components below the POSIX root exactly as spelt, with
// no look at the file system ("/" for none). Where it names an existing
// entry it is what ResolvePosixPath gives too.
std::string SpeltPosixPath(const std::vector<std::wstring>& components);

// A Windows path on drive C: as a POSIX path (above). ERROR_PATH_NOT_FOUND
// for another drive or a device; the errors of ParseWindowsPath otherwise.
DWORD WindowsToPosixPath(std::wstring_view windows_path, std::string* posix);

// A POSIX path in Windows form on drive C:, with backslashes. A relative path
// is taken from the working directory; "." and ".." are folded by the text,
// as Windows does, not by following links.
std::wstring PosixToWindowsPath(std::string_view posix_path);

// The working directory as components below the root (empty when it cannot
// be read, which makes relative paths start at C:\).
std::vector<std::wstring> WorkingDirectoryComponents();

// UTF-8 (with the byte escapes above) <-> wide names. Characters a POSIX
// name may hold and a Windows name may not (" < > | * ? : \ and controls)
// travel as U+F000 + their code and turn back in NameToUtf8. A name that
// reaches the Windows side with such a character itself (NameToUtf8 of a
// typed "a:b") goes over unchanged: the path parser refuses it first.
std::wstring NameFromUtf8(std::string_view utf8);
// The same into `out` without allocating: the name's length in wide
// characters; only the first `capacity` of them are written.
size_t NameFromUtf8(std::string_view utf8, wchar_t* out, size_t capacity);
// The same for a text that is already in Windows form (an environment
// value such as C:\Data, a path with separators): byte escapes, no
// private-use mapping.
std::wstring TextFromUtf8(std::string_view utf8);
std::string NameToUtf8(std::wstring_view name);
// NameToUtf8(name) appended to `*out`.
void AppendNameUtf8(std::wstring_view name, std::string* out);

// Windows' case-insensitive name comparison: both sides folded to upper
// case character by character (Unicode simple case mapping where the
// system's locale data has it, ASCII otherwise).
wchar_t FoldNameCase(wchar_t c);
bool NamesEqualNoCase(std::wstring_view a, std::wstring_view b);
// <0, 0, >0 in the order of the folded names.
int CompareNamesNoCase(std::wstring_view a, std::wstring_view b);

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_PATH_H_
