// CQVMsXmlNode: a node of the DOM document behind IQVXmlNode.
#ifndef ZARAZOD_SRC_XML_QVMSXMLNODE_H_
#define ZARAZOD_SRC_XML_QVMSXMLNODE_H_

#include <windows.h>
#include <msxml2.h>

#include <zarazod/qvxml.h>

namespace qvlib {

// Unlike the libxml2 elements: children are every child node (text and
// comments included) and GetChildAt hands out any of them; SetName is not
// offered (E_NOTIMPL); AppendChild moves a node of this implementation
// (E_INVALIDARG for any other); AddAttribute answers an existing attribute
// unchanged or adds one with an empty value; GetText is the text of the
// node and all its descendants as it stands; GetXPath names the levels
// from the top without a leading "/", with "[n]" only from the second
// sibling of a name on. Indexes beyond the last child or attribute give
// E_FAIL.
//
// The object holds its own reference on the node, so it stays usable
// after the document object is released; AddChild and AddAttribute use
// the document, which is not referenced, and must not be called then.
class CQVMsXmlNode final : public IQVXmlNode {
 public:
  // Takes over the caller's reference to `node`; `doc` is borrowed.
  CQVMsXmlNode(IXMLDOMNode* node, IXMLDOMDocument2* doc);
  CQVMsXmlNode(const CQVMsXmlNode&) = delete;
  CQVMsXmlNode& operator=(const CQVMsXmlNode&) = delete;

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

  IXMLDOMNode* m_node;
  IXMLDOMDocument2* m_doc;
  HRESULT m_lastResult;
  LONG m_childCursor;
  LONG m_attributeCursor;

 private:
  ~CQVMsXmlNode() override;

  HRESULT Result(HRESULT hr) { return m_lastResult = hr; }
  // Hands out a node the DOM answered (its reference is taken over).
  HRESULT Wrap(IXMLDOMNode* node, IQVXmlNode** ppNode);
  HRESULT WrapAttribute(IXMLDOMNode* node, IQVXmlAttribute** ppAttribute);
  // The node's child list or attribute map in *out.
  HRESULT Children(IXMLDOMNodeList** out);
  HRESULT Attributes(IXMLDOMNamedNodeMap** out);
  // The child at lIndex of the child list (every node kind), counted.
  HRESULT ChildAt(LONG lIndex, IXMLDOMNode** child);
};

}  // namespace qvlib

#endif  // ZARAZOD_SRC_XML_QVMSXMLNODE_H_
