/*
 * Pins down how node objects navigate, edit and report errors over a parsed document. Most tests
 * parse a small literal, take the root or a found element, call it, and then check the result
 * code, the serialized text or the process log. Returned objects carry a reference, which the
 * tests either hand to a Node holder or release by hand. The child cursor is state inside the
 * parent object, so GetFirstChild has to come before GetNextChild.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/qvxmlnode.h"
#include "xml_fixture.h"

namespace zztest {
namespace {

using qvlib::IQVXmlAttribute;
using qvlib::IQVXmlNode;

// The returned Node takes over the reference from GetChildAt. A failed lookup is recorded but does
// not stop the test, so callers ask only for indexes they expect to exist.
Node ChildAt(IQVXmlNode* parent, LONG index) {
  IQVXmlNode* child = nullptr;
  EXPECT_EQ(parent->GetChildAt(index, &child), S_OK) << index;
  return Node(child);
}

// Walks the parent's own cursor, so it restarts any walk already under way on that object. The
// loop stops at the first result other than S_OK, which means that an error and the normal end
// both just finish the list.
std::vector<std::wstring> ChildNames(IQVXmlNode* parent) {
  std::vector<std::wstring> names;
  IQVXmlNode* child = nullptr;
  for (HRESULT hr = parent->GetFirstChild(&child); hr == S_OK;
       hr = parent->GetNextChild(&child)) {
    names.push_back(Take(child->GetName()));
    child->Release();
  }
  return names;
}

TEST_F(XmlTest, ChildrenAreTheElementsOnly) {
  Doc doc = Parse(
      L"<r>text<!-- c --><a/>\n  <?pi x?><![CDATA[d]]><b/>tail<c/></r>");
  Node root = Root(doc.get());
  // The root has nine child nodes, counting text, whitespace, the comment, the processing
  // instruction and CDATA, but only the three elements count or take an index.
  EXPECT_EQ(root->GetChildCount(), 3);
  EXPECT_EQ(ChildNames(root.get()), (std::vector<std::wstring>{L"a", L"b", L"c"}));
  EXPECT_EQ(Take(ChildAt(root.get(), 2)->GetName()), L"c");

  // Starts from a non-null junk value, so the null check below proves that the failing call itself
  // cleared the pointer.
  IQVXmlNode* child = reinterpret_cast<IQVXmlNode*>(1);
  EXPECT_EQ(root->GetChildAt(3, &child), E_INVALIDARG) << "index at the count";
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(root->GetLastResult(), E_INVALIDARG);
  // A negative index gets a different code from one that is too large.
  EXPECT_EQ(root->GetChildAt(-1, &child), E_FAIL);
  // Past the last child the cursor answers as GetChildAt does.
  ASSERT_EQ(root->GetFirstChild(&child), S_OK);
  child->Release();
  // GetFirstChild gave the first of three children, so two more steps reach the last one and the
  // next call is past the end.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(root->GetNextChild(&child), S_OK);
    child->Release();
  }
  EXPECT_EQ(root->GetNextChild(&child), E_INVALIDARG);
  // Asked again, the cursor stays past the end and does not wrap round to the first child.
  EXPECT_EQ(root->GetNextChild(&child), E_INVALIDARG);

  Node leaf = ChildAt(root.get(), 0);
  EXPECT_EQ(leaf->GetChildCount(), 0);
  EXPECT_EQ(leaf->GetFirstChild(&child), E_INVALIDARG);
}

TEST_F(XmlTest, XPathNamesRepeatedSiblingsByPosition) {
  Doc doc = Parse(L"<root><item/><other/><item><leaf/></item></root>");
  Node root = Root(doc.get());
  EXPECT_EQ(Take(root->GetXPath()), L"/root");
  // A position appears only when siblings share a name, and it counts those siblings from one.
  // Child indexes 0 and 2 therefore become item[1] and item[2], while the single "other" between
  // them gets no number.
  EXPECT_EQ(Take(ChildAt(root.get(), 0)->GetXPath()), L"/root/item[1]");
  EXPECT_EQ(Take(ChildAt(root.get(), 1)->GetXPath()), L"/root/other");
  Node second = ChildAt(root.get(), 2);
  EXPECT_EQ(Take(second->GetXPath()), L"/root/item[2]");
  EXPECT_EQ(Take(ChildAt(second.get(), 0)->GetXPath()), L"/root/item[2]/leaf");
}

TEST_F(XmlTest, AddChildAppendsAndRemoveChildDeletes) {
  Doc doc = Parse(L"<r><a/><b/></r>");
  Node root = Root(doc.get());
  IQVXmlNode* added = nullptr;
  ASSERT_EQ(root->AddChild(L"c", &added), S_OK);
  Node c(added);
  ASSERT_EQ(c->SetText(L"x"), S_OK);
  EXPECT_EQ(ChildNames(root.get()), (std::vector<std::wstring>{L"a", L"b", L"c"}));

  ASSERT_EQ(root->RemoveChild(0), S_OK);
  EXPECT_EQ(ChildNames(root.get()), (std::vector<std::wstring>{L"b", L"c"}));
  // With the first child gone, b and c sit at indexes 0 and 1, so 2 is one past the end. A
  // negative index gives E_INVALIDARG here, although GetChildAt answers E_FAIL for it.
  EXPECT_EQ(root->RemoveChild(2), E_INVALIDARG);
  EXPECT_EQ(root->RemoveChild(-1), E_INVALIDARG);
  EXPECT_TRUE(Logged(L"CQVXmlNode::RemoveChild(...) Child not found"));
  EXPECT_NE(Text(doc.get()).find(L"<r><b/><c>x</c></r>"), std::wstring::npos);

  EXPECT_EQ(root->AddChild(nullptr, &added), E_POINTER);
  EXPECT_TRUE(Logged(L"CQVXmlNode::AddChild pstrName=NULL"));
  EXPECT_EQ(root->AppendChild(c.get(), &added), E_NOTIMPL);
  EXPECT_EQ(added, nullptr);
}

TEST_F(XmlTest, ChildLookupsFollowRemovalsThroughOtherObjects) {
  // Two objects for one element: a removal through one must not leave the
  // other walking freed children.
  Doc doc = Parse(L"<r><a/><b/><c/><d/></r>");
  Node walker = Root(doc.get());
  Node editor = Root(doc.get());
  // This lookup comes before the removals on purpose: whatever the walker remembers about its
  // children is out of date afterwards.
  EXPECT_EQ(Take(ChildAt(walker.get(), 2)->GetName()), L"c");
  // The higher index goes first so that the second removal is not shifted: index 2 is c, then
  // index 0 is a, leaving b and d.
  ASSERT_EQ(editor->RemoveChild(2), S_OK);
  ASSERT_EQ(editor->RemoveChild(0), S_OK);
  EXPECT_EQ(Take(ChildAt(walker.get(), 1)->GetName()), L"d");
  EXPECT_EQ(Take(ChildAt(walker.get(), 0)->GetName()), L"b");
  IQVXmlNode* child = nullptr;
  EXPECT_EQ(walker->GetChildAt(2, &child), E_INVALIDARG);
}

TEST_F(XmlTest, NamesTheDocumentCouldNotReadBackAreRefused) {
  Doc doc = Parse(L"<r><a/></r>");
  Node root = Root(doc.get());
  for (const wchar_t* name : {L"", L"a b", L"1abc", L"a/b", L"<x>"}) {
    IQVXmlNode* added = reinterpret_cast<IQVXmlNode*>(1);
    EXPECT_EQ(root->AddChild(name, &added), E_FAIL) << Utf8(name);
    EXPECT_EQ(added, nullptr);
  }
  EXPECT_EQ(root->GetChildCount(), 1) << "failed calls add nothing";
  // A prefix with no namespace in scope cannot be found by its path again.
  IQVXmlNode* added = nullptr;
  // The name is well formed, yet the call must fail and leave the child count at one, so no
  // unreachable element stays in the tree.
  EXPECT_EQ(root->AddChild(L"p:x", &added), E_FAIL);
  EXPECT_TRUE(Logged(L"CQVXmlNode::AddChild(...) FAILED pNode->isOK()=FALSE Invalid return node"));
  EXPECT_EQ(root->GetChildCount(), 1);

  EXPECT_EQ(root->SetName(nullptr), E_INVALIDARG);
  EXPECT_TRUE(Logged(L"CQVXmlNode::SetName pstrNewName=NULL"));
  // SetName reports a bad name as E_INVALIDARG, where AddChild reports E_FAIL.
  EXPECT_EQ(root->SetName(L""), E_INVALIDARG);
  EXPECT_EQ(root->SetName(L"two words"), E_INVALIDARG);
  ASSERT_EQ(root->SetName(L"renamed"), S_OK);
  EXPECT_EQ(Take(root->GetName()), L"renamed");
  // Parsing the serialized text again shows that the new name is in the document, not just in the
  // object.
  Doc reread = Parse(Text(doc.get()));
  EXPECT_EQ(Take(Root(reread.get())->GetName()), L"renamed");
}

TEST_F(XmlTest, GetTextTakesTheFirstTextAndTrimsTabsAndLineFeeds) {
  // Only tabs and line feeds are trimmed, and only the first text is taken. For "word &#13;\n" the
  // line feed goes, then the carriage return stops the trimming and the space before it survives.
  // It is written as a character reference because a parser turns a literal one into a line feed.
  // Escaped text that spells out CDATA markers loses them, so the x case yields just "x".
  struct Case {
    const wchar_t* xml;
    const wchar_t* text;
  } cases[] = {
      {L"<r>word\t\n</r>", L"word"},
      {L"<r>word &#13;\n</r>", L"word \r"},
      {L"<r><a/><b/></r>", L""},
      {L"<r/>", L""},
      {L"<r>\n\t<a>inner</a>\n</r>", L""},
      {L"<r><a/>after<b/>more</r>", L"after"},
      {L"<r><![CDATA[<raw> & text]]></r>", L"<raw> & text"},
      {L"<r>&lt;![CDATA[x]]&gt;</r>", L"x"},
      {L"<r>&lt;![CDATA[</r>", L""},
      {L"<r>a &amp; b</r>", L"a & b"},
  };
  for (const Case& c : cases) {
    Doc doc = Parse(c.xml);
    Node root = Root(doc.get());
    EXPECT_EQ(Take(root->GetText()), c.text) << Utf8(c.xml);
    // An empty string is still a success, unlike the null that an invalid node returns.
    EXPECT_EQ(root->GetLastResult(), S_OK);
  }
}

TEST_F(XmlTest, SetTextCreatesOrReplacesTheFirstText) {
  Doc doc = Parse(L"<r><empty/><mixed>old<x/>more</mixed><cdata><![CDATA[c]]></cdata>"
                  L"<parent><x/></parent></r>");
  // Neither "empty" nor "parent" has text, but only the childless one gets a new text node;
  // "parent" already holds an element and is refused. In "mixed" just "old" is replaced, and the
  // CDATA section keeps its kind.
  ASSERT_EQ(Find(doc.get(), L"r/empty")->SetText(L"new & <ok>"), S_OK);
  ASSERT_EQ(Find(doc.get(), L"r/mixed")->SetText(L"first"), S_OK);
  ASSERT_EQ(Find(doc.get(), L"r/cdata")->SetText(L"kept as CDATA"), S_OK);
  EXPECT_EQ(Find(doc.get(), L"r/parent")->SetText(L"no"), E_FAIL);
  EXPECT_TRUE(Logged(L"CQVXmlNode::SetText(...) XML_TEXT_NODE Not found"));
  EXPECT_EQ(Find(doc.get(), L"r/empty")->SetText(nullptr), E_INVALIDARG);
  // Comparing the whole output also catches changes to parts that no call should have touched.
  EXPECT_EQ(Text(doc.get()),
            L"<?xml version=\"1.0\"?>\n<r><empty>new &amp; &lt;ok&gt;</empty>"
            L"<mixed>first<x/>more</mixed><cdata><![CDATA[kept as CDATA]]></cdata>"
            L"<parent><x/></parent></r>\n");
}

TEST_F(XmlTest, InvalidNodesRefuseEveryOperation) {
  Doc doc = Parse(L"<r/>");
  // An object whose element could not be found.
  qvlib::CQVXmlNode* node = new qvlib::CQVXmlNode(
      doc->m_doc, L"/r/none");
  // Construction succeeds even when the path matches nothing, so isOK is how a caller learns that
  // the object is unusable.
  ASSERT_FALSE(node->isOK());
  IQVXmlNode* out = nullptr;
  IQVXmlAttribute* attr = nullptr;
  EXPECT_EQ(node->GetName(), nullptr);
  EXPECT_EQ(node->GetLastResult(), E_HANDLE);
  // A zero count looks the same as that of an empty element, so the value alone does not reveal an
  // invalid node.
  EXPECT_EQ(node->GetChildCount(), 0);
  EXPECT_EQ(node->GetXPath(), nullptr);
  EXPECT_EQ(node->GetText(), nullptr);
  EXPECT_EQ(node->AddChild(L"a", &out), E_HANDLE);
  EXPECT_EQ(node->GetChildAt(0, &out), E_HANDLE);
  EXPECT_EQ(node->GetFirstChild(&out), E_HANDLE);
  EXPECT_EQ(node->GetNextChild(&out), E_HANDLE);
  EXPECT_EQ(node->RemoveChild(0), E_HANDLE);
  EXPECT_EQ(node->GetAttributeCount(), 0);
  EXPECT_EQ(node->GetFirstAttribute(&attr), E_HANDLE);
  EXPECT_EQ(node->GetNextAttribute(&attr), E_HANDLE);
  EXPECT_EQ(node->GetAttributeAt(0, &attr), E_HANDLE);
  EXPECT_EQ(node->AddAttribute(L"a", &attr), E_HANDLE);
  EXPECT_EQ(node->RemoveAttribute(L"a"), E_HANDLE);
  EXPECT_EQ(node->SetText(L"t"), E_HANDLE);
  // GetAttribute answers E_FAIL, not the E_HANDLE of its neighbours.
  EXPECT_EQ(node->GetAttribute(L"a", &attr), E_FAIL);
  EXPECT_EQ(node->SetName(L"x"), E_HANDLE);
  // Every operation listed was called above, so each must have left its own line in the log.
  // GetAttribute and SetName are not in the list.
  for (const wchar_t* operation :
       {L"GetName", L"AddChild", L"GetChildCount", L"GetXPath", L"GetChildAt",
        L"GetFirstChild", L"GetNextChild", L"RemoveChild", L"GetAttributeCount",
        L"GetFirstAttribute", L"GetNextAttribute", L"GetAttributeAt",
        L"AddAttribute", L"RemoveAttribute", L"GetText", L"SetText"}) {
    EXPECT_TRUE(Logged(std::wstring(L"CQVXmlNode::") + operation +
                       L"(...) Invalid CQVXmlNode"))
        << Utf8(operation);
  }
  node->Release();
}

}  // namespace
}  // namespace zztest
