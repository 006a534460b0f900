// Documents in a private folder, the process log captured in that folder,
// and small helpers for BSTR results and Release-owned objects.
#ifndef ZARAZOD_TESTS_UNIT_XML_LIBXML_XML_FIXTURE_H_
#define ZARAZOD_TESTS_UNIT_XML_LIBXML_XML_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <zarazod/qvlog.h>
#include <zarazod/qvxml.h>

#include "test_support.h"
#include "xml/qvxml.h"

namespace zztest {

// Gives an object back through its Release when it goes.
struct Releaser {
  template <typename T>
  void operator()(T* object) const {
    if (object != nullptr) object->Release();
  }
};
using Doc = std::unique_ptr<qvlib::CQVXml, Releaser>;
using Node = std::unique_ptr<qvlib::IQVXmlNode, Releaser>;
using Attr = std::unique_ptr<qvlib::IQVXmlAttribute, Releaser>;

// The text of a BSTR result, which is freed; null gives "<null>".
inline std::wstring Take(BSTR text) {
  if (text == nullptr) return L"<null>";
  std::wstring out(text, SysStringLen(text));
  SysFreeString(text);
  return out;
}

class XmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvlib::CQVLog* log = qvlib::CQVLog::GetInstance();
    MakeDirs(dir_.File("logs"));
    log->SetPath(dir_.WinPath("logs/test").c_str());
    log->SetLevel(0x3F);
    ASSERT_TRUE(log->Open(false, false));
  }
  void TearDown() override { qvlib::CQVLog::GetInstance()->Close(false); }

  static Doc NewDoc() { return Doc(new qvlib::CQVXml()); }

  // A document parsed from `text`, which must be well-formed.
  static Doc Parse(const std::wstring& text) {
    Doc doc = NewDoc();
    EXPECT_EQ(doc->LoadFromText(text.c_str()), S_OK) << Utf8(text);
    return doc;
  }

  static Node Root(qvlib::IQVXml* doc) {
    qvlib::IQVXmlNode* node = nullptr;
    EXPECT_EQ(doc->GetRootNode(&node), S_OK);
    return Node(node);
  }

  static Node Find(qvlib::IQVXml* doc, const wchar_t* path) {
    qvlib::IQVXmlNode* node = nullptr;
    EXPECT_EQ(doc->GetNode(path, &node), S_OK) << Utf8(path);
    return Node(node);
  }

  static std::wstring Text(qvlib::IQVXml* doc) {
    BSTR text = nullptr;
    EXPECT_EQ(doc->SaveToText(&text), S_OK);
    return Take(text);
  }

  // Everything the process log holds so far.
  std::wstring LogText() const {
    const std::wstring name =
        qvlib::CQVLog::GetInstance()->GetFileName().str();
    std::string path = Utf8(name.substr(2));
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    const std::string bytes = ReadFileBytes(path);
    return DecodeUtf16Le(bytes.size() >= 2 ? bytes.substr(2) : std::string());
  }
  bool Logged(const std::wstring& text) const {
    return LogText().find(text) != std::wstring::npos;
  }
  size_t LogLength() const { return LogText().size(); }

  std::wstring Path(const std::string& name) const { return dir_.WinPath(name); }
  std::string Bytes(const std::string& name) const {
    return ReadFileBytes(dir_.File(name));
  }

  TempDir dir_;
};

}  // namespace zztest

#endif  // ZARAZOD_TESTS_UNIT_XML_LIBXML_XML_FIXTURE_H_
