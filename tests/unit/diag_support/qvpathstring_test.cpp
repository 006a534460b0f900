/*
 * Checks the path editing of CQVPathString, which changes the object's own text in place. The
 * first tests work on text alone. The later ones use a temporary directory, because some results
 * depend on whether the path names an existing directory. Results are read back as wide strings
 * through Text.
 */
#include <zarazod/qvpathstring.h>

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace qvlib {
namespace {

std::wstring Text(const CQVString& s) { return s.GetString(); }

TEST(CQVPathString, Backslashes) {
  struct Case {
    const wchar_t* text;
    const wchar_t* added;
    const wchar_t* removed;
  };
  // Adding does nothing if the text already ends in a backslash, and an empty text becomes a lone
  // one. Removing takes at most one.
  const Case cases[] = {
      {L"", L"\\", L""},
      {L"C:\\x", L"C:\\x\\", L"C:\\x"},
      {L"C:\\x\\", L"C:\\x\\", L"C:\\x"},
      {L"C:\\x\\\\", L"C:\\x\\\\", L"C:\\x\\"},  // only one is removed
      {L"\\", L"\\", L""},
  };
  for (const Case& c : cases) {
    CQVPathString added(c.text);
    added.AddBackslash();
    EXPECT_EQ(c.added, Text(added)) << c.text;
    CQVPathString removed(c.text);
    removed.RemoveBackslash();
    EXPECT_EQ(c.removed, Text(removed)) << c.text;
  }
}

TEST(CQVPathString, StripPathKeepsTheLastComponent) {
  CQVPathString path(L"C:\\dir\\sub\\file.txt");
  path.StripPath();
  EXPECT_EQ(L"file.txt", Text(path));
  CQVPathString bare(L"file.txt");
  bare.StripPath();
  EXPECT_EQ(L"file.txt", Text(bare));
}

class CQVPathStringOnDisk : public ::testing::Test {
 protected:
  // One directory with one file in it is enough to tell files, directories and missing names
  // apart.
  void SetUp() override {
    zztest::MakeDirs(dir_.File("dir"));
    zztest::WriteFileBytes(dir_.File("dir/file.txt"), "x");
  }
  zztest::TempDir dir_;
};

TEST_F(CQVPathStringOnDisk, ExistenceAndDirectories) {
  EXPECT_EQ(1, CQVPathString(dir_.WinPath("dir\\file.txt")).FileExists());
  EXPECT_EQ(1, CQVPathString(dir_.WinPath("dir")).FileExists());
  EXPECT_EQ(0, CQVPathString(dir_.WinPath("dir\\none")).FileExists());
  EXPECT_EQ(0, CQVPathString(L"").FileExists());
  EXPECT_EQ(1, CQVPathString(dir_.WinPath("dir")).IsDirectory());
  EXPECT_EQ(0, CQVPathString(dir_.WinPath("dir\\file.txt")).IsDirectory());
  EXPECT_EQ(0, CQVPathString(dir_.WinPath("none")).IsDirectory());
}

TEST_F(CQVPathStringOnDisk, GetFileName) {
  struct Case {
    std::wstring text;
    std::wstring out;
    std::wstring after;  // the object's own text afterwards
  };
  const std::wstring dir = dir_.WinPath("dir");
  // GetFileName also changes the object. For an existing directory the name is empty and the
  // object keeps the directory without its closing backslash. Otherwise the object is cut down to
  // the name: "gone" followed by two backslashes loses both and gives "gone" in both places.
  const Case cases[] = {
      {L"", L"", L""},
      {dir + L"\\file.txt", L"file.txt", L"file.txt"},
      {dir + L"\\", L"", dir},  // an existing directory
      {dir, L"", dir},
      {dir + L"\\gone\\\\", L"gone", L"gone"},  // not a directory
      {L"file.txt", L"file.txt", L"file.txt"},
  };
  for (const Case& c : cases) {
    CQVPathString path(c.text);
    // The old content must be replaced even where the result is empty.
    CQVString out(L"stale");
    path.GetFileName(out);
    EXPECT_EQ(c.out, Text(out)) << zztest::Utf8(c.text);
    EXPECT_EQ(c.after, Text(path)) << zztest::Utf8(c.text);
  }
}

TEST_F(CQVPathStringOnDisk, RemoveFileSpec) {
  const std::wstring dir = dir_.WinPath("dir");
  CQVPathString file(dir + L"\\file.txt");
  file.RemoveFileSpec();
  EXPECT_EQ(dir, Text(file));
  CQVPathString directory(dir);
  directory.RemoveFileSpec();  // an existing directory stays
  EXPECT_EQ(dir, Text(directory));
  // With no backslash there is no directory part to keep, so the name stays whole.
  CQVPathString bare(L"name.txt");
  bare.RemoveFileSpec();
  EXPECT_EQ(L"name.txt", Text(bare));
  // The root comes out as "C:", without the backslash that would mark it as a root directory.
  CQVPathString root(L"C:\\name.txt");
  root.RemoveFileSpec();  // no trailing backslash remains
  EXPECT_EQ(L"C:", Text(root));
}

}  // namespace
}  // namespace qvlib
