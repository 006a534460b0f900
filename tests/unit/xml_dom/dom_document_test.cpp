// The DOM document class itself, through COM, where it answers what the
// document layer above never asks but a DOM caller relies on.
#include <gtest/gtest.h>

#include <msxml2.h>
#include <objbase.h>
#include <winapi/com_ptr.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace zztest {
namespace {

using winapi::ComPtr;

// Exercises the DOM document through its COM interfaces and checks result codes, output pointers
// and serialized text. The fixture gives each test a fresh document; a test loads XML from a
// string, picks nodes with Select and reads them back through Xml, Name and TextOf. Strings cross
// the boundary in two ways: Text owns a BSTR passed in, and Take copies and frees one handed out.
// Take turns null into a marker, so a getter that gave no string cannot pass for one that gave an
// empty string.
std::wstring Take(BSTR text) {
  if (text == nullptr) return L"<null>";
  std::wstring out(text, SysStringLen(text));
  SysFreeString(text);
  return out;
}

// A BSTR for the duration of one call.
class Text {
 public:
  explicit Text(const std::wstring& text)
      : bstr_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~Text() { SysFreeString(bstr_); }
  // The conversion lets a temporary Text be written straight into a call; it lives until the full
  // expression ends, which is after the call returns.
  operator BSTR() const { return bstr_; }

 private:
  BSTR bstr_;
};

// The variant borrows the path's BSTR. It must not be cleared, which would free the string a
// second time, and the Text must outlive it.
VARIANT PathVariant(const Text& path) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = path;
  return v;
}

// Holds one document and one temporary folder per test. A failed ASSERT inside a helper ends only
// that helper, so the test goes on after a failed Load.
class DomDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SUCCEEDED also accepts S_FALSE, the answer when COM is already initialized on this thread.
    // That answer needs its CoUninitialize as well.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IXMLDOMDocument2, doc_.GetVoidAddressOf()),
              S_OK);
  }
  void TearDown() override {
    // The document has to go before COM shuts down; left to the fixture's destructor, it would be
    // released after CoUninitialize.
    doc_.Reset();
    CoUninitialize();
  }

  // Both answers are checked, because a parse failure is reported as S_FALSE together with a false
  // flag and not as an error code.
  void Load(const std::wstring& xml) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(doc_->loadXML(Text(xml), &ok), S_OK) << Utf8(xml);
    ASSERT_EQ(ok, VARIANT_TRUE);
  }
  // A query without a match answers S_FALSE and fails the expectation here, so tests that expect
  // no match call selectSingleNode themselves.
  ComPtr<IXMLDOMNode> Select(IXMLDOMNode* from, const wchar_t* query) {
    ComPtr<IXMLDOMNode> node;
    EXPECT_EQ(from->selectSingleNode(Text(query), node.GetAddressOf()), S_OK)
        << Utf8(query);
    return node;
  }
  ComPtr<IXMLDOMNode> Select(const wchar_t* query) {
    return Select(doc_.Get(), query);
  }
  std::wstring Xml(IXMLDOMNode* node) {
    BSTR xml = nullptr;
    EXPECT_EQ(node->get_xml(&xml), S_OK);
    return Take(xml);
  }
  static std::wstring Name(IXMLDOMNode* node) {
    BSTR name = nullptr;
    EXPECT_EQ(node->get_nodeName(&name), S_OK);
    return Take(name);
  }
  static std::wstring TextOf(IXMLDOMNode* node) {
    BSTR text = nullptr;
    EXPECT_EQ(node->get_text(&text), S_OK);
    return Take(text);
  }
  // Saves into a memory stream and returns the raw bytes, so that byte order marks and encodings
  // can be compared exactly.
  std::string Saved() {
    ComPtr<IStream> stream;
    // TRUE hands the memory block to the stream, which frees it on its last release.
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf()),
              S_OK);
    VARIANT target;
    VariantInit(&target);
    target.vt = VT_UNKNOWN;
    // The variant borrows the stream pointer without adding a reference, so it is not cleared
    // afterwards.
    target.punkVal = stream.Get();
    EXPECT_EQ(doc_->save(target), S_OK);
    // Saving leaves the position behind the last byte written; without the rewind the loop below
    // would read nothing.
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    std::string bytes;
    char chunk[4096];
    ULONG read = 0;
    while (stream->Read(chunk, sizeof chunk, &read) == S_OK && read != 0) {
      bytes.append(chunk, read);
    }
    return bytes;
  }

  TempDir dir_;
  ComPtr<IXMLDOMDocument2> doc_;
};

TEST_F(DomDocumentTest, ClassAnswersItsInterfacesOnly) {
  for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_IXMLDOMNode,
                         &IID_IXMLDOMDocument, &IID_IXMLDOMDocument2}) {
    ComPtr<IUnknown> answer;
    EXPECT_EQ(doc_->QueryInterface(*iid, answer.GetVoidAddressOf()), S_OK);
  }
  ComPtr<IUnknown> none;
  // A document is a node but not an element, so this interface has to be refused.
  EXPECT_EQ(doc_->QueryInterface(IID_IXMLDOMElement, none.GetVoidAddressOf()),
            E_NOINTERFACE);
  // A non-null outer object asks for aggregation. IUnknown is requested because COM allows no
  // other interface in that case, which leaves aggregation itself as the reason for the refusal.
  EXPECT_EQ(
      CoCreateInstance(CLSID_DOMDocument, doc_.Get(), CLSCTX_INPROC_SERVER,
                       IID_IUnknown, none.GetVoidAddressOf()),
      CLASS_E_NOAGGREGATION);
}

TEST_F(DomDocumentTest, EveryChildKindWithItsTypeNameAndValue) {
  // The children stand side by side without white space, so the count is exactly five, and the
  // text and the CDATA section must stay separate nodes.
  Load(
      L"<?xml version=\"1.0\"?><r a=\"1\">t<!--c--><![CDATA[d]]><?p "
      L"q?><e/></r>");
  struct Expected {
    DOMNodeType type;
    const wchar_t* name;
    const wchar_t* value;  // null: VT_NULL
  } expected[] = {
      {NODE_TEXT, L"#text", L"t"},
      {NODE_COMMENT, L"#comment", L"c"},
      {NODE_CDATA_SECTION, L"#cdata-section", L"d"},
      {NODE_PROCESSING_INSTRUCTION, L"p", L"q"},
      {NODE_ELEMENT, L"e", nullptr},
  };
  ComPtr<IXMLDOMNode> root = Select(L"/r");
  ComPtr<IXMLDOMNodeList> children;
  ASSERT_EQ(root->get_childNodes(children.GetAddressOf()), S_OK);
  LONG length = 0;
  ASSERT_EQ(children->get_length(&length), S_OK);
  ASSERT_EQ(length, 5);
  for (LONG i = 0; i < length; ++i) {
    ComPtr<IXMLDOMNode> child;
    ASSERT_EQ(children->get_item(i, child.GetAddressOf()), S_OK);
    DOMNodeType type = NODE_INVALID;
    ASSERT_EQ(child->get_nodeType(&type), S_OK);
    EXPECT_EQ(type, expected[i].type) << i;
    EXPECT_EQ(Name(child.Get()), expected[i].name) << i;
    // The variant is not initialized, so get_nodeValue has to fill it even when it answers S_FALSE
    // for an element.
    VARIANT value;
    const HRESULT hr = child->get_nodeValue(&value);
    if (expected[i].value == nullptr) {
      EXPECT_EQ(hr, S_FALSE);
      EXPECT_EQ(value.vt, VT_NULL);
    } else {
      ASSERT_EQ(value.vt, VT_BSTR) << i;
      EXPECT_EQ(std::wstring(value.bstrVal), expected[i].value) << i;
    }
    VariantClear(&value);
    ComPtr<IXMLDOMNode> parent;
    ASSERT_EQ(child->get_parentNode(parent.GetAddressOf()), S_OK);
    EXPECT_EQ(Name(parent.Get()), L"r");
  }
  ComPtr<IXMLDOMNode> beyond;
  // Index 5 equals the length, the first one out of range. It counts as not found and leaves the
  // pointer null.
  EXPECT_EQ(children->get_item(5, beyond.GetAddressOf()), S_FALSE);
  EXPECT_EQ(beyond.Get(), nullptr);

  // The declaration is the document's first child, and the document is the
  // root's parent.
  ComPtr<IXMLDOMNode> first;
  ASSERT_EQ(doc_->get_firstChild(first.GetAddressOf()), S_OK);
  EXPECT_EQ(Name(first.Get()), L"xml");
  ComPtr<IXMLDOMNode> top;
  ASSERT_EQ(root->get_parentNode(top.GetAddressOf()), S_OK);
  EXPECT_EQ(Name(top.Get()), L"#document");
  ComPtr<IXMLDOMNode> none;
  // The document is the top of the tree, so asking for its parent finds nothing.
  EXPECT_EQ(top->get_parentNode(none.GetAddressOf()), S_FALSE);
  ComPtr<IXMLDOMNamedNodeMap> no_map;
  EXPECT_EQ(first->get_attributes(no_map.GetAddressOf()), S_FALSE);
}

TEST_F(DomDocumentTest, SelectSingleNodeAnswers) {
  Load(L"<r><a id=\"1\"><b/></a><a id=\"2\"/></r>");
  // This is the first of the two matches, the one that has a child b, and it serves as the
  // starting point for the relative queries.
  ComPtr<IXMLDOMNode> a = Select(L"/r/a");
  // Three outcomes are kept apart: S_OK for a match, S_FALSE for a valid query that matches
  // nothing, and E_FAIL for one that does not parse or, like count(), yields a number and not
  // nodes.
  struct Case {
    IXMLDOMNode* from;
    const wchar_t* query;
    HRESULT result;
    const wchar_t* name;
  } cases[] = {
      {doc_.Get(), L"/r/a[2]/@id", S_OK, L"id"},
      {a.Get(), L"b", S_OK, L"b"},  // relative to the node
      {a.Get(), L"..", S_OK, L"r"},
      {doc_.Get(), L"/r/none", S_FALSE, nullptr},
      {doc_.Get(), L"/r[", E_FAIL, nullptr},
      {doc_.Get(), L"count(/r/a)", E_FAIL, nullptr},
  };
  for (const Case& c : cases) {
    ComPtr<IXMLDOMNode> found;
    EXPECT_EQ(c.from->selectSingleNode(Text(c.query), found.GetAddressOf()),
              c.result)
        << Utf8(c.query);
    // A null name stands for no node, so a pointer set on a failed query shows up as a mismatch.
    EXPECT_EQ(found ? Name(found.Get()) : std::wstring(),
              c.name != nullptr ? c.name : L"")
        << Utf8(c.query);
  }
  ComPtr<IXMLDOMNodeList> list;
  ASSERT_EQ(doc_->selectNodes(Text(L"//a"), list.GetAddressOf()), S_OK);
  LONG length = 0;
  ASSERT_EQ(list->get_length(&length), S_OK);
  EXPECT_EQ(length, 2);

  VARIANT language;
  VariantInit(&language);
  language.vt = VT_BSTR;
  language.bstrVal = SysAllocString(L"XPath");
  EXPECT_EQ(doc_->setProperty(Text(L"SelectionLanguage"), language), S_OK);
  // The value was accepted one line earlier, so the unknown property name is the only reason for
  // this refusal.
  EXPECT_EQ(doc_->setProperty(Text(L"NoSuchProperty"), language), E_INVALIDARG);
  // Clearing frees the string and resets the type to VT_EMPTY, which is why the type is set again
  // before the next value.
  VariantClear(&language);
  language.vt = VT_BSTR;
  language.bstrVal = SysAllocString(L"Klingon");
  EXPECT_EQ(doc_->setProperty(Text(L"SelectionLanguage"), language), E_FAIL);
  VariantClear(&language);
}

TEST_F(DomDocumentTest, TreeEditsThatWouldBreakItAreRefused) {
  Load(L"<r><a><b/></a></r>");
  ComPtr<IXMLDOMNode> r = Select(L"/r");
  ComPtr<IXMLDOMNode> a = Select(L"/r/a");
  ComPtr<IXMLDOMNode> b = Select(L"/r/a/b");
  ComPtr<IXMLDOMNode> attribute;
  {
    ComPtr<IXMLDOMAttribute> made;
    ASSERT_EQ(doc_->createAttribute(Text(L"x"), made.GetAddressOf()), S_OK);
    // The table below holds node pointers, so the attribute is kept through its node interface;
    // the inner scope drops the other reference.
    made.As(IID_IXMLDOMNode, &attribute);
  }
  ComPtr<IXMLDOMDocument2> other;
  ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IXMLDOMDocument2, other.GetVoidAddressOf()),
            S_OK);
  ComPtr<IXMLDOMElement> foreign;
  ASSERT_EQ(other->createElement(Text(L"f"), foreign.GetAddressOf()), S_OK);
  ComPtr<IXMLDOMElement> second;
  ASSERT_EQ(doc_->createElement(Text(L"second"), second.GetAddressOf()), S_OK);

  // Positions that would break the tree answer E_FAIL, while a null child or one made by another
  // document answers E_INVALIDARG.
  struct Case {
    const char* what;
    IXMLDOMNode* parent;
    IXMLDOMNode* child;
    HRESULT result;
  } cases[] = {
      {"itself", a.Get(), a.Get(), E_FAIL},
      {"an ancestor", b.Get(), r.Get(), E_FAIL},
      {"an attribute", a.Get(), attribute.Get(), E_FAIL},
      {"another document's node", a.Get(), foreign.Get(), E_INVALIDARG},
      {"nothing", a.Get(), nullptr, E_INVALIDARG},
      {"a second document element", doc_.Get(), second.Get(), E_FAIL},
      {"the document", a.Get(), doc_.Get(), E_FAIL},
  };
  for (const Case& c : cases) {
    ComPtr<IXMLDOMNode> out;
    EXPECT_EQ(c.parent->appendChild(c.child, out.GetAddressOf()), c.result)
        << c.what;
    // A refused call must not hand out a node either.
    EXPECT_EQ(out.Get(), nullptr) << c.what;
  }
  // After all the refusals the tree is as it was loaded. The serialized document ends in a
  // newline, which the text of a single node does not have.
  EXPECT_EQ(Xml(doc_.Get()), L"<r><a><b/></a></r>\n");

  ComPtr<IXMLDOMNode> out;
  // b is a grandchild of r: being somewhere below the parent is not enough for removeChild.
  EXPECT_EQ(r->removeChild(b.Get(), out.GetAddressOf()), E_INVALIDARG)
      << "not a child";
  EXPECT_EQ(r->removeChild(nullptr, out.GetAddressOf()), E_INVALIDARG);
}

TEST_F(DomDocumentTest, NodesOutliveTheirTreeAndTheDocument) {
  Load(L"<r><a>x</a><b>y</b></r>");
  // These references are taken before any edit, since the test is about what they still answer
  // afterwards.
  ComPtr<IXMLDOMNode> a = Select(L"/r/a");
  ComPtr<IXMLDOMNode> b = Select(L"/r/b");
  ComPtr<IXMLDOMNode> r = Select(L"/r");
  ComPtr<IXMLDOMNode> x;
  ASSERT_EQ(a->get_firstChild(x.GetAddressOf()), S_OK);

  // Moved next to other text, the node stays a node of its own.
  ComPtr<IXMLDOMNode> moved;
  // Appending a node that already has a parent moves it, so a is left empty here.
  ASSERT_EQ(b->appendChild(x.Get(), moved.GetAddressOf()), S_OK);
  ComPtr<IXMLDOMNodeList> children;
  ASSERT_EQ(b->get_childNodes(children.GetAddressOf()), S_OK);
  LONG length = 0;
  children->get_length(&length);
  // The texts y and x lie next to each other but are not merged; merging would leave one child and
  // nothing for x to refer to.
  EXPECT_EQ(length, 2);
  EXPECT_EQ(TextOf(x.Get()), L"x");
  EXPECT_EQ(TextOf(b.Get()), L"yx");

  // Removed, replaced by text and reloaded away: every object still reads.
  ComPtr<IXMLDOMNode> removed;
  ASSERT_EQ(r->removeChild(a.Get(), removed.GetAddressOf()), S_OK);
  EXPECT_EQ(Name(removed.Get()), L"a");
  ComPtr<IXMLDOMNode> none;
  EXPECT_EQ(a->get_parentNode(none.GetAddressOf()), S_FALSE);
  // Setting the text replaces both text children of b with a single one, which detaches x while
  // the test still holds it.
  ASSERT_EQ(b->put_text(Text(L"z")), S_OK);
  EXPECT_EQ(TextOf(x.Get()), L"x");
  // Loading replaces the whole tree, yet b keeps reading from the old one.
  Load(L"<other/>");
  EXPECT_EQ(TextOf(b.Get()), L"z");
  // From here on only the node references keep the old tree alive. TearDown resets the pointer
  // again, which does nothing when it is empty.
  doc_.Reset();
  EXPECT_EQ(Name(r.Get()), L"r");
  EXPECT_EQ(Xml(r.Get()), L"<r><b>z</b></r>");
  // The removed node can go back into its own tree.
  ASSERT_EQ(r->appendChild(a.Get(), moved.ReleaseAndGetAddressOf()), S_OK);
  // a returns behind b and has no content, because its text was moved out at the start.
  EXPECT_EQ(Xml(r.Get()), L"<r><b>z</b><a/></r>");
}

TEST_F(DomDocumentTest, ClonesAreNewNodesOfTheTree) {
  Load(L"<r><a k=\"v\">t<b/></a></r>");
  ComPtr<IXMLDOMNode> a = Select(L"/r/a");
  ComPtr<IXMLDOMNode> deep;
  ASSERT_EQ(a->cloneNode(VARIANT_TRUE, deep.GetAddressOf()), S_OK);
  ComPtr<IXMLDOMNode> shallow;
  ASSERT_EQ(a->cloneNode(VARIANT_FALSE, shallow.GetAddressOf()), S_OK);
  EXPECT_EQ(Xml(deep.Get()), L"<a k=\"v\">t<b/></a>");
  // A shallow clone keeps the attributes and drops the children.
  EXPECT_EQ(Xml(shallow.Get()), L"<a k=\"v\"/>");
  ComPtr<IXMLDOMNode> none;
  // A fresh clone has no parent, even though its source sits inside r.
  EXPECT_EQ(deep->get_parentNode(none.GetAddressOf()), S_FALSE);
  // A clone goes into the tree like any node made for it.
  ComPtr<IXMLDOMNode> r = Select(L"/r");
  ComPtr<IXMLDOMNode> out;
  ASSERT_EQ(r->appendChild(deep.Get(), out.GetAddressOf()), S_OK);
  EXPECT_EQ(Xml(r.Get()), L"<r><a k=\"v\">t<b/></a><a k=\"v\">t<b/></a></r>");
}

TEST_F(DomDocumentTest, AttributeMap) {
  // The comment behind the element shows that the text of r stops at the element's own end.
  Load(L"<r a=\"1\" b=\"2\"/><!-- after -->");
  ComPtr<IXMLDOMNode> r = Select(L"/r");
  ComPtr<IXMLDOMNamedNodeMap> map;
  ASSERT_EQ(r->get_attributes(map.GetAddressOf()), S_OK);
  ComPtr<IXMLDOMNode> item;
  // Names are case-sensitive, so A does not find a.
  EXPECT_EQ(map->getNamedItem(Text(L"A"), item.GetAddressOf()), S_FALSE);
  EXPECT_EQ(map->get_item(2, item.GetAddressOf()), S_FALSE);
  EXPECT_EQ(map->removeNamedItem(Text(L"zz"), item.GetAddressOf()), S_FALSE);

  // A new attribute of an existing name takes its place.
  ComPtr<IXMLDOMAttribute> fresh;
  ASSERT_EQ(doc_->createAttribute(Text(L"a"), fresh.GetAddressOf()), S_OK);
  ComPtr<IXMLDOMNode> added;
  ASSERT_EQ(map->setNamedItem(fresh.Get(), added.GetAddressOf()), S_OK);
  LONG length = 0;
  map->get_length(&length);
  EXPECT_EQ(length, 2);
  // The replacement drops the old a and adds the new one at the end, so b comes first. The new
  // attribute has no value yet and is written as an empty string.
  EXPECT_EQ(Xml(r.Get()), L"<r b=\"2\" a=\"\"/>");
  // One that is on an element already, or a node that is no attribute,
  // cannot be put.
  ComPtr<IXMLDOMNode> b;
  ASSERT_EQ(map->getNamedItem(Text(L"b"), b.GetAddressOf()), S_OK);
  ComPtr<IXMLDOMElement> other;
  ASSERT_EQ(doc_->createElement(Text(L"o"), other.GetAddressOf()), S_OK);
  ComPtr<IXMLDOMNamedNodeMap> other_map;
  ASSERT_EQ(other->get_attributes(other_map.GetAddressOf()), S_OK);
  // b is still on r, which is a wrong state and answers E_FAIL. The element passed next is the
  // wrong kind of node and answers E_INVALIDARG.
  EXPECT_EQ(other_map->setNamedItem(b.Get(), item.GetAddressOf()), E_FAIL);
  EXPECT_EQ(other_map->setNamedItem(r.Get(), item.GetAddressOf()),
            E_INVALIDARG);

  ComPtr<IXMLDOMNode> gone;
  ASSERT_EQ(map->removeNamedItem(Text(L"b"), gone.GetAddressOf()), S_OK);
  VARIANT value;
  // The removed attribute keeps its value although it no longer has an owner.
  ASSERT_EQ(gone->get_nodeValue(&value), S_OK);
  EXPECT_EQ(std::wstring(value.bstrVal), L"2");
  VariantClear(&value);
  EXPECT_EQ(Xml(r.Get()), L"<r a=\"\"/>");
  // Removed, it may go onto another element.
  EXPECT_EQ(other_map->setNamedItem(gone.Get(), item.GetAddressOf()), S_OK);
  EXPECT_EQ(Xml(other.Get()), L"<o b=\"2\"/>");
}

TEST_F(DomDocumentTest, SavesInTheDeclaredEncoding) {
  // The same letter tells the encodings apart: E9 00 in little-endian UTF-16 behind the mark FF
  // FE, E9 in ISO-8859-1 and C3 A9 in UTF-8. UTF-8 is also the result when no encoding is
  // declared.
  struct Case {
    const wchar_t* xml;
    std::string bytes;
  } cases[] = {
      {L"<?xml version=\"1.0\" encoding=\"utf-16\"?><r>\u00e9</r>",
       std::string("\xFF\xFE", 2) +
           EncodeUtf16Le(L"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                         L"<r>\u00e9</r>\n")},
      {L"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\u00e9</r>",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>\xE9</r>\n"},
      {L"<?xml version=\"1.0\"?><r>\u00e9</r>",
       "<?xml version=\"1.0\"?>\n<r>\xC3\xA9</r>\n"},
      {L"<r>\u00e9</r>", "<r>\xC3\xA9</r>\n"},
  };
  int index = 0;
  for (const Case& c : cases) {
    Load(c.xml);
    EXPECT_EQ(Saved(), c.bytes) << Utf8(c.xml);
    // A file holds the same bytes, and reads back to the same text.
    const std::string name = "e" + std::to_string(index++) + ".xml";
    // The path needs a name of its own because the variants for both save and load borrow its
    // string.
    const Text path(dir_.WinPath(name));
    ASSERT_EQ(doc_->save(PathVariant(path)), S_OK);
    EXPECT_EQ(ReadFileBytes(dir_.File(name)), c.bytes);
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(doc_->load(PathVariant(path), &ok), S_OK) << name;
    EXPECT_EQ(TextOf(Select(L"/r").Get()), L"\u00e9") << name;
  }
}

TEST_F(DomDocumentTest, FailedLoadsLeaveAnEmptyDocument) {
  // A good document is loaded first, so the missing file has to clear something and cannot pass on
  // a document that was empty anyway.
  Load(L"<r/>");
  const Text missing(dir_.WinPath("missing.xml"));
  WriteFileBytes(dir_.File("bad.xml"), "<r><unclosed></r>");
  const Text bad(dir_.WinPath("bad.xml"));
  for (const Text* path : {&missing, &bad}) {
    // The flag starts out true, so the check also proves that the failed call wrote to it.
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(doc_->load(PathVariant(*path), &ok), S_FALSE);
    EXPECT_EQ(ok, VARIANT_FALSE);
    ComPtr<IXMLDOMElement> root;
    EXPECT_EQ(doc_->get_documentElement(root.GetAddressOf()), S_FALSE);
    EXPECT_EQ(root.Get(), nullptr);
  }
  VARIANT_BOOL ok = VARIANT_TRUE;
  // Empty text has no root element and counts as a failed parse, not as an error.
  EXPECT_EQ(doc_->loadXML(Text(L""), &ok), S_FALSE);
  EXPECT_EQ(ok, VARIANT_FALSE);
  VARIANT number;
  VariantInit(&number);
  // Only the type is set: a number names neither a file nor a stream, so both calls refuse it
  // whatever its value.
  number.vt = VT_I4;
  EXPECT_EQ(doc_->load(number, &ok), E_INVALIDARG);
  EXPECT_EQ(doc_->save(number), E_INVALIDARG);
}

}  // namespace
}  // namespace zztest
