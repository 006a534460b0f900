// CXMLFinder::AddBranch: which elements it adds, when it saves, what it
// reports and logs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "finder_fixture.h"

namespace zztest {
namespace {

using qvlib::CXMLFinder;

constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070490);
// Without a declaration, so that a save shows as one appearing.
constexpr char kStart[] = "<Settings><Log/></Settings>";

TEST_F(FinderTest, AddBranchAddsTheMissingChainAndSaves) {
  struct Case {
    const wchar_t* path;
    HRESULT hr;
    const char* file;  // the file right after the call; null: unchanged
  };
  const Case cases[] = {
      {L"Settings/Log/Level/File", S_OK,
       "<Settings><Log><Level><File/></Level></Log></Settings>"},
      {L"Settings/New", S_OK, "<Settings><Log/><New/></Settings>"},
      {L"//Settings//Log///Level/", S_OK, "<Settings><Log><Level/></Log></Settings>"},
      // Nothing to add still saves.
      {L"Settings/Log", S_OK, "<Settings><Log/></Settings>"},
      {L"/Settings/", S_OK, "<Settings><Log/></Settings>"},
      {L"Other/Log", kNotFound, nullptr},
      {L"settings/Log", kNotFound, nullptr},
      {L"Log", kNotFound, nullptr},
      {L"", kNotFound, nullptr},
      {L"///", kNotFound, nullptr},
      {nullptr, E_INVALIDARG, nullptr},
      // The first child that cannot be made ends the call, unsaved.
      {L"Settings/Log/bad name/File", E_FAIL, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path != nullptr ? Utf8(c.path) : "null");
    Write("s.xml", kStart);
    CXMLFinder finder(Path("s.xml").c_str(), nullptr);
    ASSERT_EQ(finder.GetLoadResult(), S_OK);
    EXPECT_EQ(finder.AddBranch(c.path), c.hr);
    EXPECT_EQ(Bytes("s.xml"), c.file != nullptr ? Saved(c.file) : kStart);
  }
}

TEST_F(FinderTest, NothingIsAddedBelowAChildThatCouldNotBeMade) {
  Write("s.xml", kStart);
  {
    CXMLFinder finder(Path("s.xml").c_str(), nullptr);
    EXPECT_EQ(finder.AddBranch(L"Settings/Log/Level/bad name/File"), E_FAIL);
    EXPECT_EQ(Bytes("s.xml"), kStart);
    EXPECT_EQ(Node(finder.GetNode(L"Settings/Log/File")), nullptr);
    EXPECT_EQ(Node(finder.GetNode(L"Settings/File")), nullptr);
  }
  // What was added before the failure is in the document the finder saves.
  EXPECT_EQ(Bytes("s.xml"), Saved("<Settings><Log><Level/></Log></Settings>"));
}

TEST_F(FinderTest, AddBranchReportsASaveThatFailed) {
  MakeDirs(dir_.File("gone"));
  Write("gone/s.xml", kStart);
  CXMLFinder finder(Path("gone/s.xml").c_str(), nullptr);
  ASSERT_EQ(finder.GetLoadResult(), S_OK);
  ASSERT_EQ(unlink(dir_.File("gone/s.xml").c_str()), 0);
  ASSERT_EQ(rmdir(dir_.File("gone").c_str()), 0);
  EXPECT_TRUE(FAILED(finder.AddBranch(L"Settings/Log/Level")));
  EXPECT_NE(Node(finder.GetNode(L"Settings/Log/Level")), nullptr);
}

TEST_F(FinderTest, AddBranchLogsItsWay) {
  Write("s.xml", kStart);
  {
    CXMLFinder finder(Path("s.xml").c_str(), nullptr);
    log_.TakeNew();
    ASSERT_EQ(finder.AddBranch(L"Settings/Log/Level/File"), S_OK);
    const std::vector<std::wstring> expected = {
        L"Info:    path=Settings/Log/Level/File",
        L"Variable bTokenFound=1",
        L"Info:    token=Settings",
        L"Info:    Root nodes do match (Settings)(Settings)",
        L"Info:    following branch Settings/Log",
        L"Info:    the branch Settings/Log doesn't exist",
        L"Info:    new child : token=\"Level\"",
        L"Info:    new child : token=\"File\"",
    };
    // In this order, among the document's own lines for the missing element.
    const std::vector<std::wstring> lines = log_.TakeNew();
    size_t next = 0;
    for (const std::wstring& line : lines) {
      if (next < expected.size() && line == expected[next]) ++next;
    }
    EXPECT_EQ(next, expected.size()) << "missing: " << Utf8(expected[next]);

    EXPECT_EQ(finder.AddBranch(L"/"), kNotFound);
    EXPECT_EQ(log_.Count(L"Variable bTokenFound=0"), 1);
    EXPECT_EQ(finder.AddBranch(L"Other"), kNotFound);
    EXPECT_EQ(log_.CountContaining(
                  L"XML Root nodes don't match (Settings)(Other). Can't add branch"),
              1);
  }
}

}  // namespace
}  // namespace zztest
