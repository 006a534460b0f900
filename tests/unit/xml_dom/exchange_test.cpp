// Files and text passing between the two implementations, and what only
// the DOM-backed documents do: their factory, their text decoding, their
// nodes' lifetime and their checks of a caller's strings.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "dom_fixture.h"
#include "xml/qvmsxml.h"
#include "xml/qvmsxmlattribute.h"
#include "xml/qvmsxmlnode.h"

namespace zztest {
namespace {

using qvlib::IQVXmlAttribute;
using qvlib::IQVXmlNode;
using qvlib::XML_IMPL_LIBXML2;
using qvlib::XML_IMPL_MSXML;

// CreateXmlInterface answers only to the two constants. The dynamic_cast tells the classes apart:
// it must succeed for the DOM-backed document and give null for the libxml2 one. Numbers that name
// no implementation give a null pointer, not a default.
TEST_F(DomTest, FactoryMakesBothImplementations) {
  Doc dom(qvlib::CreateXmlInterface(XML_IMPL_MSXML));
  ASSERT_TRUE(dom);
  EXPECT_NE(dynamic_cast<qvlib::CQVMsXml*>(dom.get()), nullptr);
  Doc libxml(qvlib::CreateXmlInterface(XML_IMPL_LIBXML2));
  ASSERT_TRUE(libxml);
  EXPECT_EQ(dynamic_cast<qvlib::CQVMsXml*>(libxml.get()), nullptr);
  for (int type : {1, 3, -1}) {
    EXPECT_EQ(qvlib::CreateXmlInterface(type), nullptr) << type;
  }
}

// The file on disk is all that passes from writer to reader, so both directions depend on one
// implementation parsing the bytes and encoding the other chose.
TEST_F(DomTest, EachImplementationLoadsWhatTheOtherSaved) {
  struct Case {
    int writer;
    int reader;
  } cases[] = {{XML_IMPL_MSXML, XML_IMPL_LIBXML2},
               {XML_IMPL_LIBXML2, XML_IMPL_MSXML}};
  int index = 0;
  for (const Case& c : cases) {
    // A fresh name per case, x0.xml and then x1.xml, keeps the second reader from finding what the
    // first writer left.
    const std::string name = "x" + std::to_string(index++) + ".xml";
    Doc writer = Make(c.writer);
    IQVXmlNode* raw = nullptr;
    ASSERT_EQ(writer->Create(Path(name).c_str(), L"Settings", &raw), S_OK);
    Node root(raw);
    ASSERT_EQ(root->AddChild(L"Item", &raw), S_OK);
    Node item(raw);
    // One character from the Latin range and one far above it, so a declared encoding that
    // disagrees with the bytes written shows up as changed text.
    ASSERT_EQ(item->SetText(L"caf\u00e9 \u65e5"), S_OK);
    IQVXmlAttribute* attribute = nullptr;
    ASSERT_EQ(item->AddAttribute(L"n", &attribute), S_OK);
    ASSERT_EQ(attribute->SetLongValue(7), S_OK);
    attribute->Release();
    // A null path means the file named in Create.
    ASSERT_EQ(writer->SaveFile(nullptr), S_OK);

    Doc reader = Make(c.reader);
    ASSERT_EQ(reader->LoadFile(Path(name).c_str()), S_OK) << name;
    Node found = Find(reader.get(), L"/Settings/Item");
    ASSERT_TRUE(found);
    EXPECT_EQ(Take(found->GetText()), L"caf\u00e9 \u65e5") << name;
    ASSERT_EQ(found->GetAttribute(L"n", &attribute), S_OK);
    EXPECT_EQ(attribute->GetLongValue(), 7);
    attribute->Release();
  }
}

// The expected text starts at the declaration, so the byte order mark is used for decoding and
// then dropped.
TEST_F(DomTest, SaveToTextDecodesUtf16AndAnsiOutput) {
  // A document declared UTF-16 is saved as UTF-16 after its mark; the
  // others in the ANSI code page (UTF-8 here).
  struct Case {
    // U+1F600 lies outside the basic plane: two units in UTF-16 and four bytes in UTF-8. Both
    // decoding paths have to put it back together as one character.
    const wchar_t* xml;
    // The serializer adds a newline after the declaration and one after the root element, but adds
    // no declaration where the source had none.
    const wchar_t* text;
  } cases[] = {
      {L"<?xml version=\"1.0\" encoding=\"utf-16\"?><r>\u00e9\U0001F600</r>",
       L"<?xml version=\"1.0\" "
       L"encoding=\"utf-16\"?>\n<r>\u00e9\U0001F600</r>\n"},
      {L"<r>\u00e9\U0001F600</r>", L"<r>\u00e9\U0001F600</r>\n"},
      {L"<r/>", L"<r/>\n"},
  };
  for (const Case& c : cases) {
    Doc doc = Parse(XML_IMPL_MSXML, c.xml);
    EXPECT_EQ(Text(doc.get()), c.text) << Utf8(c.xml);
  }
}

TEST_F(DomTest, DomNodesOutliveTheirDocument) {
  Doc doc = Parse(XML_IMPL_MSXML, L"<r a=\"1\"><c>t</c></r>");
  Node root = Root(doc.get());
  IQVXmlAttribute* raw = nullptr;
  ASSERT_EQ(root->GetAttribute(L"a", &raw), S_OK);
  Attr attribute(raw);
  // Dropping the document first is the point of the test: the root and attribute objects must keep
  // the tree alive themselves, even for a child object made afterwards.
  doc.reset();
  EXPECT_EQ(Take(ChildAt(root.get(), 0)->GetText()), L"t");
  EXPECT_EQ(attribute->GetLongValue(), 1);
  EXPECT_EQ(Take(root->GetXPath()), L"r");
}

// The full path would be 302 characters, "r/" and 300 n's. What comes back is the first 259: "r/"
// and 257 n's, which with a terminator fills 260. The cut gives no error, so a long path may not
// lead back to its node.
TEST_F(DomTest, DomXPathIsCutToAPathLength) {
  const std::wstring name(300, L'n');
  Doc doc = Parse(XML_IMPL_MSXML, L"<r><" + name + L"/></r>");
  const std::wstring path = Take(ChildAt(Root(doc.get()).get(), 0)->GetXPath());
  EXPECT_EQ(path, (L"r/" + name).substr(0, 259));
}

TEST_F(DomTest, ObjectsWithoutTheirComObjectAnswerNoInterface) {
  // As a document whose DOM could not be made would hold them.
  IQVXmlNode* node = new qvlib::CQVMsXmlNode(nullptr, nullptr);
  IQVXmlNode* out = nullptr;
  IQVXmlAttribute* attribute = nullptr;
  // A count or a string leaves no room for an error code, so these methods return 0 or null and
  // keep the reason for GetLastResult, which has to be asked before another call on the same
  // object.
  EXPECT_EQ(node->GetChildCount(), 0);
  EXPECT_EQ(node->GetLastResult(), E_NOINTERFACE);
  EXPECT_EQ(node->GetName(), nullptr);
  EXPECT_EQ(node->AddChild(L"a", &out), E_NOINTERFACE);
  EXPECT_EQ(node->GetChildAt(0, &out), E_NOINTERFACE);
  EXPECT_EQ(node->AddAttribute(L"a", &attribute), E_NOINTERFACE);
  EXPECT_EQ(node->SetText(L"t"), E_NOINTERFACE);
  // Objects made with new start with one reference, and Release is how it is given up.
  node->Release();
  IQVXmlAttribute* lone = new qvlib::CQVMsXmlAttribute(nullptr);
  EXPECT_EQ(lone->GetStringValue(), nullptr);
  EXPECT_EQ(lone->GetLastResult(), E_NOINTERFACE);
  EXPECT_EQ(lone->SetLongValue(1), E_NOINTERFACE);
  lone->Release();
}

// A string that runs into a page the process may not read.
class UnreadableTail {
 public:
  // Maps two adjacent pages and then takes all access from the second, so reading one byte past
  // the first page faults. If the mapping fails, base_ stays null, and a test must check ok()
  // before it calls Text.
  UnreadableTail() {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = map == MAP_FAILED ? nullptr : static_cast<char*>(map);
    if (base_ != nullptr) mprotect(base_ + page_, page_, PROT_NONE);
  }
  ~UnreadableTail() {
    if (base_ != nullptr) munmap(base_, 2 * page_);
  }
  // `count` characters (no terminator) that end at the unreadable page.
  wchar_t* Text(size_t count) {
    // Counts back from the page boundary, so the last character ends exactly there. The characters
    // must fit in the one readable page. Calls on the same object return overlapping memory, since
    // they all end at the same place.
    wchar_t* text = reinterpret_cast<wchar_t*>(base_ + page_) - count;
    for (size_t i = 0; i < count; ++i) text[i] = L'a';
    return text;
  }
  bool ok() const { return base_ != nullptr; }

 private:
  size_t page_ = 0;
  char* base_ = nullptr;
};

TEST(IsBadStringPtrW, ProbesUpToTheTerminatorOrTheLimit) {
  UnreadableTail tail;
  // A second mapping is needed because the terminator written below would otherwise land inside
  // the unterminated string as well.
  UnreadableTail other;
  ASSERT_TRUE(tail.ok() && other.ok());
  wchar_t* unterminated = tail.Text(8);
  wchar_t* terminated = other.Text(8);
  terminated[5] = L'\0';
  struct Case {
    const wchar_t* text;
    // Counted in characters: with eight readable ones, 8 passes and 9 touches the closed page. If
    // it were bytes, 9 would still end inside the readable page. A limit of 0 reads nothing, yet
    // null is bad even then.
    UINT_PTR limit;
    BOOL bad;
  } cases[] = {
      {nullptr, 260, TRUE},
      {nullptr, 0, TRUE},
      {L"fine", 260, FALSE},
      {unterminated, 260, TRUE},
      {unterminated, 8, FALSE},  // the limit stops short of the page
      {unterminated, 9, TRUE},
      {terminated, 260, FALSE},  // the terminator comes first
      {unterminated, 0, FALSE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBadStringPtrW(c.text, c.limit), c.bad)
        << (c.text == nullptr ? "null" : "text") << " limit " << c.limit;
  }
}

TEST_F(DomTest, UnreadableArgumentsAreRefused) {
  UnreadableTail tail;
  ASSERT_TRUE(tail.ok());
  // Four characters with no terminator, so measuring the length of this string would run into the
  // closed page. The methods have to probe it before they use it.
  const wchar_t* bad = tail.Text(4);
  Doc doc = Parse(XML_IMPL_MSXML, L"<r a=\"1\"/>");
  Node root = Root(doc.get());
  IQVXmlNode* node = nullptr;
  IQVXmlAttribute* attribute = nullptr;
  EXPECT_EQ(doc->LoadFromText(bad), E_INVALIDARG);
  EXPECT_EQ(doc->LoadFile(nullptr), E_INVALIDARG);
  EXPECT_EQ(doc->GetNode(bad, &node), E_INVALIDARG);
  EXPECT_EQ(doc->Create(Path("c.xml").c_str(), bad, &node), E_INVALIDARG);
  EXPECT_EQ(root->AddChild(bad, &node), E_INVALIDARG);
  EXPECT_EQ(root->AddAttribute(nullptr, &attribute), E_INVALIDARG);
  EXPECT_EQ(root->SetText(bad), E_INVALIDARG);
  // The attribute is fetched with a good name so that the next line reaches the value check in
  // SetStringValue.
  ASSERT_EQ(root->GetAttribute(L"a", &attribute), S_OK);
  EXPECT_EQ(attribute->SetStringValue(bad), E_INVALIDARG);
  attribute->Release();
  // An unreadable path saves to the document's own file.
  ASSERT_EQ(doc->LoadFile(Path("none.xml").c_str()), E_FAIL);
  // The failed load has already made none.xml the document's file, and loading from text does not
  // change that. The save below therefore has a place to go.
  ASSERT_EQ(doc->LoadFromText(L"<r/>"), S_OK);
  ASSERT_EQ(doc->SaveFile(bad), S_OK);
  EXPECT_EQ(Bytes("none.xml"), "<r/>\n");
}

}  // namespace
}  // namespace zztest
