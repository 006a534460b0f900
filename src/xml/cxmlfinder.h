// CXMLFinder: path queries over one XML document file, which is written
// back when the finder goes.
#ifndef ZARAZOD_SRC_XML_CXMLFINDER_H_
#define ZARAZOD_SRC_XML_CXMLFINDER_H_

#include <windows.h>

#include <string>

#include <zarazod/qvlog.h>
#include <zarazod/qvstring.h>
#include <zarazod/qvxml.h>

namespace qvlib {

// Opens its file on construction, answers queries for elements, their text
// and their attributes, builds missing chains of elements, and saves the
// document over its file when destroyed, provided the file loaded (or was
// created). Saves replace the file in one step, so a save that fails leaves
// the old file whole.
//
// Paths are those of IQVXml::GetNode: element names separated by "/",
// taken from the document root whether or not they start with "/".
//
// The virtual operations keep their order: hosts built against this layout
// call through their slots. Nodes and attributes handed out belong to the
// caller, who gives them back with their Release before the finder goes.
// One thread at a time, like the document it holds.
class CXMLFinder {
 public:
  // Loads lpszXMLFile. When that fails and rootName is not null, the file
  // is made anew holding only an element rootName; with a null rootName a
  // missing file stays missing. Check GetLoadResult before relying on the
  // object.
  CXMLFinder(LPCWSTR lpszXMLFile, LPCWSTR rootName);
  CXMLFinder(const CXMLFinder&) = delete;
  CXMLFinder& operator=(const CXMLFinder&) = delete;
  virtual ~CXMLFinder();

  // S_OK when the document is usable; otherwise the failure of making,
  // loading or creating it (0x8007000A when no document object could be
  // made).
  virtual HRESULT GetLoadResult();
  // As AddBranch(LPCWSTR), which it calls through its slot.
  virtual HRESULT AddBranch(const CQVString& path);
  // The attribute `name` of the element at `path`, or null.
  virtual IQVXmlAttribute* GetAttribute(LPCWSTR path, LPCWSTR name);
  // Adds (or resets) the attribute `name` of the element at `path` with the
  // value " "; null when the element is missing or the name is refused.
  virtual IQVXmlAttribute* AddAttribute(LPCWSTR path, LPCWSTR name);
  // The element at `path`, or null with a warning line.
  virtual IQVXmlNode* GetNode(LPCWSTR path);
  // Makes every element of `path` exist, adding the missing ones in order
  // below the deepest that exists, then saves the document. The first name
  // must be the root element's, exactly. Empty names (leading, trailing or
  // doubled slashes) are skipped. Returns S_OK; E_INVALIDARG without a
  // document or with a null path; the failure of taking the root element;
  // 0x80070490 (ERROR_NOT_FOUND) when the first name is not the root's;
  // the failure of adding a child, after which nothing further is added
  // and nothing is saved (the elements added before it stay in the
  // document); or the failure of the save.
  virtual HRESULT AddBranch(LPCWSTR path);

  // Fills `out` with the text of the element at `lpszNodePath` (an empty
  // text for an element without one) and returns S_OK; 0x80070490 when the
  // element is missing and E_INVALIDARG when its text cannot be read, both
  // leaving `out` alone. TOutValue is a string type that takes a
  // std::wstring by assignment.
  template <typename TOutValue>
  HRESULT Get(LPCWSTR lpszNodePath, TOutValue& out);

  IQVXml* m_lpXML;
  BOOL m_bCreated;
  CQVString m_strFile;
  HRESULT m_hrLoad;
};

template <typename TOutValue>
HRESULT CXMLFinder::Get(LPCWSTR lpszNodePath, TOutValue& out) {
  CQVLog* log = CQVLog::GetInstance();
  log->LogEnter(L"Get(LPCWSTR lpszNodePath=%s, T& TOutValue)", lpszNodePath);
  HRESULT hr = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  IQVXmlNode* node = GetNode(lpszNodePath);
  if (node != nullptr) {
    BSTR text = node->GetText();
    if (text != nullptr) {
      // The whole BSTR: its length, not its first terminator, ends it.
      const std::wstring value(text, SysStringLen(text));
      SysFreeString(text);
      out = value;
      hr = S_OK;
    } else {
      hr = E_INVALIDARG;
    }
    node->Release();
  }
  return static_cast<HRESULT>(log->LogExitReturnHex(static_cast<DWORD>(hr)));
}

}  // namespace qvlib

#endif  // ZARAZOD_SRC_XML_CXMLFINDER_H_
