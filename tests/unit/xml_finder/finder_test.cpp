// CXMLFinder: loading, element text, attributes, and the save when it goes.
#include <gtest/gtest.h>

#include <string>

#include <zarazod/qvstring.h>

#include "finder_fixture.h"

namespace zztest {
namespace {

using qvlib::CQVString;
using qvlib::CXMLFinder;

// The cast is needed because the literal does not fit a signed 32-bit value. As an HRESULT it is
// negative, so FAILED is true for it.
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070490);

// The root has two Text children to show that the first one wins, two spellings of an empty
// element, and spaces around the 3 to show that Get does not trim.
constexpr char kSettings[] =
    "<Settings><Text>abc</Text><Empty/><Blank></Blank>"
    "<Log><Level> 3 </Level></Log><Text>second</Text></Settings>";

TEST_F(FinderTest, GetGivesTheTextOrLeavesTheOutputAlone) {
  Write("s.xml", kSettings);
  struct Case {
    const wchar_t* path;
    HRESULT hr;
    // The output starts as "before", which makes "found but empty" (S_OK and "") distinct from
    // "not found" (the old value kept). Callers can thus put a default in the variable before the
    // call.
    const wchar_t* text;  // what the output holds afterwards
  };
  const Case cases[] = {
      {L"Settings/Text", S_OK, L"abc"},  // the first of two
      {L"/Settings/Log/Level", S_OK, L" 3 "},
      {L"Settings/Empty", S_OK, L""},
      {L"Settings/Blank", S_OK, L""},
      {L"Settings/Missing", kNotFound, L"before"},
      {L"Other/Text", kNotFound, L"before"},
  };
  // With no root name a missing file would not be created, so m_bCreated stays false.
  CXMLFinder finder(Path("s.xml").c_str(), nullptr);
  ASSERT_EQ(finder.GetLoadResult(), S_OK);
  EXPECT_FALSE(finder.m_bCreated);
  EXPECT_EQ(finder.m_strFile.str(), Path("s.xml"));
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    CQVString as_string(L"before");
    std::wstring as_wstring = L"before";
    EXPECT_EQ(finder.Get(c.path, as_string), c.hr);
    EXPECT_EQ(finder.Get(c.path, as_wstring), c.hr);
    EXPECT_EQ(as_string.str(), c.text);
    EXPECT_EQ(as_wstring, c.text);
  }
  // Twice, because every path is asked for once through each of the two output types.
  EXPECT_EQ(log_.Count(L"Warning: CXMLFinder: XML Node (Settings/Missing) not found"), 2);
  EXPECT_EQ(log_.CountContaining(L"Entering  Get : LPCWSTR lpszNodePath=Settings/Empty, T& TOutValue"), 2);
}

TEST_F(FinderTest, ALoadedFileIsWrittenBackInTheLibrarysFormWhenTheFinderGoes) {
  Write("s.xml", "<Settings a='1'>\n  <x>t\xC3\xA9</x><!-- kept -->\n</Settings>");
  {
    // The root name matters only when loading fails. This file loads, so its root stays Settings.
    CXMLFinder finder(Path("s.xml").c_str(), L"Ignored");
    ASSERT_EQ(finder.GetLoadResult(), S_OK);
    // The finder writes in its destructor, which is why it sits in an inner scope and the final
    // bytes are checked after the brace.
    EXPECT_EQ(Bytes("s.xml")[0], '<') << "nothing is written before the finder goes";
    EXPECT_EQ(Bytes("s.xml").find("<?xml"), std::string::npos);
  }
  // Without a declared encoding the library writes ASCII with references.
  EXPECT_EQ(Bytes("s.xml"), Saved("<Settings a=\"1\">\n  <x>t&#xE9;</x><!-- kept -->\n</Settings>"));
  // Logged once, for the one finder that had a loaded document.
  EXPECT_EQ(log_.Count(L"Info:    CXMLFinder: Releasing XML library"), 1);
}

TEST_F(FinderTest, AFileThatDidNotLoadIsNeverWritten) {
  struct Case {
    const char* name;
    const char* bytes;  // null: no file
  };
  const Case cases[] = {
      {"missing.xml", nullptr},
      {"broken.xml", "<Settings><x></Settings>"},
      {"empty.xml", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bytes != nullptr) Write(c.name, c.bytes);
    {
      CXMLFinder finder(Path(c.name).c_str(), nullptr);
      // The finder stays usable after a failed load: the queries below answer not found or null
      // instead of failing harder. Callers who need the reason ask GetLoadResult.
      EXPECT_TRUE(FAILED(finder.GetLoadResult()));
      std::wstring text = L"before";
      EXPECT_EQ(finder.Get(L"Settings/x", text), kNotFound);
      EXPECT_EQ(text, L"before");
      EXPECT_EQ(finder.GetNode(L"Settings"), nullptr);
      EXPECT_EQ(finder.AddAttribute(L"Settings", L"a"), nullptr);
      // The failure of taking the root element, as the document gives it.
      EXPECT_EQ(finder.AddBranch(L"Settings/x/y"), E_HANDLE);
    }
    // The destructor has run by now. It must neither create the missing file nor replace a damaged
    // one with an empty document.
    if (c.bytes == nullptr) {
      EXPECT_FALSE(Exists(c.name));
    } else {
      EXPECT_EQ(Bytes(c.name), c.bytes);
    }
  }
  // The log covers all three finders, and none of them had a document to write.
  EXPECT_EQ(log_.Count(L"Info:    CXMLFinder: Releasing XML library"), 0);
}

TEST_F(FinderTest, ARootNameCreatesAFileThatDidNotLoad) {
  Write("broken.xml", "not xml");
  for (const char* name : {"new.xml", "broken.xml"}) {
    SCOPED_TRACE(name);
    {
      // Given a root name, a failed load turns into creating the document, and GetLoadResult then
      // reports the creation. The unreadable content of broken.xml is overwritten.
      CXMLFinder finder(Path(name).c_str(), L"Settings");
      EXPECT_EQ(finder.GetLoadResult(), S_OK);
      EXPECT_TRUE(finder.m_bCreated);
      EXPECT_EQ(finder.AddBranch(L"Settings/Log"), S_OK);
    }
    // The newline after <Settings> comes from the skeleton that creation writes. Log is added
    // behind it, so no newline follows.
    EXPECT_EQ(Bytes(name),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Settings>\n<Log/></Settings>\n");
  }
  // A root name that is no element name leaves nothing behind.
  {
    // Creation fails on the root name, and the failure is what GetLoadResult reports.
    CXMLFinder finder(Path("bad.xml").c_str(), L"bad name");
    EXPECT_TRUE(FAILED(finder.GetLoadResult()));
  }
  EXPECT_FALSE(Exists("bad.xml"));
}

TEST_F(FinderTest, AttributesOfAnElement) {
  Write("s.xml", "<Settings><Log level=\"7\"/></Settings>");
  {
    CXMLFinder finder(Path("s.xml").c_str(), nullptr);
    Attr level(finder.GetAttribute(L"Settings/Log", L"level"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetLongValue(), 7);
    // Attribute names are case-sensitive, so Level does not find level.
    EXPECT_EQ(Attr(finder.GetAttribute(L"Settings/Log", L"Level")), nullptr);
    EXPECT_EQ(Attr(finder.GetAttribute(L"Settings/None", L"level")), nullptr);

    Attr added(finder.AddAttribute(L"Settings/Log", L"file"));
    ASSERT_NE(added, nullptr);
    // A new attribute holds a single space until a value is set, and that space reaches the file,
    // as the last check shows.
    EXPECT_EQ(Take(added->GetStringValue()), L" ");
    EXPECT_EQ(Attr(finder.AddAttribute(L"Settings/Log", L"bad name")), nullptr);
    EXPECT_EQ(Attr(finder.AddAttribute(L"Settings/None", L"file")), nullptr);
  }
  // One warning from GetAttribute and one from AddAttribute: both look up the element first and
  // stop when it is missing.
  EXPECT_EQ(log_.Count(L"Warning: CXMLFinder: XML Node (Settings/None) not found"), 2);
  EXPECT_EQ(Bytes("s.xml"), Saved("<Settings><Log level=\"7\" file=\" \"/></Settings>"));
}

// Hosts and subclasses reach the operations through their slots: Get and
// the attribute queries find elements through GetNode, and the string form
// of AddBranch goes through the other.
class RedirectingFinder : public CXMLFinder {
 public:
  using CXMLFinder::CXMLFinder;
  using CXMLFinder::AddBranch;
  // Ignores the path and returns Settings/Log every time, so a query for "Anything" can succeed
  // only if it came through this override.
  qvlib::IQVXmlNode* GetNode(LPCWSTR /*path*/) override {
    return CXMLFinder::GetNode(L"Settings/Log");
  }
  // Records the path and adds nothing. S_FALSE shows that the call ended here and not in the base
  // class. Overriding this form hides the string one, hence the using declaration above.
  HRESULT AddBranch(LPCWSTR path) override {
    branch = path;
    return S_FALSE;
  }
  std::wstring branch;
};

TEST_F(FinderTest, QueriesGoThroughTheVirtualSlots) {
  Write("s.xml", "<Settings><Log a=\"1\">text</Log></Settings>");
  RedirectingFinder finder(Path("s.xml").c_str(), nullptr);
  std::wstring text;
  EXPECT_EQ(finder.Get(L"Anything", text), S_OK);
  EXPECT_EQ(text, L"text");
  EXPECT_NE(Attr(finder.GetAttribute(L"Anything", L"a")), nullptr);
  // Calls the string form, which must pass its text on to the overridden pointer form.
  EXPECT_EQ(finder.AddBranch(CQVString(L"Settings/x")), S_FALSE);
  EXPECT_EQ(finder.branch, L"Settings/x");
}

}  // namespace
}  // namespace zztest
