// Documents in a private folder, the process log captured in that folder.
#ifndef ZARAZOD_TESTS_UNIT_XML_LIBXML_XML_FIXTURE_H_
#define ZARAZOD_TESTS_UNIT_XML_LIBXML_XML_FIXTURE_H_

#include <memory>
#include <string>

#include "xml/qvxml.h"
#include "xml_test_base.h"

namespace zztest {

using Doc = std::unique_ptr<qvlib::CQVXml, Releaser>;

class XmlTest : public XmlDocTest {
 protected:
  static Doc NewDoc() { return Doc(new qvlib::CQVXml()); }

  // A document parsed from `text`, which must be well-formed.
  static Doc Parse(const std::wstring& text) {
    Doc doc = NewDoc();
    EXPECT_EQ(doc->LoadFromText(text.c_str()), S_OK) << Utf8(text);
    return doc;
  }

  // Everything the process log holds so far.
  std::wstring LogText() const {
    const std::wstring name =
        qvlib::CQVLog::GetInstance()->GetFileName().str();
    const std::string bytes = ReadFileBytes(FromWindowsPath(name));
    return DecodeUtf16Le(bytes.size() >= 2 ? bytes.substr(2) : std::string());
  }
  bool Logged(const std::wstring& text) const {
    return LogText().find(text) != std::wstring::npos;
  }
  size_t LogLength() const { return LogText().size(); }
};

}  // namespace zztest

#endif  // ZARAZOD_TESTS_UNIT_XML_LIBXML_XML_FIXTURE_H_
