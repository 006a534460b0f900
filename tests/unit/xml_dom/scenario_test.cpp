// The document scenarios of the XML layer, run over both implementations;
// where the DOM-backed one answers differently the table says so.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dom_fixture.h"

namespace zztest {
namespace {

using qvlib::IQVXml;
using qvlib::IQVXmlAttribute;
using qvlib::IQVXmlNode;
using qvlib::XML_IMPL_LIBXML2;
using qvlib::XML_IMPL_MSXML;

// An answer that may differ between the implementations.
template <typename T>
struct Both {
  // The order of the two fields matters: the tables fill them by position, libxml2's answer first
  // and the DOM's second.
  T libxml;
  T dom;
};

// The parameter is the implementation number given to the factory, so each TEST_P body runs once
// per implementation. A body states its expectations through Pick and branches on dom() only where
// the steps themselves differ.
class Scenario : public DomTest, public ::testing::WithParamInterface<int> {
 protected:
  bool dom() const { return GetParam() == XML_IMPL_MSXML; }
  template <typename T>
  const T& Pick(const Both<T>& both) const {
    // The result refers into the argument. When a temporary Both is passed, it must be used within
    // the same full expression, as the EXPECT lines do.
    return dom() ? both.dom : both.libxml;
  }
  // This and Make hide the DomTest functions that take an implementation number. A test that needs
  // a particular implementation has to write DomTest::Parse in full.
  Doc Parse(const std::wstring& text) const {
    return DomTest::Parse(GetParam(), text);
  }
  Doc Make() const { return DomTest::Make(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Implementations, Scenario,
                         ::testing::Values(XML_IMPL_LIBXML2, XML_IMPL_MSXML),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // The name ends up in the test's own name, so a failure shows which
                           // implementation gave it.
                           return info.param == XML_IMPL_MSXML ? "Dom"
                                                               : "Libxml";
                         });

// libxml2 counts and indexes element children only, while the DOM takes every child node. In the
// indented case the DOM sees whitespace, a, whitespace, b, whitespace: 5 against 2. An index found
// with one implementation is therefore no use with the other.
TEST_P(Scenario, ChildrenCountAndIndexByImplementation) {
  struct Case {
    const wchar_t* xml;
    Both<LONG> count;
    Both<const wchar_t*> first;  // name of GetChildAt(0)
  } cases[] = {
      {L"<r><a/><b/></r>", {2, 2}, {L"a", L"a"}},
      {L"<r>\n  <a/>\n  <b/>\n</r>", {2, 5}, {L"a", L"#text"}},
      {L"<r>text<!-- c --><a/><![CDATA[d]]></r>", {1, 4}, {L"a", L"#text"}},
      {L"<r><!-- c --><a/></r>", {1, 2}, {L"a", L"#comment"}},
  };
  for (const Case& c : cases) {
    Doc doc = Parse(c.xml);
    Node root = Root(doc.get());
    EXPECT_EQ(root->GetChildCount(), Pick(c.count)) << Utf8(c.xml);
    EXPECT_EQ(Take(ChildAt(root.get(), 0)->GetName()), Pick(c.first))
        << Utf8(c.xml);
    // Past the last child both refuse, each in its own way.
    IQVXmlNode* child = reinterpret_cast<IQVXmlNode*>(1);
    // The count itself is the first index past the end. The output starts as a made-up non-null
    // value, so the check below proves that the call cleared it.
    EXPECT_EQ(root->GetChildAt(Pick(c.count), &child),
              Pick(Both<HRESULT>{E_INVALIDARG, E_FAIL}));
    EXPECT_EQ(child, nullptr);
  }
}

TEST_P(Scenario, CursorsWalkEveryChildAndAttribute) {
  Doc doc = Parse(L"<r x=\"1\" y=\"2\"><a/><b/></r>");
  Node root = Root(doc.get());
  std::vector<std::wstring> names;
  IQVXmlNode* child = nullptr;
  // S_OK is the only result that hands out a child, and the caller must release that child before
  // the variable is overwritten. The cursor lives in root, so work on the child does not disturb
  // it.
  for (HRESULT hr = root->GetFirstChild(&child); hr == S_OK;
       hr = root->GetNextChild(&child)) {
    names.push_back(Take(child->GetName()));
    child->Release();
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"b"}));
  // The failure that ended the loop is still root's last result, because no other call on root
  // came in between. The code is the same one GetChildAt gives past the end.
  EXPECT_EQ(root->GetLastResult(), Pick(Both<HRESULT>{E_INVALIDARG, E_FAIL}));
  names.clear();
  IQVXmlAttribute* attribute = nullptr;
  for (HRESULT hr = root->GetFirstAttribute(&attribute); hr == S_OK;
       hr = root->GetNextAttribute(&attribute)) {
    names.push_back(Take(attribute->GetName()) + L"=" +
                    Take(attribute->GetStringValue()));
    attribute->Release();
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"x=1", L"y=2"}));
}

// libxml2 gives an absolute path and numbers an element as soon as a sibling shares its name, the
// first included. The DOM leaves out the leading slash and numbers only from the second on, so the
// first item is "root/item". "other" has no namesake and gets no number from either.
TEST_P(Scenario, XPathOfRepeatedSiblings) {
  Doc doc = Parse(L"<root><item/><other/><item><leaf/></item></root>");
  struct Case {
    const wchar_t* find;
    Both<const wchar_t*> xpath;
  } cases[] = {
      {L"/root", {L"/root", L"root"}},
      {L"/root/item[1]", {L"/root/item[1]", L"root/item"}},
      {L"/root/other", {L"/root/other", L"root/other"}},
      {L"/root/item[2]", {L"/root/item[2]", L"root/item[2]"}},
      {L"/root/item[2]/leaf", {L"/root/item[2]/leaf", L"root/item[2]/leaf"}},
  };
  for (const Case& c : cases) {
    Node node = Find(doc.get(), c.find);
    ASSERT_TRUE(node) << Utf8(c.find);
    EXPECT_EQ(Take(node->GetXPath()), Pick(c.xpath)) << Utf8(c.find);
  }
}

TEST_P(Scenario, GetNodeExpressions) {
  Doc doc = Parse(L"<r><a><b id=\"1\"/><b id=\"2\"/></a><c/></r>");
  struct Case {
    const wchar_t* path;
    // A backslash is no XPath separator: libxml2 calls the path a bad argument, the DOM just
    // fails. count(/r) is a valid expression, but it yields a number and no node, so both fail.
    Both<HRESULT> result;
  } cases[] = {
      {L"/r/a/b[2]", {S_OK, S_OK}},
      {L"//b[@id='2']", {S_OK, S_OK}},
      // Taken from the root by one, from the document node by the other.
      {L"r/c", {S_OK, S_OK}},
      {L"/r/zz", {E_FAIL, E_FAIL}},
      {L"r\\a", {E_INVALIDARG, E_FAIL}},
      {L"count(/r)", {E_FAIL, E_FAIL}},
  };
  for (const Case& c : cases) {
    IQVXmlNode* node = reinterpret_cast<IQVXmlNode*>(1);
    EXPECT_EQ(doc->GetNode(c.path, &node), Pick(c.result)) << Utf8(c.path);
    // Whether a failed call clears the output is left open here: an untouched marker counts as
    // null. What is required is a node exactly when the result is S_OK.
    if (node == reinterpret_cast<IQVXmlNode*>(1)) node = nullptr;
    EXPECT_EQ(node != nullptr, Pick(c.result) == S_OK) << Utf8(c.path);
    if (node != nullptr) node->Release();
  }
}

TEST_P(Scenario, RenamingIsLibxmlOnly) {
  Doc doc = Parse(L"<r a=\"1\"/>");
  Node root = Root(doc.get());
  // The DOM refuses with E_NOTIMPL and must leave the old name in place, which is why the name is
  // read back after each attempt.
  EXPECT_EQ(root->SetName(L"s"), Pick(Both<HRESULT>{S_OK, E_NOTIMPL}));
  EXPECT_EQ(Take(root->GetName()), Pick(Both<std::wstring>{L"s", L"r"}));
  IQVXmlAttribute* raw = nullptr;
  ASSERT_EQ(root->GetAttribute(L"a", &raw), S_OK);
  Attr attribute(raw);
  EXPECT_EQ(attribute->SetName(L"b"), Pick(Both<HRESULT>{S_OK, E_NOTIMPL}));
  EXPECT_EQ(Take(attribute->GetName()), Pick(Both<std::wstring>{L"b", L"a"}));
}

TEST_P(Scenario, AppendChildMovesDomNodesOnly) {
  Doc doc = Parse(L"<r><a><x/></a><b/></r>");
  Node x = Find(doc.get(), L"/r/a/x");
  Node b = Find(doc.get(), L"/r/b");
  IQVXmlNode* raw = reinterpret_cast<IQVXmlNode*>(1);
  // The output is cleared even when the operation is not implemented, so the marker must be gone
  // on the libxml2 side too.
  ASSERT_EQ(b->AppendChild(x.get(), &raw),
            Pick(Both<HRESULT>{E_NOTIMPL, S_OK}));
  Node moved(raw);
  // The rest concerns moving nodes, which only the DOM implementation does.
  if (!dom()) {
    EXPECT_EQ(raw, nullptr);
    return;
  }
  EXPECT_EQ(Take(moved->GetName()), L"x");
  // The node is moved, not copied: a has lost x in the same document in which b gained it.
  EXPECT_TRUE(Contains(Text(doc.get()), L"<r><a/><b><x/></b></r>"))
      << Utf8(Text(doc.get()));

  // A node of the other implementation is no DOM node.
  Doc other = DomTest::Parse(XML_IMPL_LIBXML2, L"<o/>");
  Node foreign = Root(other.get());
  // raw still holds the pointer that moved now owns. The failed call overwrites it with null and
  // releases nothing.
  EXPECT_EQ(b->AppendChild(foreign.get(), &raw), E_INVALIDARG);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(b->AppendChild(nullptr, &raw), E_INVALIDARG);
  // Nor may an element be moved under itself.
  Node r = Root(doc.get());
  // r contains b, so the append would close the tree into a loop.
  EXPECT_EQ(b->AppendChild(r.get(), &raw), E_FAIL);
}

TEST_P(Scenario, AddAndRemoveChildren) {
  Doc doc = Parse(L"<r><a/></r>");
  Node root = Root(doc.get());
  IQVXmlNode* raw = nullptr;
  ASSERT_EQ(root->AddChild(L"c", &raw), S_OK);
  Node c(raw);
  EXPECT_EQ(Take(c->GetName()), L"c");
  // A space cannot stand in an element name, so both implementations fail and the tree stays as it
  // was, as the text below shows.
  EXPECT_EQ(root->AddChild(L"a b", &raw), E_FAIL);
  // The source has no whitespace between tags, so index 0 is the element a for both ways of
  // counting.
  ASSERT_EQ(root->RemoveChild(0), S_OK);
  EXPECT_TRUE(Contains(Text(doc.get()), L"<r><c/></r>"))
      << Utf8(Text(doc.get()));
  // Only c is left, at index 0, so 1 is the first index past the end.
  EXPECT_EQ(root->RemoveChild(1), Pick(Both<HRESULT>{E_INVALIDARG, E_FAIL}));
}

TEST_P(Scenario, ChildLookupsFollowEditsThroughOtherObjects) {
  // Two objects for one element: an edit through one must not leave the
  // other walking a child list as it was.
  Doc doc = Parse(L"<r><a/><b/><c/><d/></r>");
  Node walker = Root(doc.get());
  Node editor = Root(doc.get());
  // Asking for index 2 first puts any position the walker keeps on c, the very element the editor
  // removes next.
  EXPECT_EQ(Take(ChildAt(walker.get(), 2)->GetName()), L"c");
  // Taking out index 2 before index 0 removes c and then a, leaving b and d. In the other order
  // the second call would hit d.
  ASSERT_EQ(editor->RemoveChild(2), S_OK);
  ASSERT_EQ(editor->RemoveChild(0), S_OK);
  // Index 1 is asked for before index 0, so the walker has to find its way both to a later child
  // and back to an earlier one.
  EXPECT_EQ(Take(ChildAt(walker.get(), 1)->GetName()), L"d");
  EXPECT_EQ(Take(ChildAt(walker.get(), 0)->GetName()), L"b");
  IQVXmlNode* raw = nullptr;
  ASSERT_EQ(editor->AddChild(L"e", &raw), S_OK);
  // Gives up the caller's reference at once. The element belongs to the tree and stays there.
  Node(raw).reset();
  EXPECT_EQ(Take(ChildAt(walker.get(), 2)->GetName()), L"e");
  // The children are now b, d and e, so 3 is one past the last.
  EXPECT_EQ(walker->GetChildAt(3, &raw),
            Pick(Both<HRESULT>{E_INVALIDARG, E_FAIL}));
}

// Adding a name that exists is no error in either. libxml2 resets the value to a single space, so
// "value" is lost, while the DOM hands back the attribute untouched. A new attribute starts as a
// space in libxml2 and empty in the DOM.
TEST_P(Scenario, AddAttributeOfAnExistingNameByImplementation) {
  Doc doc = Parse(L"<r old=\"value\"/>");
  Node root = Root(doc.get());
  struct Case {
    const wchar_t* name;
    Both<const wchar_t*> value;
  } cases[] = {
      {L"old", {L" ", L"value"}},
      {L"fresh", {L" ", L""}},
  };
  for (const Case& c : cases) {
    IQVXmlAttribute* raw = nullptr;
    ASSERT_EQ(root->AddAttribute(c.name, &raw), S_OK) << Utf8(c.name);
    Attr attribute(raw);
    EXPECT_EQ(Take(attribute->GetStringValue()), Pick(c.value)) << Utf8(c.name);
  }
  // One old and one fresh: adding the existing name made no second attribute.
  EXPECT_EQ(root->GetAttributeCount(), 2);
  EXPECT_EQ(root->RemoveAttribute(L"old"), S_OK);
  EXPECT_EQ(root->GetAttributeCount(), 1);
  IQVXmlAttribute* raw = nullptr;
  EXPECT_EQ(root->GetAttribute(L"old", &raw), E_FAIL);
}

TEST_P(Scenario, AttributeValues) {
  Doc doc = Parse(L"<r n=\"12abc\" w=\"abc\" big=\"-9000000000\"/>");
  Node root = Root(doc.get());
  struct Case {
    const wchar_t* name;
    // Parsing takes the leading digits and ignores what follows, so "12abc" is 12 and "abc" is 0,
    // with no error. A value out of range is clamped: -9000000000 becomes INT32_MIN here, while
    // the 64-bit getter returns it whole.
    LONG number;
    LONGLONG number64;
  } cases[] = {
      {L"n", 12, 12}, {L"w", 0, 0}, {L"big", INT32_MIN, -9000000000LL}};
  for (const Case& c : cases) {
    IQVXmlAttribute* raw = nullptr;
    ASSERT_EQ(root->GetAttribute(c.name, &raw), S_OK);
    Attr attribute(raw);
    EXPECT_EQ(attribute->GetLongValue(), c.number) << Utf8(c.name);
    EXPECT_EQ(attribute->GetLong64Value(), c.number64) << Utf8(c.name);
  }
  IQVXmlAttribute* raw = nullptr;
  ASSERT_EQ(root->GetAttribute(L"w", &raw), S_OK);
  Attr w(raw);
  ASSERT_EQ(w->SetLongValue(-42), S_OK);
  EXPECT_EQ(Take(w->GetStringValue()), L"-42");
  ASSERT_EQ(w->SetLong64Value(1234567890123LL), S_OK);
  EXPECT_EQ(w->GetLong64Value(), 1234567890123LL);
  // Callers pass plain text. Escaping happens when the document is written, so a value escaped
  // beforehand would come out escaped twice.
  ASSERT_EQ(w->SetStringValue(L"a & <b>"), S_OK);
  EXPECT_TRUE(Contains(Text(doc.get()), L"w=\"a &amp; &lt;b&gt;\""))
      << Utf8(Text(doc.get()));
}

// libxml2 takes the text before the first child element and drops trailing whitespace; the DOM
// joins the text of all descendants and keeps it as it is. For "a<b>c</b>d" that is "a" against
// "acd", and for text found only in a child it is empty against "inner".
TEST_P(Scenario, TextOfAnElement) {
  struct Case {
    const wchar_t* xml;
    Both<const wchar_t*> text;
  } cases[] = {
      {L"<r>word\t\n</r>", {L"word", L"word\t\n"}},
      {L"<r>a<b>c</b>d</r>", {L"a", L"acd"}},
      {L"<r><a>inner</a></r>", {L"", L"inner"}},
      {L"<r/>", {L"", L""}},
      {L"<r><![CDATA[<raw>]]></r>", {L"<raw>", L"<raw>"}},
  };
  for (const Case& c : cases) {
    Doc doc = Parse(c.xml);
    EXPECT_EQ(Take(Root(doc.get())->GetText()), Pick(c.text)) << Utf8(c.xml);
  }
}

TEST_P(Scenario, SetTextOfAnElementWithElementChildren) {
  Doc doc = Parse(L"<r><x/></r>");
  Node root = Root(doc.get());
  // libxml2 will not set text on an element that has element children. The DOM replaces them, so x
  // is gone afterwards.
  EXPECT_EQ(root->SetText(L"t & u"), Pick(Both<HRESULT>{E_FAIL, S_OK}));
  if (dom()) {
    EXPECT_TRUE(Contains(Text(doc.get()), L"<r>t &amp; u</r>"))
        << Utf8(Text(doc.get()));
  }
  Doc empty = Parse(L"<r/>");
  ASSERT_EQ(Root(empty.get())->SetText(L"new"), S_OK);
  EXPECT_TRUE(Contains(Text(empty.get()), L"<r>new</r>"));
}

TEST_P(Scenario, CreateWritesTheSkeletonInItsEncoding) {
  // An older file of the same name must be replaced completely by Create.
  WriteFileBytes(dir_.File("c.xml"), "<old><lots/></old>");
  Doc doc = Make();
  IQVXmlNode* raw = nullptr;
  ASSERT_EQ(doc->Create(Path("c.xml").c_str(), L"Settings", &raw), S_OK);
  Node root(raw);
  EXPECT_EQ(Take(root->GetName()), L"Settings");
  // Read before any SaveFile call, so these bytes come from Create itself.
  const std::string bytes = Bytes("c.xml");
  if (dom()) {
    // Without two bytes the substr(2) below would throw instead of reporting a failure.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
    // The mark FF FE means little-endian UTF-16. It is cut off first, because the expected text
    // starts at the declaration.
    const std::wstring text = DecodeUtf16Le(bytes.substr(2));
    EXPECT_EQ(text,
              L"<?xml version=\"1.0\"  encoding=\"utf-16\"?>\n<Settings/>\n");
  } else {
    EXPECT_EQ(bytes,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<Settings>\n</Settings>\n");
  }
  // The document belongs to that file: a save without a name goes there.
  ASSERT_EQ(root->AddChild(L"Item", &raw), S_OK);
  Node item(raw);
  // The new element exists only in memory until this save; the second document then reads it from
  // the file.
  ASSERT_EQ(doc->SaveFile(nullptr), S_OK);
  Doc again = Make();
  ASSERT_EQ(again->LoadFile(Path("c.xml").c_str()), S_OK);
  // Both give 1, although the DOM counts whitespace too: its saved skeleton has none inside the
  // root element.
  EXPECT_EQ(Root(again.get())->GetChildCount(), Pick(Both<LONG>{1, 1}));
}

TEST_P(Scenario, CreateReplacesWhatWasLoaded) {
  Doc doc = Parse(L"<?xml version=\"1.0\"?><old><a/></old>");
  IQVXmlNode* raw = nullptr;
  ASSERT_EQ(doc->Create(Path("n.xml").c_str(), L"fresh", &raw), S_OK);
  Node root(raw);
  const std::wstring text = Text(doc.get());
  EXPECT_FALSE(Contains(text, L"old")) << Utf8(text);
  // The tag is left open in the search because the two write an empty root differently, one as a
  // single tag and one with a newline between two.
  EXPECT_TRUE(Contains(text, L"<fresh")) << Utf8(text);
}

TEST_P(Scenario, FailuresOfLoadingAndSaving) {
  Doc doc = Make();
  EXPECT_EQ(doc->LoadFile(Path("absent.xml").c_str()), E_FAIL);
  EXPECT_EQ(doc->LoadFromText(L"<a><b></a>"),
            Pick(Both<HRESULT>{E_INVALIDARG, E_FAIL}));
  IQVXmlNode* node = reinterpret_cast<IQVXmlNode*>(1);
  // After two failed loads there is no root to give. The output must still be cleared, as must the
  // text below.
  EXPECT_EQ(doc->GetRootNode(&node), Pick(Both<HRESULT>{E_HANDLE, E_FAIL}));
  EXPECT_EQ(node, nullptr);
  BSTR text = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(doc->SaveToText(&text), E_FAIL);
  EXPECT_EQ(text, nullptr);
  IQVXmlNode* root = nullptr;
  // The folder does not exist, so the file cannot be written. Only failure is required, not a
  // particular code.
  EXPECT_NE(doc->Create(Path("missing\\c.xml").c_str(), L"r", &root), S_OK);
  EXPECT_EQ(root, nullptr);
}

TEST_P(Scenario, NonAsciiTextSurvivesSavingAndLoading) {
  // The characters take two, three and four bytes in UTF-8, and the last needs a surrogate pair in
  // UTF-16.
  const std::wstring word = L"\u00e9t\u00e9\u65e5\U0001F600";
  Doc doc = Parse(L"<r a=\"" + word + L"\">" + word + L"</r>");
  // The text form may carry the characters themselves or numeric references, depending on the
  // output encoding. Reading the file back has to give the same word either way.
  EXPECT_TRUE(Contains(Text(doc.get()), word) ||
              Contains(Text(doc.get()), L"&#"))
      << Utf8(Text(doc.get()));
  ASSERT_EQ(doc->SaveFile(Path("u.xml").c_str()), S_OK);
  Doc again = Make();
  ASSERT_EQ(again->LoadFile(Path("u.xml").c_str()), S_OK);
  Node root = Root(again.get());
  EXPECT_EQ(Take(root->GetText()), word);
  IQVXmlAttribute* raw = nullptr;
  ASSERT_EQ(root->GetAttribute(L"a", &raw), S_OK);
  EXPECT_EQ(Take(Attr(raw)->GetStringValue()), word);
}

TEST_P(Scenario, ExternalEntitiesAndDtdsAreNeverRead) {
  WriteFileBytes(dir_.File("secret.txt"), "SECRET");
  WriteFileBytes(dir_.File("ext.dtd"), "<!ENTITY e \"SECRET\">");
  // The first document names the file in an entity of its own; the second gets its only definition
  // of e from an outside DTD. Reading either file would bring the marker word into the result.
  const std::string sources[] = {
      "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + dir_.File("secret.txt") +
          "\">]>\n<r>&e;</r>",
      "<!DOCTYPE r SYSTEM \"" + dir_.File("ext.dtd") + "\">\n<r>&e;</r>",
  };
  for (const std::string& source : sources) {
    WriteFileBytes(dir_.File("ext.xml"), source);
    Doc doc = Make();
    // The load itself must succeed: a document that points outside is accepted, only with the
    // reference left without its content.
    ASSERT_EQ(doc->LoadFile(Path("ext.xml").c_str()), S_OK) << source;
    EXPECT_FALSE(Contains(Text(doc.get()), L"SECRET")) << source;
    EXPECT_FALSE(Contains(Take(Root(doc.get())->GetText()), L"SECRET"))
        << source;
  }
}

TEST_P(Scenario, ExponentialEntitiesAreRefused) {
  std::wstring source = L"<!DOCTYPE r [<!ENTITY e0 \"lol\">";
  // Each entity stands for ten of the one before, so e9 would expand to a billion copies of "lol",
  // three billion characters, from a very short source. The parser has to give up instead of
  // expanding it.
  for (int i = 1; i < 10; ++i) {
    source += L"<!ENTITY e" + std::to_wstring(i) + L" \"";
    for (int j = 0; j < 10; ++j)
      source += L"&e" + std::to_wstring(i - 1) + L";";
    source += L"\">";
  }
  source += L"]><r>&e9;</r>";
  Doc doc = Make();
  EXPECT_NE(doc->LoadFromText(source.c_str()), S_OK);
}

}  // namespace
}  // namespace zztest
