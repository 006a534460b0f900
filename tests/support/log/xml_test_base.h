// What the XML tests share: objects given back through Release, BSTR
// results, and documents in a private folder with the process log kept in
// that folder.
#ifndef ZARAZOD_TESTS_SUPPORT_XML_TEST_BASE_H_
#define ZARAZOD_TESTS_SUPPORT_XML_TEST_BASE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <zarazod/qvlog.h>
#include <zarazod/qvxml.h>

#include "test_support.h"

namespace zztest {

// Gives an object back through its Release when it goes.
struct Releaser {
  template <typename T>
  void operator()(T* object) const {
    if (object != nullptr) object->Release();
  }
};
using Node = std::unique_ptr<qvlib::IQVXmlNode, Releaser>;
using Attr = std::unique_ptr<qvlib::IQVXmlAttribute, Releaser>;

// The text of a BSTR result, which is freed; null gives "<null>".
inline std::wstring Take(BSTR text) {
  if (text == nullptr) return L"<null>";
  std::wstring out(text, SysStringLen(text));
  SysFreeString(text);
  return out;
}

// A private folder whose "logs" subfolder holds the process log, opened at
// every level for the test's length, and the look-ups every document test
// makes.
class XmlDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvlib::CQVLog* log = qvlib::CQVLog::GetInstance();
    MakeDirs(dir_.File("logs"));
    log->SetPath(dir_.WinPath("logs/test").c_str());
    log->SetLevel(0x3F);
    ASSERT_TRUE(log->Open(false, false));
  }
  void TearDown() override { qvlib::CQVLog::GetInstance()->Close(false); }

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

  std::wstring Path(const std::string& name) const { return dir_.WinPath(name); }
  std::string Bytes(const std::string& name) const {
    return ReadFileBytes(dir_.File(name));
  }

  TempDir dir_;
};

}  // namespace zztest

#endif  // ZARAZOD_TESTS_SUPPORT_XML_TEST_BASE_H_
