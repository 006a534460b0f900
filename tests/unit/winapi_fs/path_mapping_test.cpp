/*
 * Checks the translation between Windows and POSIX paths in both directions. Parsing tests go
 * through Parsed(), which works on text and needs no files; resolving tests build a real folder
 * and check that WindowsToPosixPath picks the right entry whatever the case typed. Others cover
 * names that Windows cannot express, which travel as escape characters and must come back byte for
 * byte. Tests that change the working directory or TMPDIR put it back, since both belong to the
 * whole process.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <zarazod/qvposixpath.h>
#include <winapi/path.h>

#include <algorithm>
#include <string>

#include "fs_test_util.h"
#include "test_support.h"

namespace {

using winapi::ParsedPath;
using winapi::ParseOptions;

// Parses and formats again, so an expected value shows the normalized form. A failure gives an
// empty string and leaves the reason in error.
std::wstring Parsed(const std::wstring& path, DWORD* error,
                    bool wildcards = false) {
  ParsedPath parsed;
  ParseOptions options;
  options.allow_wildcards = wildcards;
  *error = winapi::ParseWindowsPath(path, &parsed, options);
  return *error == ERROR_SUCCESS ? winapi::FormatWindowsPath(parsed) : L"";
}

struct ParseCase {
  const wchar_t* path;
  DWORD error;
  const wchar_t* formatted;
};

TEST(PathMapping, ParsesAbsolutePathsAndClampsDotDot) {
  // ".." stops at the root of the drive: in "C:\a\b\..\..\..\c" the first two remove b and a, the
  // third has nothing left to remove, and the result is "C:\c". A trailing separator is kept, and
  // the drive letter is put in upper case. "\\.\e:" stays a device name, while "\\.\E:\dir"
  // becomes an ordinary path.
  const ParseCase cases[] = {
      {L"C:\\home\\ann\\a.txt", ERROR_SUCCESS, L"C:\\home\\ann\\a.txt"},
      {L"c:/home//ann/./a.txt", ERROR_SUCCESS, L"C:\\home\\ann\\a.txt"},
      {L"C:\\home/ann\\\\a.txt", ERROR_SUCCESS, L"C:\\home\\ann\\a.txt"},
      {L"\\tmp\\x", ERROR_SUCCESS, L"C:\\tmp\\x"},
      {L"/tmp/x", ERROR_SUCCESS, L"C:\\tmp\\x"},
      {L"C:\\..\\..\\x", ERROR_SUCCESS, L"C:\\x"},
      {L"C:\\a\\b\\..\\..\\..\\c", ERROR_SUCCESS, L"C:\\c"},
      {L"C:\\dir\\..", ERROR_SUCCESS, L"C:\\"},
      {L"C:\\dir\\", ERROR_SUCCESS, L"C:\\dir\\"},
      {L"E:\\..\\..\\d", ERROR_SUCCESS, L"E:\\d"},
      {L"e:x\\y", ERROR_SUCCESS, L"E:\\x\\y"},
      {L"\\\\?\\C:\\a\\b", ERROR_SUCCESS, L"C:\\a\\b"},
      {L"\\\\.\\e:", ERROR_SUCCESS, L"\\\\.\\E:"},
      {L"\\\\.\\E:\\dir", ERROR_SUCCESS, L"E:\\dir"},
      {L"", ERROR_PATH_NOT_FOUND, L""},
      {L"\\\\server\\share\\x", ERROR_BAD_NETPATH, L""},
      {L"//server/share", ERROR_BAD_NETPATH, L""},
      {L"\\\\?\\UNC\\server\\share", ERROR_BAD_NETPATH, L""},
      {L"\\\\.\\PhysicalDrive0", ERROR_FILE_NOT_FOUND, L""},
      {L"C:\\a*b", ERROR_INVALID_NAME, L""},
      {L"C:\\a?b", ERROR_INVALID_NAME, L""},
      {L"C:\\a|b\\c", ERROR_INVALID_NAME, L""},
      {L"1:\\x", ERROR_INVALID_NAME, L""},
  };
  for (const ParseCase& c : cases) {
    DWORD error = 0;
    std::wstring formatted = Parsed(c.path, &error);
    EXPECT_EQ(error, c.error) << zztest::Utf8(c.path);
    EXPECT_EQ(formatted, c.formatted) << zztest::Utf8(c.path);
  }
  DWORD error = 0;
  // 40000 characters exceed the roughly 32767 that Windows allows for a path, so the length is
  // refused even though the characters are valid.
  EXPECT_EQ(Parsed(L"C:\\" + std::wstring(40000, L'a'), &error), L"");
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST(PathMapping, WildcardsOnlyInTheLastComponentWhenAllowed) {
  DWORD error = 0;
  EXPECT_EQ(Parsed(L"C:\\d\\*.txt", &error, true), L"C:\\d\\*.txt");
  // Allowing wildcards covers the last component alone; a star in a folder name is still an
  // invalid name.
  EXPECT_EQ(Parsed(L"C:\\d*\\x.txt", &error, true), L"");
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST(PathMapping, RelativePathsStartAtTheWorkingDirectory) {
  zztest::TempDir dir;
  zztest::MakeDirs(dir.File("sub"));
  // Declared after the TempDir, so it is destroyed first and the process has left the folder
  // before the TempDir goes.
  fstest::ScopedChdir cwd(dir.File("sub"));
  ASSERT_TRUE(cwd.ok());
  DWORD error = 0;
  EXPECT_EQ(Parsed(L"f.txt", &error), dir.WinPath("sub\\f.txt"));
  // "C:f.txt" has a drive but no root, so it is relative to the working directory just like
  // "f.txt".
  EXPECT_EQ(Parsed(L"C:f.txt", &error), dir.WinPath("sub\\f.txt"));
  EXPECT_EQ(Parsed(L".\\x\\..\\f.txt", &error), dir.WinPath("sub\\f.txt"));
  EXPECT_EQ(Parsed(L"..\\g", &error), dir.WinPath("g"));
  std::wstring up;
  // 64 steps up are far more than the folder is deep; the surplus ones stop at the root.
  for (int i = 0; i < 64; ++i) up += L"..\\";
  EXPECT_EQ(Parsed(up + L"etc", &error), L"C:\\etc");

  wchar_t buffer[MAX_PATH];
  DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
  EXPECT_EQ(std::wstring(buffer, length), dir.WinPath("sub"));
  // Success returns the length without the terminator, a buffer that is too small the size needed
  // with it, hence length + 1.
  EXPECT_EQ(GetCurrentDirectoryW(2, buffer), length + 1);
}

TEST(PathMapping, PosixPathsTurnIntoDriveC) {
  EXPECT_EQ(winapi::PosixToWindowsPath("/home/ann/a.txt"), L"C:\\home\\ann\\a.txt");
  EXPECT_EQ(winapi::PosixToWindowsPath("/"), L"C:\\");
  // "a" is cancelled by "..", "." disappears, and unlike in ParseWindowsPath the trailing
  // separator is dropped.
  EXPECT_EQ(winapi::PosixToWindowsPath("/a/../b/./c/"), L"C:\\b\\c");
  zztest::TempDir dir;
  fstest::ScopedChdir cwd(dir.path());
  ASSERT_TRUE(cwd.ok());
  EXPECT_EQ(winapi::PosixToWindowsPath("x/y"), dir.WinPath("x\\y"));
  std::string posix;
  // The drive letter E: parses without error, but there is no POSIX place for it here, so the
  // failure appears at this step.
  EXPECT_EQ(winapi::WindowsToPosixPath(L"E:\\x", &posix),
            static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(PathMapping, MissingNamesFallBackToCaseInsensitiveMatches) {
  zztest::TempDir dir;
  zztest::MakeDirs(dir.File("Config"));
  zztest::WriteFileBytes(dir.File("Config/QV_LOG.ini"), "x");
  std::string posix;
  // Both components differ in case from the disk: "config" stands for "Config" and ".INI" for
  // ".ini".
  ASSERT_EQ(winapi::WindowsToPosixPath(dir.WinPath("config\\QV_LOG.INI"), &posix),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(posix, dir.File("Config/QV_LOG.ini"));
  // What does not exist is kept as typed, so that it can be created.
  winapi::WindowsToPosixPath(dir.WinPath("CONFIG\\New\\File.TXT"), &posix);
  // Matching goes component by component: "CONFIG" takes the case of the existing folder, while
  // the two missing names below it stay as typed.
  EXPECT_EQ(posix, dir.File("Config/New/File.TXT"));

  // Several names differing by case: the exact one wins, else the first in
  // byte order.
  zztest::WriteFileBytes(dir.File("data"), "lower");
  zztest::WriteFileBytes(dir.File("Data"), "mixed");
  winapi::WindowsToPosixPath(dir.WinPath("data"), &posix);
  EXPECT_EQ(posix, dir.File("data"));
  // "DATA" matches neither name exactly, and "Data" comes before "data" because 'D' (0x44) is less
  // than 'd' (0x64).
  winapi::WindowsToPosixPath(dir.WinPath("DATA"), &posix);
  EXPECT_EQ(posix, dir.File("Data"));

  // The same matching has to work when a file is opened, not just when a path is converted.
  fstest::ScopedHandle file = fstest::Open(dir.WinPath("cONFIG\\qv_log.INI"),
                                           GENERIC_READ, FILE_SHARE_READ,
                                           OPEN_EXISTING);
  ASSERT_TRUE(file.valid());
  EXPECT_EQ(fstest::ReadAll(file.get()), "x");
}

TEST(PathMapping, NonAsciiNamesMatchWithoutCase) {
  zztest::TempDir dir;
  zztest::WriteFileBytes(dir.File("\xC3\x84rger.txt"), "a");  // "Ärger.txt"
  std::string posix;
  // The typed name begins with the small letter U+00E4, the file with the capital U+00C4, so
  // folding ASCII letters alone would miss it.
  winapi::WindowsToPosixPath(dir.WinPath("") + L"\\\u00E4RGER.TXT", &posix);
  EXPECT_EQ(posix, dir.File("\xC3\x84rger.txt"));

  std::wstring cjk = dir.WinPath("") + L"\\\u65E5\u672C\u8A9E.txt";
  fstest::ScopedHandle file = fstest::Open(cjk, GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_TRUE(file.valid());
  // The three characters must be stored as their nine UTF-8 bytes, which the POSIX side checks
  // directly.
  EXPECT_TRUE(zztest::FileExists(dir.File("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt")));
}

TEST(PathMapping, NamesThatAreNotUtf8RoundTrip) {
  zztest::TempDir dir;
  // 0xFF cannot occur in UTF-8, and 0xC3 starts a two-byte sequence that the following dot does
  // not complete.
  const std::string odd = "bad\xFF\xC3.txt";
  zztest::WriteFileBytes(dir.File(odd), "odd");
  std::wstring name = winapi::NameFromUtf8(odd);
  // A stray byte becomes U+DC00 plus its value: 0xFF gives U+DCFF and 0xC3 gives U+DCC3. Valid
  // UTF-8 does not decode to this range, so the way back is unambiguous.
  EXPECT_EQ(name, std::wstring(L"bad\xDCFF\xDCC3.txt"));
  EXPECT_EQ(winapi::NameToUtf8(name), odd);

  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((dir.WinPath("") + L"\\bad*").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // The found name lives in data, not in the search, so it can be used after closing.
  FindClose(search);
  fstest::ScopedHandle file =
      fstest::Open(dir.WinPath("") + L"\\" + data.cFileName, GENERIC_READ,
                   FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_TRUE(file.valid());
  EXPECT_EQ(fstest::ReadAll(file.get()), "odd");
}

// Only well-formed UTF-8 becomes characters; every byte of anything else
// (overlong forms, encoded surrogates, values past U+10FFFF, a sequence cut
// short) is escaped on its own, so the name comes back byte for byte.
TEST(PathMapping, IllFormedSequencesEscapeBytewise) {
  // The four-byte case expects a single wchar_t, as wchar_t holds a full code point on Linux. In
  // the overlong '/' the bytes C0 AF become U+DCC0 U+DCAF, so no separator can appear out of a
  // malformed name.
  struct Case {
    std::string bytes;
    std::wstring name;
  } cases[] = {
      {"\xC3\xA4", L"\u00E4"},
      {"\xF0\x9F\x98\x80", std::wstring(1, static_cast<wchar_t>(0x1F600))},
      {"\xC0\xAF", L"\xDCC0\xDCAF"},                // overlong '/'
      {"\xE0\x80\xAF", L"\xDCE0\xDC80\xDCAF"},     // overlong, three bytes
      {"\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},     // U+D800
      {"\xF4\x90\x80\x80", L"\xDCF4\xDC90\xDC80\xDC80"},  // past U+10FFFF
      {"a\xE6\x97", L"a\xDCE6\xDC97"},               // cut short at the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(winapi::NameFromUtf8(c.bytes), c.name) << zztest::Utf8(c.name);
    EXPECT_EQ(winapi::NameToUtf8(c.name), c.bytes);
  }
}

// Characters Windows forbids in a name travel as U+F000 + their code, so a
// Linux user's "a:b" can be listed, opened and written through the Windows
// side; they turn back at the POSIX boundary, here and in the public
// conversion hosts use.
TEST(PathMapping, CharactersWindowsForbidsTravelAsPrivateUse) {
  // ':' is 0x3A and becomes U+F03A. Some literals are split because a hex escape takes in as many
  // hex digits as follow: without the break, the 'b' after \xF03A would become part of the number.
  struct Case {
    std::string posix;
    std::wstring windows;
  } cases[] = {
      {"a:b", L"a\xF03A" L"b"},
      {"x?1", L"x\xF03F" L"1"},
      {"x*1", L"x\xF02A" L"1"},
      {"\"q\"<>|", L"\xF022q\xF022\xF03C\xF03E\xF07C"},
      {"back\\slash", L"back\xF05C" L"slash"},
      {"tab\tbell\x07", L"tab\xF009" L"bell\xF007"},
      {"plain;name.txt", L"plain;name.txt"},
      // Bytes that are not UTF-8 travel escaped, one by one.
      {"bad\xFF\xC3.txt", L"bad\xDCFF\xDCC3.txt"},
  };
  zztest::TempDir dir;
  for (const Case& c : cases) {
    EXPECT_EQ(winapi::NameFromUtf8(c.posix), c.windows) << c.posix;
    EXPECT_EQ(winapi::NameToUtf8(c.windows), c.posix) << c.posix;
    const std::wstring path = dir.WinPath("") + L"\\" + c.windows;
    // The public conversion has to agree with the internal one, so both are checked against the
    // same table.
    EXPECT_EQ(qvlib::posixpath::ToWindows(dir.File(c.posix)), path) << c.posix;
    EXPECT_EQ(qvlib::posixpath::ToPosix(path), dir.File(c.posix)) << c.posix;

    // CREATE_NEW fails if the file exists, so success shows that no two names of the table lead to
    // the same file.
    fstest::ScopedHandle made = fstest::Open(path, GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_TRUE(made.valid()) << c.posix;
    EXPECT_TRUE(zztest::FileExists(dir.File(c.posix))) << c.posix;
  }
  // Listed under the travelling name, and opened again by it.
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((dir.WinPath("") + L"\\x*").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::vector<std::wstring> listed;
  do {
    listed.push_back(data.cFileName);
  } while (FindNextFileW(search, &data));
  FindClose(search);
  // Sorted first, so this test does not depend on the order of the search; U+F02A then precedes
  // U+F03F.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::wstring>{L"x\xF02A" L"1", L"x\xF03F" L"1"}));
}

TEST(PathMapping, FullPathNamesAreTextOnly) {
  zztest::TempDir dir;
  fstest::ScopedChdir cwd(dir.path());
  ASSERT_TRUE(cwd.ok());
  wchar_t buffer[MAX_PATH];
  LPWSTR part = nullptr;
  // "Missing" does not exist and ".." is folded as text, so no lookup on disk is needed. The
  // result has 16 characters, terminator not counted.
  DWORD length = GetFullPathNameW(L"C:\\a\\..\\Missing\\b.TXT", MAX_PATH, buffer, &part);
  EXPECT_EQ(std::wstring(buffer), L"C:\\Missing\\b.TXT");
  EXPECT_EQ(length, 16u);
  ASSERT_NE(part, nullptr);
  // The pointer leads into the caller's buffer, to the character after the last separator.
  EXPECT_EQ(std::wstring(part), L"b.TXT");

  GetFullPathNameW(L"C:\\a\\", MAX_PATH, buffer, &part);
  EXPECT_EQ(std::wstring(buffer), L"C:\\a\\");
  // A path that ends in a separator has no file part, and the pointer left from the previous call
  // must be reset to null.
  EXPECT_EQ(part, nullptr);

  length = GetFullPathNameW(L"rel\\*.txt", MAX_PATH, buffer, &part);
  // Wildcards pass through here, though opening such a name is invalid.
  EXPECT_EQ(std::wstring(buffer), dir.WinPath("rel\\*.txt"));
  // Too small: the size needed, terminator included.
  EXPECT_EQ(GetFullPathNameW(L"rel\\*.txt", 4, buffer, &part), length + 1);
}

TEST(PathMapping, TempPathFollowsTmpdir) {
  const char* saved = getenv("TMPDIR");
  // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
  std::string old = saved ? saved : "";
  wchar_t buffer[MAX_PATH];
  setenv("TMPDIR", "/var/tmp/zz", 1);
  DWORD length = GetTempPathW(MAX_PATH, buffer);
  // The folder need not exist, and a trailing separator is added to the value.
  EXPECT_EQ(std::wstring(buffer, length), L"C:\\var\\tmp\\zz\\");
  EXPECT_EQ(GetTempPathW(3, buffer), length + 1);
  unsetenv("TMPDIR");
  length = GetTempPathW(MAX_PATH, buffer);
  // Without TMPDIR the answer falls back to /tmp.
  EXPECT_EQ(std::wstring(buffer, length), L"C:\\tmp\\");
  // If the variable was not set before, the unsetenv above has already restored that state.
  if (saved) setenv("TMPDIR", old.c_str(), 1);
}

}  // namespace

namespace {

TEST(PathMapping, WildcardsAndDotsWhereverTheyStand) {
  // Wildcards are checked before dots are folded, so "C:\a*\..\b" is refused although "a*" would
  // vanish. A separator after a final ".." is dropped, but one after a normal name stays:
  // "C:\a\b\..\" gives "C:\a" and "C:\a\.\b\" gives "C:\a\b\".
  struct Case {
    const wchar_t* path;
    bool wildcards;
    DWORD error;
    const wchar_t* formatted;
  } cases[] = {
      {L"C:\\d\\*.txt\\", true, ERROR_SUCCESS, L"C:\\d\\*.txt\\"},  // still the last one
      {L"C:\\d\\?", true, ERROR_SUCCESS, L"C:\\d\\?"},
      {L"C:\\*\\?", true, ERROR_INVALID_NAME, L""},
      {L"C:\\a*\\..\\b", true, ERROR_INVALID_NAME, L""},  // folded away, still refused
      {L"C:\\d\\*.txt", false, ERROR_INVALID_NAME, L""},
      {L"C:\\d\\x<y", true, ERROR_INVALID_NAME, L""},
      {L"C:\\d\\\x1F", false, ERROR_INVALID_NAME, L""},
      {L"C:\\a\\b\\.", false, ERROR_SUCCESS, L"C:\\a\\b"},
      {L"C:\\a\\b\\..\\", false, ERROR_SUCCESS, L"C:\\a"},  // no trailing separator after dots
      {L"C:\\a\\.\\b\\", false, ERROR_SUCCESS, L"C:\\a\\b\\"},
      {L"C:\\\\\\", false, ERROR_SUCCESS, L"C:\\"},
      {L"C:", false, ERROR_SUCCESS, nullptr},  // the working directory
  };
  for (const Case& c : cases) {
    DWORD error = 0;
    std::wstring formatted = Parsed(c.path, &error, c.wildcards);
    EXPECT_EQ(error, c.error) << zztest::Utf8(c.path);
    // A null expectation marks a result that depends on where the test runs; there the error code
    // alone is compared.
    if (c.formatted) {
      EXPECT_EQ(formatted, c.formatted) << zztest::Utf8(c.path);
    }
  }
}

TEST(PathMapping, SymbolicLinksResolveAsTheSystemFollowsThem) {
  zztest::TempDir dir;
  zztest::MakeDirs(dir.File("Real"));
  zztest::WriteFileBytes(dir.File("Real/File"), "x");
  // The target is relative, so it is looked up in the folder that holds the link.
  ASSERT_EQ(symlink("Real", dir.File("link").c_str()), 0);
  ASSERT_EQ(symlink("missing", dir.File("dangling").c_str()), 0);
  // A link keeps its own name in the result and is not replaced by its target. "DANGLING" must
  // match the directory entry itself, since following the link finds nothing. "real\FILE\below"
  // goes on beneath a regular file: the existing part takes its case from the disk, the rest stays
  // as typed, and the conversion still succeeds.
  struct Case {
    const char* typed;
    const char* resolved;
  } cases[] = {
      {"link\\File", "link/File"},
      {"LINK\\file", "link/File"},
      {"dangling", "dangling"},
      {"DANGLING\\x", "dangling/x"},
      {"real\\FILE\\below", "Real/File/below"},
  };
  for (const Case& c : cases) {
    std::string posix;
    ASSERT_EQ(winapi::WindowsToPosixPath(dir.WinPath(c.typed), &posix),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(posix, dir.File(c.resolved)) << c.typed;
  }
}

}  // namespace
