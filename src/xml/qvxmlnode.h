// CQVXmlNode: an element of a libxml2 document behind IQVXmlNode.
#ifndef ZARAZOD_SRC_XML_QVXMLNODE_H_
#define ZARAZOD_SRC_XML_QVXMLNODE_H_

#include <windows.h>

#include <libxml/tree.h>

#include <cstdint>

#include <zarazod/qvxml.h>

namespace qvlib {

// A thin wrapper: every call converts its wide arguments to UTF-8, asks the
// library and converts the answer back, keeping its HRESULT for
// GetLastResult. The object does not own its element nor hold its
// document (see IQVXmlNode). An object that refers to no element is not
// valid: its operations fail with E_HANDLE and log that.
class CQVXmlNode final : public IQVXmlNode {
 public:
  // The first element the XPath expression finds from the document root;
  // "/" is put in front of an expression that does not start with one.
  CQVXmlNode(xmlDocPtr doc, const wchar_t* pstrNodePath);
  // The document's root element.
  explicit CQVXmlNode(xmlDocPtr doc);
  // The element found again through `element`'s path.
  CQVXmlNode(xmlDocPtr doc, xmlNodePtr element);
  CQVXmlNode(const CQVXmlNode&) = delete;
  CQVXmlNode& operator=(const CQVXmlNode&) = delete;

  BOOL isOK() const { return m_isOK; }
  xmlNodePtr element() const { return m_node; }

  BSTR GetName() override;
  HRESULT SetName(LPCWSTR pstrNewName) override;
  HRESULT AppendChild(IQVXmlNode* pNode, IQVXmlNode** ppNewNode) override;
  HRESULT AddChild(LPCWSTR pstrName, IQVXmlNode** ppNewNode) override;
  LONG GetChildCount() override;
  BSTR GetXPath() override;
  HRESULT GetChildAt(LONG lIndex, IQVXmlNode** ppNode) override;
  HRESULT GetFirstChild(IQVXmlNode** ppNode) override;
  HRESULT GetNextChild(IQVXmlNode** ppNode) override;
  HRESULT RemoveChild(LONG lIndex) override;
  LONG GetAttributeCount() override;
  HRESULT GetFirstAttribute(IQVXmlAttribute** ppAttribute) override;
  HRESULT GetNextAttribute(IQVXmlAttribute** ppAttribute) override;
  HRESULT GetAttributeAt(LONG lIndex, IQVXmlAttribute** ppAttribute) override;
  HRESULT GetAttribute(LPCWSTR pstrName,
                       IQVXmlAttribute** ppAttribute) override;
  HRESULT AddAttribute(LPCWSTR pstrName,
                       IQVXmlAttribute** ppAttribute) override;
  HRESULT RemoveAttribute(LPCWSTR pstrName) override;
  BSTR GetText() override;
  HRESULT SetText(LPCWSTR pstrText) override;
  void Release() override;
  HRESULT GetLastResult() override;

 private:
  ~CQVXmlNode() override;

  // Marks the object valid for `element` (null: not valid).
  void Attach(xmlNodePtr element);
  // False (with E_HANDLE and the "Invalid CQVXmlNode" line for
  // `operation`) when the object refers to no element.
  bool CheckValid(const wchar_t* operation);
  HRESULT Result(HRESULT hr) { return m_lastResult = hr; }
  // The element child at `index`, or null. A walk forward from the last
  // child found starts there, so a walk over every child stays linear.
  xmlNodePtr FindChild(LONG index);
  xmlAttrPtr FindAttribute(LONG index);
  HRESULT WrapAttribute(xmlAttrPtr attribute, IQVXmlAttribute** ppAttribute,
                        const wchar_t* operation);

 public:
  BOOL m_isOK;
  HRESULT m_lastResult;
  LONG m_childCursor;
  LONG m_attributeCursor;
  xmlDocPtr m_doc;
  xmlNodePtr m_root;
  xmlNodePtr m_node;

 private:
  // The position last found by FindChild and FindAttribute, trusted while
  // the document's edit count is the one noted.
  struct Position {
    uintptr_t edits = 0;
    LONG index = -1;
    void* node = nullptr;

    // Item `wanted` of a list that `first()` starts and `next(item)` goes
    // on with, walked from this position while it is good for `now`; the
    // position moves to the item found.
    template <class T, class First, class Next>
    T* Find(uintptr_t now, LONG wanted, First first, Next next);
  };
  Position m_lastChild;
  Position m_lastAttribute;
};

}  // namespace qvlib

#endif  // ZARAZOD_SRC_XML_QVXMLNODE_H_
