// The XML document layer as hosts see it: a document, its elements and
// their attributes, behind abstract interfaces, and the exported factory of
// the libxml2-backed documents.
//
// Host and module share these declarations: the vtable slots follow the
// order below, so a host built against them calls the module's objects
// directly. Every object is handed out on the heap and given back with its
// Release operation, never deleted by the caller. Text is wide both ways;
// BSTR results belong to the caller, who frees them with SysFreeString.
//
// Element and attribute objects point into their document without holding
// it: they must not be used once the document was closed, released or
// loaded again, nor once their element was removed. A document and the
// objects taken from it belong to one thread at a time.
#ifndef ZARAZOD_QVXML_H_
#define ZARAZOD_QVXML_H_

#include <zarazod/export.h>
#include <zarazod/wintypes.h>

namespace qvlib {

// The implementations CreateXmlInterface can make.
constexpr int XML_IMPL_MSXML = 0;
constexpr int XML_IMPL_LIBXML2 = 2;

class IQVXmlAttribute {
 protected:
  // Slot 0, ahead of every operation; protected so that only Release
  // destroys.
  virtual ~IQVXmlAttribute() {}

 public:
  // Null (or 0) with a failure; the result of the latest operation is kept
  // for GetLastResult.
  virtual BSTR GetStringValue() = 0;
  // The leading decimal digits of the value (after blanks and a sign), as
  // the C library reads them; a value without digits gives 0 and S_OK.
  virtual LONG GetLongValue() = 0;
  virtual LONGLONG GetLong64Value() = 0;
  virtual HRESULT SetStringValue(LPCWSTR pstrValue) = 0;
  virtual HRESULT SetLongValue(LONG lValue) = 0;
  virtual HRESULT SetLong64Value(LONGLONG llValue) = 0;
  virtual BSTR GetName() = 0;
  // Renaming moves the attribute to the end of its element's attributes.
  virtual HRESULT SetName(LPCWSTR pstrNewName) = 0;
  virtual void Release() = 0;
  virtual HRESULT GetLastResult() = 0;
};

class IQVXmlNode {
 protected:
  virtual ~IQVXmlNode() {}

 public:
  virtual BSTR GetName() = 0;
  virtual HRESULT SetName(LPCWSTR pstrNewName) = 0;
  // Not offered by every implementation (E_NOTIMPL).
  virtual HRESULT AppendChild(IQVXmlNode* pNode, IQVXmlNode** ppNewNode) = 0;
  // Appends a new element as the last child.
  virtual HRESULT AddChild(LPCWSTR pstrName, IQVXmlNode** ppNewNode) = 0;
  // Children are the element children, in document order: text, comments
  // and the like are neither counted nor indexed. Indexes start at 0.
  virtual LONG GetChildCount() = 0;
  // The element's path from the document root.
  virtual BSTR GetXPath() = 0;
  // An index at or beyond the count gives E_INVALIDARG.
  virtual HRESULT GetChildAt(LONG lIndex, IQVXmlNode** ppNode) = 0;
  // The child cursor: GetFirstChild starts it, GetNextChild moves it on and
  // answers E_INVALIDARG past the last child.
  virtual HRESULT GetFirstChild(IQVXmlNode** ppNode) = 0;
  virtual HRESULT GetNextChild(IQVXmlNode** ppNode) = 0;
  virtual HRESULT RemoveChild(LONG lIndex) = 0;
  virtual LONG GetAttributeCount() = 0;
  virtual HRESULT GetFirstAttribute(IQVXmlAttribute** ppAttribute) = 0;
  virtual HRESULT GetNextAttribute(IQVXmlAttribute** ppAttribute) = 0;
  virtual HRESULT GetAttributeAt(LONG lIndex,
                                 IQVXmlAttribute** ppAttribute) = 0;
  // Names are compared exactly, case included.
  virtual HRESULT GetAttribute(LPCWSTR pstrName,
                               IQVXmlAttribute** ppAttribute) = 0;
  // Adds the attribute, or sets an existing one, with the value " ".
  virtual HRESULT AddAttribute(LPCWSTR pstrName,
                               IQVXmlAttribute** ppAttribute) = 0;
  virtual HRESULT RemoveAttribute(LPCWSTR pstrName) = 0;
  // The first text or CDATA child, without its trailing tabs and line
  // feeds; an empty text when there is none.
  virtual BSTR GetText() = 0;
  // Creates the text of an empty element or replaces its first text.
  virtual HRESULT SetText(LPCWSTR pstrText) = 0;
  virtual void Release() = 0;
  virtual HRESULT GetLastResult() = 0;
};

class IQVXml {
 protected:
  virtual ~IQVXml() {}

 public:
  // Loads a plain XML file, or a compressed or encrypted one framed by the
  // module's header; the form found decides how SaveFile writes.
  virtual HRESULT LoadFile(LPCWSTR pstrXMLFile) = 0;
  // The text must start with "<".
  virtual HRESULT LoadFromText(LPCWSTR pstrText) = 0;
  // Replaces the file with a document holding only the root element.
  virtual HRESULT Create(LPCWSTR pstrXMLFile, LPCWSTR pstrRootName,
                         IQVXmlNode** ppRootNode) = 0;
  // Null saves over the file the document came from. The old file stays
  // whole until the new one is complete.
  virtual HRESULT SaveFile(LPCWSTR pstrXMLFile) = 0;
  virtual HRESULT SaveToText(BSTR* pbstrText) = 0;
  // An XPath expression, taken from the document root whether or not it
  // starts with "/"; a backslash anywhere is refused.
  virtual HRESULT GetNode(LPCWSTR pstrNodePath, IQVXmlNode** ppNode) = 0;
  virtual HRESULT GetRootNode(IQVXmlNode** ppNode) = 0;
  // Frees the document; its element and attribute objects become unusable.
  virtual void Release() = 0;
};

}  // namespace qvlib

// A new, empty libxml2 document, or null when it cannot be made. Safe from
// any thread.
ZARAZOD_EXTERN_C ZARAZOD_API qvlib::IQVXml* GetLibXmlInterface();

#endif  // ZARAZOD_QVXML_H_
