// CQVMsXml: a document over the system's XML DOM (reached through COM)
// behind IQVXml, the second implementation beside the libxml2 one.
#ifndef ZARAZOD_SRC_XML_QVMSXML_H_
#define ZARAZOD_SRC_XML_QVMSXML_H_

#include <windows.h>
#include <msxml2.h>

#include <zarazod/qvxml.h>

namespace qvlib {

// Behaves as CQVXml except where the DOM decides: nothing is logged; a
// missing COM document or node gives E_NOINTERFACE; a DOM answer of
// "nothing found" or "nothing loaded" (S_FALSE) gives E_FAIL; other DOM
// failures are passed on; a string argument that cannot be read up to 260
// characters gives E_INVALIDARG. Paths are taken as they are (no framed
// files) and every load or creation switches the document to XPath
// expressions. The document lives in the COM apartment of the thread that
// made it and is used only from there.
class CQVMsXml final : public IQVXml {
 public:
  // Enters COM on the calling thread (CoInitialize, never undone) and makes
  // the DOM document; when that fails m_doc is null and the object is of no
  // use (CreateXmlInterface then answers null).
  CQVMsXml();
  CQVMsXml(const CQVMsXml&) = delete;
  CQVMsXml& operator=(const CQVMsXml&) = delete;

  // Copies the path (cut to 259 characters) into m_fileName and loads it.
  HRESULT LoadFile(LPCWSTR pstrXMLFile) override;
  // The file name stays as it was.
  HRESULT LoadFromText(LPCWSTR pstrText) override;
  // Deletes the file, then builds the declaration (UTF-16) and the root
  // element in an emptied document and saves it to the path: the result is
  // that of the save. The root is handed out only on success.
  HRESULT Create(LPCWSTR pstrXMLFile, LPCWSTR pstrRootName,
                 IQVXmlNode** ppRootNode) override;
  // To the path, or to m_fileName when it is null or unreadable; the old
  // file is written over, not deleted first.
  HRESULT SaveFile(LPCWSTR pstrXMLFile) override;
  // E_FAIL without a root element. The saved bytes are read as UTF-16 when
  // their second byte is 0 (after a byte-order mark, which is skipped), as
  // text of the ANSI code page otherwise.
  HRESULT SaveToText(BSTR* pbstrText) override;
  // The expression as given, from the document node: no "/" is added and
  // backslashes are the DOM's business. The first node found, of any kind.
  HRESULT GetNode(LPCWSTR pstrNodePath, IQVXmlNode** ppNode) override;
  HRESULT GetRootNode(IQVXmlNode** ppNode) override;
  void Release() override;

  IXMLDOMDocument2* m_doc;
  WCHAR m_fileName[MAX_PATH];
  DWORD m_reserved1;
  DWORD m_reserved2;

 private:
  ~CQVMsXml() override;

  HRESULT UseXPath();
  void SetFileName(LPCWSTR path);
};

}  // namespace qvlib

#endif  // ZARAZOD_SRC_XML_QVMSXML_H_
