// Documents of either implementation in a private folder, with the process
// log kept in that folder, and helpers for BSTR results and objects given
// back through Release.
#ifndef ZARAZOD_TESTS_UNIT_XML_DOM_DOM_FIXTURE_H_
#define ZARAZOD_TESTS_UNIT_XML_DOM_DOM_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <zarazod/qvlog.h>
#include <zarazod/qvxml.h>

#include "test_support.h"
#include "xml/qvxml.h"

namespace zztest {

struct Releaser {
  template <typename T>
  void operator()(T* object) const {
    if (object != nullptr) object->Release();
  }
};
using Doc = std::unique_ptr<qvlib::IQVXml, Releaser>;
using Node = std::unique_ptr<qvlib::IQVXmlNode, Releaser>;
using Attr = std::unique_ptr<qvlib::IQVXmlAttribute, Releaser>;

// The text of a BSTR result, which is freed; null gives "<null>".
inline std::wstring Take(BSTR text) {
  if (text == nullptr) return L"<null>";
  std::wstring out(text, SysStringLen(text));
  SysFreeString(text);
  return out;
}

class DomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvlib::CQVLog* log = qvlib::CQVLog::GetInstance();
    MakeDirs(dir_.File("logs"));
    log->SetPath(dir_.WinPath("logs/test").c_str());
    log->SetLevel(0x3F);
    ASSERT_TRUE(log->Open(false, false));
  }
  void TearDown() override { qvlib::CQVLog::GetInstance()->Close(false); }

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
  static Node ChildAt(qvlib::IQVXmlNode* parent, LONG index) {
    qvlib::IQVXmlNode* child = nullptr;
    EXPECT_EQ(parent->GetChildAt(index, &child), S_OK) << index;
    return Node(child);
  }
  static std::wstring Text(qvlib::IQVXml* doc) {
    BSTR text = nullptr;
    EXPECT_EQ(doc->SaveToText(&text), S_OK);
    return Take(text);
  }
  static bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
  }

  std::wstring Path(const std::string& name) const {
    return dir_.WinPath(name);
  }
  std::string Bytes(const std::string& name) const {
    return ReadFileBytes(dir_.File(name));
  }

  TempDir dir_;
};

}  // namespace zztest

#endif  // ZARAZOD_TESTS_UNIT_XML_DOM_DOM_FIXTURE_H_
