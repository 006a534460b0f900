/*
 * Checks directory searches through FindFirstFileW, FindNextFileW and FindClose: which names a
 * Windows pattern selects, in what order, and which error ends or prevents a search. The fixture
 * fills a temporary folder with a fixed set of names, and Find() turns a whole search into a list
 * plus the last error. The pattern tests compare that list exactly, so adding a file to the
 * fixture changes the expected names of several patterns.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The names FindFirstFileW/FindNextFileW give for `pattern`, or the error.
std::vector<std::string> Find(const std::wstring& pattern, DWORD* error) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return names;
  }
  // FindFirstFileW has already filled in the first match, so the entry is used before asking for
  // the next one.
  do {
    names.push_back(zztest::Utf8(data.cFileName));
    // No 8.3 short names are made up; the field stays empty.
    EXPECT_EQ(data.cAlternateFileName[0], L'\0');
  } while (FindNextFileW(search, &data));
  *error = GetLastError();
  // The search is closed after the error was read, since FindClose may change the last error.
  EXPECT_TRUE(FindClose(search));
  return names;
}

class FindTest : public testing::Test {
 protected:
  void SetUp() override {
    // The five bytes written to each file are the size that EntriesCarryTheirInformation expects.
    for (const char* name : {"a.txt", "b.TXT", "noext", "c.tar.gz", ".hidden", "abc", "ab"}) {
      zztest::WriteFileBytes(dir_.File(name), "12345");
    }
    zztest::MakeDirs(dir_.File("sub"));
  }
  std::wstring In(const std::string& pattern) { return dir_.WinPath(pattern); }

  zztest::TempDir dir_;
};

using Names = std::vector<std::string>;

TEST_F(FindTest, WindowsPatterns) {
  // The list is in byte order, dots before letters, and the comparison depends on order, so
  // results must come back sorted this way.
  const Names all = {".", "..", ".hidden", "a.txt", "ab", "abc", "b.TXT", "c.tar.gz", "noext", "sub"};
  const struct {
    const char* pattern;
    Names names;
  } cases[] = {
      {"*", all},
      {"*.*", all},
      {"*.txt", {"a.txt", "b.TXT"}},
      {"*.", {".", "..", "ab", "abc", "noext", "sub"}},
      {"a?", {"ab"}},
      {"a??", {"ab", "abc"}},
      {"?.txt", {"a.txt", "b.TXT"}},
      {"*.tar.gz", {"c.tar.gz"}},
      {"C.TAR.*", {"c.tar.gz"}},
      {"noext.*", {"noext"}},
      {"SUB", {"sub"}},
      {"*b*", {"ab", "abc", "b.TXT", "sub"}},
  };
  for (const auto& c : cases) {
    DWORD error = 0;
    EXPECT_EQ(Find(In(c.pattern), &error), c.names) << c.pattern;
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_MORE_FILES)) << c.pattern;
  }
}

TEST_F(FindTest, Errors) {
  // A pattern that matches nothing differs from a folder that cannot be searched. "a.txt\*"
  // belongs to the second kind because a file stands where a folder is needed, and "sub\" to the
  // first because no pattern follows the separator.
  const struct {
    std::wstring pattern;
    DWORD error;
  } cases[] = {
      {In("nothing*"), ERROR_FILE_NOT_FOUND},
      {In("missing\\*"), ERROR_PATH_NOT_FOUND},
      {In("a.txt\\*"), ERROR_PATH_NOT_FOUND},
      {In("sub\\"), ERROR_FILE_NOT_FOUND},
      {L"Q:\\*", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    DWORD error = 0;
    EXPECT_TRUE(Find(c.pattern, &error).empty()) << zztest::Utf8(c.pattern);
    EXPECT_EQ(error, c.error) << zztest::Utf8(c.pattern);
  }
  // An existing but empty directory still has "." and "..".
  DWORD error = 0;
  EXPECT_EQ(Find(In("sub\\*"), &error), (Names{".", ".."}));
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FindTest, EntriesCarryTheirInformation) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(In("*").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::wstring(data.cFileName), L".");
  EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  while (std::wstring(data.cFileName) != L".hidden") ASSERT_TRUE(FindNextFileW(search, &data));
  // Search results carry the same derived attributes as GetFileAttributesW: HIDDEN for the leading
  // dot, ARCHIVE for a file.
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  FindClose(search);

  // A drive's root has no "." nor "..".
  search = FindFirstFileW(L"C:\\*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_NE(std::wstring(data.cFileName), L".");
  FindClose(search);
}

}  // namespace
