/*
 * Pins down the results of the shlwapi path functions, mostly from tables of input and expected
 * output. Functions that edit in place get a copy of the input in a MAX_PATH buffer, and both the
 * text and the returned pointer or flag are compared. All of it is pure string work except the
 * last test, which asks about real files in a temporary directory.
 */
#include <wchar.h>

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <string>

#include "test_support.h"

namespace {

// The result field matters only to RemoveFileSpec; the other tables fill it with 0 and never read
// it.
struct Edit {
  const wchar_t* in;
  const wchar_t* out;
  BOOL result;
};

// Null needs its own text because the combine table passes null for a directory or a file.
std::string Show(const wchar_t* text) { return text ? zztest::Utf8(text) : "(null)"; }

TEST(Shlwapi, RemoveFileSpec) {
  // The flag tells whether anything was removed: a bare root and an empty string stay as they are
  // and give FALSE, while "file" becomes empty and gives TRUE.
  const Edit cases[] = {
      {L"C:\\dir\\file.txt", L"C:\\dir", TRUE}, {L"C:\\dir", L"C:\\", TRUE},
      {L"C:\\dir\\", L"C:\\dir", TRUE},         {L"C:\\", L"C:\\", FALSE},
      {L"\\file", L"\\", TRUE},                 {L"file", L"", TRUE},
      {L"a\\b", L"a", TRUE},                    {L"", L"", FALSE},
      {L"\\\\server\\share\\f", L"\\\\server\\share", TRUE},
      {L"C:/dir/file", L"C:", TRUE},  // only backslashes separate
  };
  for (const Edit& c : cases) {
    wchar_t buffer[MAX_PATH];
    wcscpy(buffer, c.in);
    EXPECT_EQ(PathRemoveFileSpecW(buffer), c.result) << Show(c.in);
    EXPECT_STREQ(buffer, c.out) << Show(c.in);
  }
}

TEST(Shlwapi, StripAndFindFileName) {
  // A trailing backslash does not start a new name, so "C:\dir\" yields "dir\" and not an empty
  // string.
  const Edit strip[] = {
      {L"C:\\dir\\file.txt", L"file.txt", 0}, {L"C:\\dir\\", L"dir\\", 0},
      {L"C:\\", L"C:\\", 0},                  {L"file", L"file", 0},
      {L"C:file", L"file", 0},                {L"", L"", 0},
  };
  for (const Edit& c : strip) {
    wchar_t buffer[MAX_PATH];
    wcscpy(buffer, c.in);
    EXPECT_STREQ(PathFindFileNameW(c.in), c.out) << Show(c.in);
    PathStripPathW(buffer);
    EXPECT_STREQ(buffer, c.out) << Show(c.in);
  }
  // Only the last dot of the last component counts, and a space after it means there is no
  // extension.
  const Edit extensions[] = {
      {L"C:\\dir\\file.txt", L".txt", 0}, {L"C:\\dir.d\\file", L"", 0},
      {L"a.tar.gz", L".gz", 0},           {L"name.with space", L"", 0},
      {L".hidden", L".hidden", 0},
  };
  for (const Edit& c : extensions) {
    EXPECT_STREQ(PathFindExtensionW(c.in), c.out) << Show(c.in);
  }
  const wchar_t* none = L"C:\\x";
  // Without an extension the result points at the terminator, here index 4 of a four-character
  // path, and is not null.
  EXPECT_EQ(PathFindExtensionW(none), none + 4);
}

TEST(Shlwapi, Backslashes) {
  wchar_t buffer[MAX_PATH];
  const Edit remove[] = {
      {L"C:\\dir\\", L"C:\\dir", 0}, {L"C:\\dir", L"C:\\dir", 0}, {L"C:\\", L"C:\\", 0},
      {L"\\", L"\\", 0},             {L"a\\\\", L"a\\", 0},
  };
  for (const Edit& c : remove) {
    wcscpy(buffer, c.in);
    LPWSTR end = PathRemoveBackslashW(buffer);
    EXPECT_STREQ(buffer, c.out) << Show(c.in);
    // The result points at the last character of the input, removed or not: "C:\dir\" has 7
    // characters and gives index 6, now the terminator, while "C:\dir" gives index 5, the "r".
    EXPECT_EQ(end, buffer + wcslen(c.in) - 1) << Show(c.in);
  }
  const Edit add[] = {
      {L"C:\\dir", L"C:\\dir\\", 0}, {L"C:\\dir\\", L"C:\\dir\\", 0}, {L"", L"", 0},
  };
  for (const Edit& c : add) {
    wcscpy(buffer, c.in);
    EXPECT_EQ(PathAddBackslashW(buffer), buffer + wcslen(c.out)) << Show(c.in);
    EXPECT_STREQ(buffer, c.out);
  }
  // MAX_PATH - 1 characters plus the terminator fill the buffer, so one more backslash cannot fit
  // and the text must stay unchanged.
  std::wstring full(MAX_PATH - 1, L'a');
  wcscpy(buffer, full.c_str());
  EXPECT_EQ(PathAddBackslashW(buffer), nullptr);
  EXPECT_EQ(std::wstring(buffer), full);
}

TEST(Shlwapi, RelativeCombineAndAppend) {
  EXPECT_FALSE(PathIsRelativeW(L"C:\\x"));
  EXPECT_FALSE(PathIsRelativeW(L"C:x"));
  EXPECT_FALSE(PathIsRelativeW(L"\\x"));
  EXPECT_TRUE(PathIsRelativeW(L"x\\y"));
  EXPECT_TRUE(PathIsRelativeW(L""));
  EXPECT_TRUE(PathIsRelativeW(nullptr));

  // Surplus ".." steps stop at a drive's root but are kept for a relative directory: "a" with
  // "..\..\b" uses up one step and leaves "..\b". A file with a single leading backslash keeps
  // only the drive of the directory.
  const struct {
    const wchar_t* dir;
    const wchar_t* file;
    const wchar_t* out;
  } combine[] = {
      {L"C:\\dir", L"file.txt", L"C:\\dir\\file.txt"},
      {L"C:\\dir\\", L"file.txt", L"C:\\dir\\file.txt"},
      {L"C:\\dir", L"\\file.txt", L"C:\\file.txt"},
      {L"C:\\dir", L"D:\\x", L"D:\\x"},
      {L"C:\\a\\b", L"..\\..\\..\\c", L"C:\\c"},
      {L"C:\\a", L".\\b\\.\\c\\", L"C:\\a\\b\\c\\"},
      {L"C:\\dir", nullptr, L"C:\\dir"},
      {nullptr, L"rel\\x", L"rel\\x"},
      {L"a", L"..\\..\\b", L"..\\b"},
  };
  for (const auto& c : combine) {
    wchar_t buffer[MAX_PATH];
    EXPECT_EQ(PathCombineW(buffer, c.dir, c.file), buffer) << Show(c.dir) << " + " << Show(c.file);
    EXPECT_STREQ(buffer, c.out) << Show(c.dir) << " + " << Show(c.file);
  }
  wchar_t buffer[MAX_PATH] = L"C:\\dir";
  EXPECT_EQ(PathCombineW(buffer, buffer, L"x"), buffer);  // in place
  EXPECT_STREQ(buffer, L"C:\\dir\\x");
  // With nothing to combine the call fails and also empties the buffer.
  EXPECT_EQ(PathCombineW(buffer, nullptr, nullptr), nullptr);
  EXPECT_STREQ(buffer, L"");
  std::wstring long_name(MAX_PATH, L'n');
  EXPECT_EQ(PathCombineW(buffer, L"C:\\", long_name.c_str()), nullptr);

  wchar_t path[MAX_PATH] = L"C:\\dir";
  // Unlike PathCombineW, appending drops leading backslashes instead of restarting at the root.
  EXPECT_TRUE(PathAppendW(path, L"\\\\sub\\file"));
  EXPECT_STREQ(path, L"C:\\dir\\sub\\file");
  EXPECT_TRUE(PathAppendW(path, L"..\\other"));
  EXPECT_STREQ(path, L"C:\\dir\\sub\\other");
  EXPECT_FALSE(PathAppendW(path, long_name.c_str()));
  EXPECT_STREQ(path, L"C:\\dir\\sub\\other");
}

TEST(Shlwapi, ExistenceTests) {
  zztest::TempDir dir;
  zztest::WriteFileBytes(dir.File("f"), "");
  EXPECT_TRUE(PathFileExistsW(dir.WinPath("F").c_str()));
  EXPECT_TRUE(PathFileExistsW(dir.WinPath().c_str()));
  EXPECT_FALSE(PathFileExistsW(dir.WinPath("g").c_str()));
  EXPECT_FALSE(PathFileExistsW(nullptr));
  // Success is the attribute bit itself, not TRUE, so callers must not compare the result with
  // TRUE.
  EXPECT_EQ(PathIsDirectoryW(dir.WinPath().c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(PathIsDirectoryW(dir.WinPath("f").c_str()), FALSE);
  EXPECT_EQ(PathIsDirectoryW(dir.WinPath("g").c_str()), FALSE);
}

}  // namespace
