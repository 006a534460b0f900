/*
 * Checks the attributes of XML elements: their order and lookup, adding, removing and renaming,
 * numeric reads, and the errors of an object whose attribute is not there. Each test parses a
 * small document from wide text and goes from the Doc to its root Node and on to an Attr. An
 * attribute object works by name on the shared document, so a change made through the node or
 * through another object shows at the next read. Failures are checked by result code and often by
 * the logged line too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/qvxmlattribute.h"
#include "xml_fixture.h"

namespace zztest {
namespace {

using qvlib::IQVXmlAttribute;
using qvlib::IQVXmlNode;

Attr AttrAt(IQVXmlNode* node, LONG index) {
  // Starting from null means that a failed lookup is reported with its index and leaves the Attr
  // holding null, not a stray pointer.
  IQVXmlAttribute* attribute = nullptr;
  EXPECT_EQ(node->GetAttributeAt(index, &attribute), S_OK) << index;
  return Attr(attribute);
}

Attr Named(IQVXmlNode* node, const wchar_t* name) {
  IQVXmlAttribute* attribute = nullptr;
  EXPECT_EQ(node->GetAttribute(name, &attribute), S_OK) << Utf8(name);
  return Attr(attribute);
}

std::vector<std::wstring> AttributeNames(IQVXmlNode* node) {
  std::vector<std::wstring> names;
  IQVXmlAttribute* attribute = nullptr;
  // The position of the walk is kept in the node, since GetNextAttribute is given no other state.
  // GetFirstAttribute therefore has to come first, and two walks over one node object would
  // disturb each other.
  for (HRESULT hr = node->GetFirstAttribute(&attribute); hr == S_OK;
       hr = node->GetNextAttribute(&attribute)) {
    names.push_back(Take(attribute->GetName()));
    // Each step hands out a reference of its own, which has to be given back before the pointer is
    // overwritten by the next one.
    attribute->Release();
  }
  return names;
}

TEST_F(XmlTest, AttributesInDocumentOrder) {
  Doc doc = Parse(L"<r b=\"2\" a=\"1\" c=\"3\"/>");
  Node root = Root(doc.get());
  EXPECT_EQ(root->GetAttributeCount(), 3);
  EXPECT_EQ(AttributeNames(root.get()), (std::vector<std::wstring>{L"b", L"a", L"c"}));
  EXPECT_EQ(Take(AttrAt(root.get(), 1)->GetStringValue()), L"1");
  // A non-null start value shows that the failing call itself clears the output.
  IQVXmlAttribute* attribute = reinterpret_cast<IQVXmlAttribute*>(1);
  EXPECT_EQ(root->GetAttributeAt(3, &attribute), E_FAIL);
  EXPECT_EQ(attribute, nullptr);
  // A step past the last attribute fails; it does not wrap round to the first.
  EXPECT_EQ(root->GetNextAttribute(&attribute), E_FAIL);

  EXPECT_EQ(Take(Named(root.get(), L"c")->GetStringValue()), L"3");
  EXPECT_EQ(root->GetAttribute(L"C", &attribute), E_FAIL) << "case matters";
  EXPECT_EQ(root->GetAttribute(L"zz", &attribute), E_FAIL);
  Doc bare = Parse(L"<r/>");
  EXPECT_EQ(Root(bare.get())->GetAttribute(L"a", &attribute), E_FAIL);
}

TEST_F(XmlTest, AddAttributeGivesOneBlank) {
  Doc doc = Parse(L"<r old=\"value\"/>");
  Node root = Root(doc.get());
  IQVXmlAttribute* raw = nullptr;
  ASSERT_EQ(root->AddAttribute(L"fresh", &raw), S_OK);
  Attr fresh(raw);
  EXPECT_EQ(Take(fresh->GetStringValue()), L" ");
  // Adding a name that exists already resets its value to one blank and keeps its place, so old
  // still stands before fresh and no second old appears.
  ASSERT_EQ(root->AddAttribute(L"old", &raw), S_OK);
  Attr old(raw);
  EXPECT_EQ(Take(old->GetStringValue()), L" ");
  EXPECT_EQ(AttributeNames(root.get()), (std::vector<std::wstring>{L"old", L"fresh"}));

  // A blank cannot be part of an XML name, and the refused call leaves the count as it was.
  EXPECT_EQ(root->AddAttribute(L"bad name", &raw), E_FAIL);
  EXPECT_EQ(root->GetAttributeCount(), 2);

  ASSERT_EQ(root->RemoveAttribute(L"old"), S_OK);
  EXPECT_EQ(root->RemoveAttribute(L"old"), E_FAIL);
  EXPECT_TRUE(Logged(L"CQVXmlNode::RemoveAttribute(...) xmlUnsetProp FAILED"));
  EXPECT_EQ(AttributeNames(root.get()), std::vector<std::wstring>{L"fresh"});
}

TEST_F(XmlTest, NumbersAreReadAsTheLeadingDigits) {
  struct Case {
    const wchar_t* value;
    LONG as_long;
    LONGLONG as_long64;
  } cases[] = {
      {L"12abc", 12, 12},
      {L"abc", 0, 0},
      {L"", 0, 0},
      {L" -7", -7, -7},
      {L"+5x", 5, 5},
      {L"99999999999", 2147483647, 99999999999LL},
      {L"-99999999999", -2147483647 - 1, -99999999999LL},
      {L"99999999999999999999", 2147483647, 9223372036854775807LL},
  };
  // Leading blanks and a sign are accepted, reading stops at the first other character, and text
  // without digits gives 0. Values out of range stop at the limit: 99999999999 becomes 2147483647
  // as a LONG but fits a LONGLONG, while twenty nines stop at the limit in both.
  for (const Case& c : cases) {
    Doc doc = Parse(std::wstring(L"<r v=\"") + c.value + L"\"/>");
    Attr v = Named(Root(doc.get()).get(), L"v");
    EXPECT_EQ(v->GetLongValue(), c.as_long) << Utf8(c.value);
    // Text without digits is no error either, so a caller cannot tell "abc" from "0" by the
    // result.
    EXPECT_EQ(v->GetLastResult(), S_OK);
    EXPECT_EQ(v->GetLong64Value(), c.as_long64) << Utf8(c.value);
  }
}

TEST_F(XmlTest, SettersWriteWhatGettersRead) {
  Doc doc = Parse(L"<r v=\"x\"/>");
  Node root = Root(doc.get());
  Attr v = Named(root.get(), L"v");
  // The lowest value is written as a subtraction because the minus sign is not part of the
  // literal, and 2147483648 alone does not fit a LONG.
  ASSERT_EQ(v->SetLongValue(-2147483647 - 1), S_OK);
  EXPECT_EQ(Take(v->GetStringValue()), L"-2147483648");
  ASSERT_EQ(v->SetLong64Value(-9223372036854775807LL - 1), S_OK);
  EXPECT_EQ(v->GetLong64Value(), -9223372036854775807LL - 1);
  ASSERT_EQ(v->SetStringValue(L"\"quoted\" & <\u00e9>"), S_OK);
  EXPECT_EQ(Take(v->GetStringValue()), L"\"quoted\" & <\u00e9>");
  EXPECT_EQ(v->SetStringValue(nullptr), E_INVALIDARG);
  // Another object of the same attribute sees the value at once.
  EXPECT_EQ(Take(Named(root.get(), L"v")->GetStringValue()), L"\"quoted\" & <\u00e9>");
  // Setters take plain characters. Reading the serialised text back shows that quotes, ampersands
  // and angle brackets are escaped on the way out and restored on the way in.
  Doc reread = Parse(Text(doc.get()));
  EXPECT_EQ(Take(Named(Root(reread.get()).get(), L"v")->GetStringValue()),
            L"\"quoted\" & <\u00e9>");
}

TEST_F(XmlTest, RenamedAttributeMovesToTheEnd) {
  Doc doc = Parse(L"<r a=\"1\" b=\"2\" c=\"3\"/>");
  Node root = Root(doc.get());
  Attr a = Named(root.get(), L"a");
  // The rename behaves like adding z with the old value and dropping a, so a, b, c becomes b, c, z
  // and the value 1 travels to index 2.
  ASSERT_EQ(a->SetName(L"z"), S_OK);
  EXPECT_EQ(Take(a->GetName()), L"z");
  EXPECT_EQ(AttributeNames(root.get()), (std::vector<std::wstring>{L"b", L"c", L"z"}));
  EXPECT_EQ(Take(AttrAt(root.get(), 2)->GetStringValue()), L"1");
  // The same name again keeps the attribute rather than removing it.
  ASSERT_EQ(a->SetName(L"z"), S_OK);
  EXPECT_EQ(Take(a->GetStringValue()), L"1");
  EXPECT_EQ(a->SetName(L"not valid"), E_FAIL);
  EXPECT_EQ(a->SetName(nullptr), E_INVALIDARG);
  EXPECT_EQ(root->GetAttributeCount(), 3);

  // Once the attribute is gone, the object reports it.
  ASSERT_EQ(root->RemoveAttribute(L"z"), S_OK);
  EXPECT_EQ(a->GetStringValue(), nullptr);
  EXPECT_EQ(a->GetLastResult(), E_FAIL);
  EXPECT_TRUE(Logged(L"CQVXmlAttribute::GetStringValue(...) xmlGetProp FAILED AttrValue=NULL"));
  EXPECT_EQ(a->GetLongValue(), 0);
  EXPECT_EQ(a->GetLastResult(), E_FAIL);
  EXPECT_EQ(a->GetLong64Value(), 0);
  EXPECT_TRUE(Logged(L"CQVXmlAttribute::GetLong64Value(...) xmlGetProp FAILED AttrValue=NULL Name=z"));
  // A rename has to read the old value first, so even a valid new name fails once the attribute is
  // gone.
  EXPECT_EQ(a->SetName(L"y"), E_FAIL);
  EXPECT_TRUE(Logged(L"CQVXmlAttribute::SetName(...) xmlGetProp FAILED Name=z"));
}

TEST_F(XmlTest, AttributeOfAMissingNameIsInvalid) {
  Doc doc = Parse(L"<r a=\"1\"/>");
  // Built through the constructor, because GetAttribute returns E_FAIL for an unknown name and
  // would give no object to test.
  qvlib::CQVXmlAttribute* attribute = new qvlib::CQVXmlAttribute(
      doc->m_doc, xmlDocGetRootElement(doc->m_doc), L"missing");
  EXPECT_FALSE(attribute->isOK());
  EXPECT_TRUE(Logged(L"Attribute missing Not found"));
  EXPECT_EQ(attribute->GetStringValue(), nullptr);
  // An object that never found its attribute answers E_HANDLE; one whose attribute was removed
  // later answers E_FAIL.
  EXPECT_EQ(attribute->GetLastResult(), E_HANDLE);
  EXPECT_EQ(attribute->GetLongValue(), 0);
  EXPECT_EQ(attribute->GetLong64Value(), 0);
  EXPECT_EQ(attribute->SetStringValue(L"x"), E_HANDLE);
  EXPECT_EQ(attribute->SetLongValue(1), E_HANDLE);
  EXPECT_EQ(attribute->SetLong64Value(1), E_HANDLE);
  EXPECT_EQ(attribute->GetName(), nullptr);
  EXPECT_EQ(attribute->SetName(L"b"), E_HANDLE);
  for (const wchar_t* operation :
       {L"GetStringValue", L"GetLongValue", L"GetLong64Value", L"SetStringValue",
        L"SetLongValue", L"SetLong64Value", L"GetName", L"SetName"}) {
    EXPECT_TRUE(Logged(std::wstring(L"CQVXmlAttribute::") + operation +
                       L"(...) Invalid CQVXmlAttribute"))
        << Utf8(operation);
  }
  attribute->Release();
  EXPECT_EQ(Take(Named(Root(doc.get()).get(), L"a")->GetStringValue()), L"1");
}

}  // namespace
}  // namespace zztest
