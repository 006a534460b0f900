/*
 * Checks that the quick way of resolving an element agrees with evaluating its path. The first
 * test runs both resolvers over every element of a deliberately awkward document and compares
 * their answers. The others go through node objects, covering elements whose path finds a
 * different element, finds nothing, or has to use positions because of a default namespace.
 */
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "xml/qvxml_resolve.h"
#include "xml_fixture.h"

namespace zztest {
namespace {

using qvlib::IQVXmlNode;
using qvlib::XmlLookup;

// Gathers elements in document order, each one before its descendants. Other node types are
// skipped, and a null child list ends the recursion.
void CollectElements(xmlNodePtr node, std::vector<xmlNodePtr>* out) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    out->push_back(node);
    CollectElements(node->children, out);
  }
}

// A document whose element names cover what the XPath grammar reads in
// special ways, including names only the library's tree functions make.
xmlDocPtr TrickyDocument() {
  const char text[] =
      "<root xmlns:p=\"urn:p\"><and/><or/><div/><mod/><a.b/><a-b/><_x/><a-/>"
      "<node/><text/><comment/><child/><self/><last/><N/><item/><!-- c -->"
      "<item><item/>t<item/></item><p:pre/><d xmlns=\"urn:d\"><e/><e/></d>"
      "<\xC3\xA9t\xC3\xA9/><Z9/></root>";
  xmlDocPtr doc = xmlReadMemory(text, sizeof(text) - 1, nullptr, nullptr,
                                XML_PARSE_NONET);
  xmlNodePtr root = xmlDocGetRootElement(doc);
  for (const char* name : {"*", "a b", "a/b", "1a", "", "x|y", "u:v", "item"}) {
    // xmlNewNode does not validate names, which is how "a b" or an empty name gets into the tree.
    // The document owns the added nodes, so xmlFreeDoc releases them too. The extra "item" becomes
    // a third sibling of that name under the root.
    xmlAddChild(root, xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>(name)));
  }
  return doc;
}

TEST(XmlResolveTest, TheShortcutFindsWhatThePathFinds) {
  xmlDocPtr doc = TrickyDocument();
  ASSERT_NE(doc, nullptr);
  std::vector<xmlNodePtr> elements;
  CollectElements(doc->children, &elements);
  size_t shortcuts = 0;
  for (xmlNodePtr element : elements) {
    const std::string name = reinterpret_cast<const char*>(element->name);
    xmlNodePtr fast = nullptr;
    xmlNodePtr exact = nullptr;
    std::string fast_path;
    std::string exact_path;
    const XmlLookup a = qvlib::XmlResolveElement(doc, element, &fast, &fast_path);
    const XmlLookup b =
        qvlib::XmlResolveElementByPath(doc, element, &exact, &exact_path);
    EXPECT_EQ(a, b) << name << " " << exact_path;
    EXPECT_EQ(fast, exact) << name << " " << exact_path;
    // When the predicate says a path leads back to its element, the full path evaluation has to
    // confirm it.
    if (qvlib::XmlPathLeadsToItself(doc, element)) {
      ++shortcuts;
      EXPECT_EQ(exact, element) << name;
    }
  }
  // The plain names of the document take the shortcut; the others do not.
  EXPECT_EQ(shortcuts, 22u);
  xmlFreeDoc(doc);
}

TEST_F(XmlTest, ElementsWhosePathLeadsElsewhereKeepThatAnswer) {
  Doc doc = Parse(L"<r xmlns:p=\"urn:p\"><x/><p:y/><z/></r>");
  xmlNodePtr root = xmlDocGetRootElement(doc->m_doc);
  // The two additions land at indexes 3 and 4, after x, p:y and z. Asking for index 3 means the
  // element named "*", yet the object returned is the one at index 4.
  xmlAddChild(root, xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("*")));
  xmlAddChild(root, xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("last")));
  Node node = Root(doc.get());
  IQVXmlNode* child = nullptr;
  // "/r/*" finds every child element; the object takes the last one.
  ASSERT_EQ(node->GetChildAt(3, &child), S_OK);
  EXPECT_EQ(Take(child->GetName()), L"last");
  child->Release();
  // A prefixed name cannot be evaluated without its namespace.
  EXPECT_EQ(node->GetChildAt(1, &child), E_FAIL);
  EXPECT_EQ(child, nullptr);
  EXPECT_TRUE(Logged(L"CQVXmlNode::CQVXmlNode(xmlDocPtr XMLDoc,xmlNodePtr pNode) "
                     L"Node /r/p:y Not found "));
  EXPECT_TRUE(Logged(L"CQVXmlNode::GetChildAt(...) FAILED pNode->isOK()=FALSE"));
  // The failure at index 1 does not block the sibling after it.
  ASSERT_EQ(node->GetChildAt(2, &child), S_OK);
  EXPECT_EQ(Take(child->GetName()), L"z");
  child->Release();
}

TEST_F(XmlTest, DefaultNamespaceElementsAreFoundByPosition) {
  Doc doc = Parse(L"<r xmlns=\"urn:d\"><a/><b k=\"v\"/></r>");
  Node root = Root(doc.get());
  IQVXmlNode* child = nullptr;
  ASSERT_EQ(root->GetChildAt(1, &child), S_OK);
  Node b(child);
  EXPECT_EQ(Take(b->GetName()), L"b");
  // In XPath 1.0 an unprefixed name matches only elements in no namespace, so "/r/b" would find
  // nothing here. The path uses wildcards and one-based positions instead: child index 1 becomes
  // [2].
  EXPECT_EQ(Take(b->GetXPath()), L"/*/*[2]");
  qvlib::IQVXmlAttribute* k = nullptr;
  // The attribute is reached by its plain name, since a default namespace does not apply to
  // attributes.
  ASSERT_EQ(b->GetAttribute(L"k", &k), S_OK);
  EXPECT_EQ(Take(k->GetStringValue()), L"v");
  k->Release();
}

}  // namespace
}  // namespace zztest
