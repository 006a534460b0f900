// Documents of either implementation in a private folder, with the process
// log kept in that folder.
#ifndef ZARAZOD_TESTS_UNIT_XML_DOM_DOM_FIXTURE_H_
#define ZARAZOD_TESTS_UNIT_XML_DOM_DOM_FIXTURE_H_

#include <memory>
#include <string>

#include "xml/qvxml.h"
#include "xml_test_base.h"

namespace zztest {

using Doc = std::unique_ptr<qvlib::IQVXml, Releaser>;

// Supplies the shared steps for tests that run against each document type: Make creates one by
// type number, Parse also loads text into it, and both return a Doc that releases the interface
// when it goes out of scope.
class DomTest : public XmlDocTest {
 protected:
  static Doc Make(int type) {
    Doc doc(qvlib::CreateXmlInterface(type));
    EXPECT_TRUE(doc) << type;
    return doc;
  }
  static Doc Parse(int type, const std::wstring& text) {
    Doc doc = Make(type);
    EXPECT_EQ(doc->LoadFromText(text.c_str()), S_OK) << Utf8(text);
    return doc;
  }
  static Node ChildAt(qvlib::IQVXmlNode* parent, LONG index) {
    qvlib::IQVXmlNode* child = nullptr;
    EXPECT_EQ(parent->GetChildAt(index, &child), S_OK) << index;
    // The returned Node takes over the reference that GetChildAt handed out; it is empty if the
    // call set nothing.
    return Node(child);
  }
  static bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
  }
};

}  // namespace zztest

#endif  // ZARAZOD_TESTS_UNIT_XML_DOM_DOM_FIXTURE_H_
