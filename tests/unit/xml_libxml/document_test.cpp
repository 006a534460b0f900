/*
 * Follows a document from the factories through loading, searching and saving. It is opened by
 * LoadFromText, LoadFile or Create, and until one of these succeeds the calls that need content
 * fail. A document opened from a file or made by Create remembers that file, which is where
 * SaveFile goes when given no name. The tests work in a temporary directory and compare result
 * codes, log lines and the bytes on disk. Two further tests fix the limits on input: external
 * entities stay unread, and excessive nesting is refused.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "xml/qvxml.h"
#include "xml_fixture.h"

namespace zztest {
namespace {

using qvlib::IQVXmlNode;

TEST_F(XmlTest, FactoriesMakeLibxmlDocumentsOnly) {
  qvlib::IQVXml* exported = GetLibXmlInterface();
  ASSERT_NE(exported, nullptr);
  EXPECT_EQ(exported->LoadFromText(L"<a/>"), S_OK);
  exported->Release();

  qvlib::IQVXml* made = qvlib::CreateXmlInterface(qvlib::XML_IMPL_LIBXML2);
  ASSERT_NE(made, nullptr);
  made->Release();
  // XML_IMPL_MSXML makes the DOM-backed document, tested with it.
  for (int type : {1, 3, -1}) {
    // A number without an implementation behind it gives null, not some default document.
    EXPECT_EQ(qvlib::CreateXmlInterface(type), nullptr) << type;
  }
}

TEST_F(XmlTest, LoadFromTextNeedsTextThatStartsTheDocument) {
  Doc doc = NewDoc();
  EXPECT_EQ(doc->LoadFromText(nullptr), E_INVALIDARG);
  EXPECT_TRUE(Logged(L"CQVXml::LoadFromText pstrText=NULL"));

  // Taken after the null check has logged its line, so the comparison covers just the two calls
  // that follow.
  const size_t before = LogLength();
  EXPECT_EQ(doc->LoadFromText(L" <a/>"), E_INVALIDARG);
  EXPECT_EQ(doc->LoadFromText(L""), E_INVALIDARG);
  EXPECT_EQ(LogLength(), before) << "a leading blank is refused silently";

  // This text starts well and reaches the parser, which finds the mismatched tags; unlike the two
  // refusals above, that failure is logged.
  EXPECT_EQ(doc->LoadFromText(L"<a><b></a>"), E_INVALIDARG);
  EXPECT_TRUE(Logged(L"CQVXml::LoadFromText Invalid XML buffer xmlParseMemory FAILED"));
  // A failed load leaves the document closed.
  IQVXmlNode* node = reinterpret_cast<IQVXmlNode*>(1);
  // The pointer starts as a non-null dummy, so the check after this proves that the call cleared
  // it.
  EXPECT_EQ(doc->GetRootNode(&node), E_HANDLE);
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(doc->SaveFile(Path("x.xml").c_str()), E_HANDLE);
  EXPECT_TRUE(Logged(L"CQVXml::SaveFile m_bOpen=FALSE No File Open ?"));
}

TEST_F(XmlTest, NonAsciiTextSurvivesEveryConversion) {
  // Latin, CJK and a character beyond the 16-bit range, which takes four
  // UTF-8 bytes from a single wide character.
  const std::wstring word = L"\u00e9t\u00e9\u65e5\U0001F600";
  Doc doc = Parse(L"<r a=\"" + word + L"\">" + word + L"</r>");
  Node root = Root(doc.get());
  EXPECT_EQ(Take(root->GetText()), word);
  // Without a declared encoding the library writes such characters as
  // references; they read back the same.
  Doc copy = Parse(Text(doc.get()));
  EXPECT_EQ(Take(Root(copy.get())->GetText()), word);

  ASSERT_EQ(doc->SaveFile(Path("u.xml").c_str()), S_OK);
  // A second document has to get the text from the file, so both the write and the read are
  // covered.
  Doc again = NewDoc();
  ASSERT_EQ(again->LoadFile(Path("u.xml").c_str()), S_OK);
  Node reread = Root(again.get());
  EXPECT_EQ(Take(reread->GetText()), word);
}

TEST_F(XmlTest, TextDeclaringAnotherEncodingIsStillReadAsItsCharacters) {
  Doc doc = Parse(
      L"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\u00e9</r>");
  Node root = Root(doc.get());
  EXPECT_EQ(Take(root->GetText()), L"\u00e9");
  // Wide text in, wide text out, whatever the declaration said.
  Doc utf16 = Parse(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\u00e9</r>");
  const std::wstring text = Text(utf16.get());
  EXPECT_NE(text.find(L"<r>\u00e9</r>"), std::wstring::npos) << Utf8(text);
  // The output names UTF-8 in place of the declared UTF-16.
  EXPECT_NE(text.find(L"encoding=\"UTF-8\""), std::wstring::npos) << Utf8(text);
}

TEST_F(XmlTest, SaveToTextKeepsTheDocumentAsWritten) {
  // Already in the form the serialiser writes, with double quotes and a line feed after the root
  // element, so it can be compared without changes.
  const std::wstring source =
      L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r>\n\t<a x=\"1\"/>\n</r>\n";
  Doc doc = Parse(source);
  EXPECT_EQ(Text(doc.get()), source);
  BSTR* none = nullptr;
  EXPECT_EQ(doc->SaveToText(none), E_POINTER);
  Doc closed = NewDoc();
  BSTR text = nullptr;
  // A closed document gives E_FAIL here, whereas SaveFile, GetNode and GetRootNode give E_HANDLE.
  EXPECT_EQ(closed->SaveToText(&text), E_FAIL);
  EXPECT_EQ(text, nullptr);
}

TEST_F(XmlTest, CreateReplacesAFileWithTheThreeLineSkeleton) {
  WriteFileBytes(dir_.File("c.xml"), "<old><lots/></old>");
  Doc doc = NewDoc();
  IQVXmlNode* raw = nullptr;
  ASSERT_EQ(doc->Create(Path("c.xml").c_str(), L"Settings", &raw), S_OK);
  Node root(raw);
  EXPECT_EQ(Take(root->GetName()), L"Settings");
  // Create has written the file by itself; no save was called so far, and nothing of the earlier
  // content is left.
  EXPECT_EQ(Bytes("c.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Settings>\n</Settings>\n");
  // The document now belongs to that file: a save without a name goes there.
  Node child;
  {
    IQVXmlNode* added = nullptr;
    ASSERT_EQ(root->AddChild(L"Item", &added), S_OK);
    child.reset(added);
  }
  ASSERT_EQ(doc->SaveFile(nullptr), S_OK);
  EXPECT_NE(Bytes("c.xml").find("<Item/>"), std::string::npos);
}

TEST_F(XmlTest, CreateRefusesMissingArgumentsAndBadRootNames) {
  Doc doc = NewDoc();
  IQVXmlNode* root = nullptr;
  EXPECT_EQ(doc->Create(nullptr, L"r", &root), E_POINTER);
  EXPECT_TRUE(Logged(L"CQVXml::Create(...) pstrXMLFile=NULL"));
  EXPECT_EQ(doc->Create(Path("c.xml").c_str(), nullptr, &root), E_POINTER);
  EXPECT_TRUE(Logged(L"CQVXml::Create(...) pstrRootName=NULL"));
  // The skeleton is parsed before it is saved, so a root name with a blank fails while the disk is
  // still untouched. That is why c.xml must not exist at the end.
  EXPECT_EQ(doc->Create(Path("c.xml").c_str(), L"a b", &root), E_FAIL);
  EXPECT_TRUE(Logged(L"CQVXml::Create(...) LoadFromText FAILED Invalid buffer"));
  // Here the name is good and the skeleton parses, but the directory is not there, so the later
  // save step fails.
  EXPECT_EQ(doc->Create(Path("missing\\c.xml").c_str(), L"r", &root), E_FAIL);
  EXPECT_TRUE(Logged(L"CQVXml::Create(...) SaveFile FAILED"));
  EXPECT_FALSE(FileExists(dir_.File("c.xml")));
}

TEST_F(XmlTest, SaveWithoutANameNeedsOne) {
  Doc doc = Parse(L"<r/>");
  // A document loaded from text has no file to go back to.
  EXPECT_EQ(doc->SaveFile(nullptr), E_FAIL);
  // The listing would also show a file created under some made-up name.
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"logs"});
}

TEST_F(XmlTest, LoadFileFailures) {
  Doc doc = NewDoc();
  EXPECT_EQ(doc->LoadFile(nullptr), E_INVALIDARG);
  EXPECT_TRUE(Logged(L"CQVXml::LoadFile pstrXMLFile=NULL"));
  // A file that cannot be found gives E_FAIL, and so does an empty name. A file that is there but
  // does not parse gives E_INVALIDARG, which includes one of zero bytes.
  EXPECT_EQ(doc->LoadFile(Path("absent.xml").c_str()), E_FAIL);
  EXPECT_EQ(doc->LoadFile(L""), E_FAIL);
  WriteFileBytes(dir_.File("bad.xml"), "<r><unclosed></r>");
  EXPECT_EQ(doc->LoadFile(Path("bad.xml").c_str()), E_INVALIDARG);
  EXPECT_TRUE(Logged(L"CQVXml::LoadFile Invalid File or FileName xmlParseFile FAILED"));
  WriteFileBytes(dir_.File("empty.xml"), "");
  EXPECT_EQ(doc->LoadFile(Path("empty.xml").c_str()), E_INVALIDARG);
}

TEST_F(XmlTest, PlainSaveRoundTripsAndKeepsBlanks) {
  const std::string source = "<?xml version=\"1.0\"?>\n<r>\n  <a>x</a>\n</r>\n";
  WriteFileBytes(dir_.File("p.xml"), source);
  Doc doc = NewDoc();
  ASSERT_EQ(doc->LoadFile(Path("p.xml").c_str()), S_OK);
  ASSERT_EQ(doc->SaveFile(nullptr), S_OK);
  EXPECT_EQ(Bytes("p.xml"), source);
  ASSERT_EQ(doc->SaveFile(Path("copy.xml").c_str()), S_OK);
  EXPECT_EQ(Bytes("copy.xml"), source);
  // A save elsewhere does not rename the document.
  Node root = Root(doc.get());
  // Changes the document in memory after the copy was written. The unnamed save must then reach
  // p.xml, the file it was loaded from, and leave the more recent copy.xml alone.
  ASSERT_EQ(root->SetText(L"changed"), S_OK);
  ASSERT_EQ(doc->SaveFile(nullptr), S_OK);
  EXPECT_NE(Bytes("p.xml").find("changed"), std::string::npos);
  EXPECT_EQ(Bytes("copy.xml"), source);
}

TEST_F(XmlTest, SavesReplaceTheTargetWholeAndLeaveNoTemporaryFile) {
  WriteFileBytes(dir_.File("t.xml"), "old");
  ASSERT_EQ(chmod(dir_.File("t.xml").c_str(), 0444), 0);
  Doc doc = Parse(L"<r/>");
  ASSERT_EQ(doc->SaveFile(Path("t.xml").c_str()), S_OK)
      << "a read-only target is made writable first";
  EXPECT_EQ(Bytes("t.xml"), "<?xml version=\"1.0\"?>\n<r/>\n");
  // A temporary file left behind by the save would appear in this listing.
  EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{"logs", "t.xml"}));

  // A target that cannot be replaced keeps its content, and nothing is
  // left beside it.
  MakeDirs(dir_.File("dir.xml"));
  // A directory stands where the file should go, so the final replacement cannot succeed.
  EXPECT_EQ(doc->SaveFile(Path("dir.xml").c_str()), E_FAIL);
  EXPECT_EQ(ListDir(dir_.path()),
            (std::vector<std::string>{"dir.xml", "logs", "t.xml"}));
}

TEST_F(XmlTest, GetNodeTakesExpressionsFromTheRoot) {
  Doc doc = Parse(L"<r><a><b id=\"1\"/><b id=\"2\"/></a><c/></r>");
  struct Case {
    const wchar_t* path;
    const wchar_t* xpath;  // of the element found
  } cases[] = {
      {L"/r/a/b", L"/r/a/b[1]"},     {L"r/a/b", L"/r/a/b[1]"},
      {L"r/a/b[2]", L"/r/a/b[2]"},   {L"//b[@id='2']", L"/r/a/b[2]"},
      {L"r/c", L"/r/c"},             {L"r/a/b/..", L"/r/a"},
  };
  for (const Case& c : cases) {
    // A path without a leading slash is taken from the document, so r/a/b means /r/a/b. Where
    // several elements match, the first in document order is returned: the two b elements give
    // b[1].
    Node node = Find(doc.get(), c.path);
    ASSERT_TRUE(node) << Utf8(c.path);
    // GetXPath adds an index just where siblings share a name, hence /r/a but /r/a/b[2].
    EXPECT_EQ(Take(node->GetXPath()), c.xpath) << Utf8(c.path);
  }
}

TEST_F(XmlTest, GetNodeFailures) {
  Doc doc = Parse(L"<r><a/>text</r>");
  IQVXmlNode* node = reinterpret_cast<IQVXmlNode*>(1);
  EXPECT_EQ(doc->GetNode(nullptr, &node), E_POINTER);
  EXPECT_TRUE(Logged(L"CQVXml::GetNode(...) pstrNodePath=NULL"));
  for (const wchar_t* path : {L"\\r\\a", L"r\\a", L"r/a\\"}) {
    // A backslash is refused at the start, in the middle and at the end, so a path in file name
    // style fails with its own code and is not reported as a node that was not found.
    EXPECT_EQ(doc->GetNode(path, &node), E_INVALIDARG) << Utf8(path);
  }
  EXPECT_TRUE(Logged(L"CQVXml::GetNode(...) Invalid XPath Expression"));

  // No match, a match that is no element, an expression that is no path.
  for (const wchar_t* path : {L"r/zz", L"r/text()", L"r/@x"}) {
    // Set again for each path, as the previous failure has left the pointer null.
    node = reinterpret_cast<IQVXmlNode*>(1);
    EXPECT_EQ(doc->GetNode(path, &node), E_FAIL) << Utf8(path);
    EXPECT_EQ(node, nullptr);
  }
  EXPECT_TRUE(Logged(L"CQVXml::GetNode(...) FAILED pNode->isOK()=FALSE Invalid return node"));
  // Valid XPath, but its result is a number and holds no node to return.
  EXPECT_EQ(doc->GetNode(L"count(r)", &node), E_FAIL);
  // A syntax error in the expression gives the same code as no match. The logged /r[ shows the
  // slash put in front of a relative path.
  EXPECT_EQ(doc->GetNode(L"r[", &node), E_FAIL);
  EXPECT_TRUE(Logged(
      L"CQVXmlNode::CQVXmlNode(xmlDocPtr XMLDoc,LPCWSTR pstrNodePath) Node /r[ Not Found"));

  Doc closed = NewDoc();
  EXPECT_EQ(closed->GetNode(L"r", &node), E_HANDLE);
  EXPECT_TRUE(Logged(L"CQVXml::GetNode(...) m_bOpen=FALSE No document open ?"));
  // The output pointer is checked before the open state, so null gives E_INVALIDARG even on a
  // closed document.
  EXPECT_EQ(closed->GetRootNode(nullptr), E_INVALIDARG);
  EXPECT_EQ(closed->GetRootNode(&node), E_HANDLE);
  EXPECT_TRUE(Logged(L"CQVXml::GetRootNode(...) m_bOpen=FALSE No document open ?"));
}

TEST_F(XmlTest, ExternalEntitiesAndDtdsAreNeverRead) {
  WriteFileBytes(dir_.File("secret.txt"), "SECRET");
  WriteFileBytes(dir_.File("ext.dtd"), "<!ENTITY e \"SECRET\">");
  // The entity is declared inside the document but its content lies in another file; in the second
  // source the declaration itself lies outside, in the DTD.
  const std::string internal =
      "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + dir_.File("secret.txt") +
      "\">]>\n<r>&e;</r>";
  const std::string external =
      "<!DOCTYPE r SYSTEM \"" + dir_.File("ext.dtd") + "\">\n<r>&e;</r>";
  int index = 0;
  for (const std::string& source : {internal, external}) {
    const std::string name = "doc" + std::to_string(index++) + ".xml";
    WriteFileBytes(dir_.File(name), source);
    Doc doc = NewDoc();
    // Such a document still loads. The reference just contributes no text, so a caller cannot
    // learn from the result that something was left out.
    ASSERT_EQ(doc->LoadFile(Path(name).c_str()), S_OK) << source;
    EXPECT_EQ(Text(doc.get()).find(L"SECRET"), std::wstring::npos) << source;
    Node root = Root(doc.get());
    EXPECT_EQ(Take(root->GetText()), L"") << source;
  }
}

TEST_F(XmlTest, DeepNestingIsRefusedCleanly) {
  auto nested = [](int depth) {
    std::wstring text;
    for (int i = 0; i < depth; ++i) text += L"<a>";
    for (int i = 0; i < depth; ++i) text += L"</a>";
    return text;
  };
  Doc deep = NewDoc();
  // The parser has to turn down 100000 levels with an ordinary error, while the 200 levels below
  // stay within its limit.
  EXPECT_EQ(deep->LoadFromText(nested(100000).c_str()), E_INVALIDARG);
  Doc fine = Parse(nested(200));
  Node node = Root(fine.get());
  // The root is the first level, so 199 steps down reach the innermost of the 200 elements, which
  // has no children.
  for (int i = 1; i < 200; ++i) {
    IQVXmlNode* child = nullptr;
    ASSERT_EQ(node->GetFirstChild(&child), S_OK) << i;
    node.reset(child);
  }
  EXPECT_EQ(node->GetChildCount(), 0);
}

}  // namespace
}  // namespace zztest
