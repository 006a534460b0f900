/*
 * Wraps one DOM node and offers its children, attributes, name and text through IQVXmlNode.
 * Methods that hand out an object null the out-parameter, ask the DOM, and pass the answer to Wrap
 * or WrapAttribute, whose new object owns the DOM reference. Result stores the outcome in
 * m_lastResult, the only place where callers of methods returning a count or a string can learn
 * why they failed. Children, Attributes and ChildAt do not record anything; their callers do. The
 * two cursors are plain indexes, so changing the tree during a walk shifts what the next step
 * returns.
 */
#include "xml/qvmsxmlnode.h"

#include <wchar.h>
#include <windows.h>

#include <new>
#include <string>

#include "xml/qvmsxml_util.h"
#include "xml/qvmsxmlattribute.h"

namespace qvlib {
namespace {

// GetXPath answers at most a path's length.
constexpr size_t kMaxXPath = MAX_PATH - 1;

// The node's name, empty when it has none.
std::wstring NameOf(IXMLDOMNode* node) {
  BSTR name = nullptr;
  if (FAILED(node->get_nodeName(&name)) || name == nullptr) return L"";
  // The length comes from the BSTR's own prefix, and the copy allows the BSTR to be freed at once.
  std::wstring text(name, SysStringLen(name));
  SysFreeString(name);
  return text;
}

// One plus the number of earlier siblings that share the node's name.
unsigned Position(IXMLDOMNode* node, const std::wstring& name) {
  // For the last node in the sequence a, b, a, a two earlier siblings match, so the answer is 3.
  // Siblings of every kind are compared, and text nodes share the name #text.
  unsigned position = 1;
  IXMLDOMNode* at = nullptr;
  node->get_previousSibling(&at);
  while (at != nullptr) {
    if (NameOf(at) == name) ++position;
    IXMLDOMNode* previous = nullptr;
    // The previous sibling is fetched before at is released, because at is the only way to reach
    // it.
    at->get_previousSibling(&previous);
    at->Release();
    at = previous;
  }
  return position;
}

}  // namespace

// Both cursors start at 0, so GetNextChild or GetNextAttribute without a preceding GetFirst call
// begins with the first item.
CQVMsXmlNode::CQVMsXmlNode(IXMLDOMNode* node, IXMLDOMDocument2* doc)
    : m_node(node),
      m_doc(doc),
      m_lastResult(S_OK),
      m_childCursor(0),
      m_attributeCursor(0) {}

CQVMsXmlNode::~CQVMsXmlNode() {
  if (m_node != nullptr) m_node->Release();
}

void CQVMsXmlNode::Release() { delete this; }

HRESULT CQVMsXmlNode::GetLastResult() { return m_lastResult; }

HRESULT CQVMsXmlNode::Wrap(IXMLDOMNode* node, IQVXmlNode** ppNode) {
  CQVMsXmlNode* wrapped = new (std::nothrow) CQVMsXmlNode(node, m_doc);
  if (wrapped == nullptr) {
    // The reference is consumed even on failure, which lets callers return Wrap's result without
    // any cleanup. WrapAttribute keeps the same rule.
    node->Release();
    return Result(E_OUTOFMEMORY);
  }
  *ppNode = wrapped;
  return Result(S_OK);
}

HRESULT CQVMsXmlNode::WrapAttribute(IXMLDOMNode* node,
                                    IQVXmlAttribute** ppAttribute) {
  CQVMsXmlAttribute* wrapped = new (std::nothrow) CQVMsXmlAttribute(node);
  if (wrapped == nullptr) {
    node->Release();
    return Result(E_OUTOFMEMORY);
  }
  *ppAttribute = wrapped;
  return Result(S_OK);
}

HRESULT CQVMsXmlNode::Children(IXMLDOMNodeList** out) {
  *out = nullptr;
  if (m_node == nullptr) return E_NOINTERFACE;
  const HRESULT hr = MsXmlResult(m_node->get_childNodes(out));
  // Success with a null list becomes E_FAIL, so callers can use *out after checking only the
  // HRESULT.
  return FAILED(hr) || *out != nullptr ? hr : E_FAIL;
}

HRESULT CQVMsXmlNode::Attributes(IXMLDOMNamedNodeMap** out) {
  *out = nullptr;
  if (m_node == nullptr) return E_NOINTERFACE;
  // Node kinds such as text have no attribute map; the null the DOM gives for them comes out as a
  // failure here.
  const HRESULT hr = MsXmlResult(m_node->get_attributes(out));
  return FAILED(hr) || *out != nullptr ? hr : E_FAIL;
}

HRESULT CQVMsXmlNode::ChildAt(LONG lIndex, IXMLDOMNode** child) {
  *child = nullptr;
  IXMLDOMNodeList* children = nullptr;
  HRESULT hr = Children(&children);
  if (FAILED(hr)) return hr;
  // An index past the end is S_FALSE to the DOM and E_FAIL after MsXmlResult, so success means a
  // child was found. The child has its own reference and outlives the list released below.
  hr = MsXmlResult(children->get_item(lIndex, child));
  children->Release();
  return hr;
}

BSTR CQVMsXmlNode::GetName() {
  if (m_node == nullptr) {
    Result(E_NOINTERFACE);
    return nullptr;
  }
  BSTR name = nullptr;
  Result(MsXmlResult(m_node->get_nodeName(&name)));
  // The BSTR belongs to the caller, who frees it with SysFreeString; on failure the result is null
  // and GetLastResult tells why.
  return name;
}

HRESULT CQVMsXmlNode::SetName(LPCWSTR /*pstrNewName*/) {
  return Result(E_NOTIMPL);
}

HRESULT CQVMsXmlNode::AppendChild(IQVXmlNode* pNode, IQVXmlNode** ppNewNode) {
  if (ppNewNode == nullptr) return Result(E_POINTER);
  *ppNewNode = nullptr;
  if (m_node == nullptr) return Result(E_NOINTERFACE);
  // dynamic_cast gives null for a null pNode as well as for a node of another implementation, so
  // one test covers both.
  CQVMsXmlNode* other = dynamic_cast<CQVMsXmlNode*>(pNode);
  if (other == nullptr || other->m_node == nullptr) {
    return Result(E_INVALIDARG);
  }
  IXMLDOMNode* appended = nullptr;
  // pNode goes on wrapping the same DOM node, now at its new place, and *ppNewNode becomes a
  // second wrapper for it; the caller has to release both.
  const HRESULT hr = MsXmlResult(m_node->appendChild(other->m_node, &appended));
  if (FAILED(hr)) return Result(hr);
  return Wrap(appended, ppNewNode);
}

HRESULT CQVMsXmlNode::AddChild(LPCWSTR pstrName, IQVXmlNode** ppNewNode) {
  if (ppNewNode == nullptr) return Result(E_POINTER);
  *ppNewNode = nullptr;
  if (m_node == nullptr || m_doc == nullptr) return Result(E_NOINTERFACE);
  if (MsXmlBadText(pstrName)) return Result(E_INVALIDARG);
  MsXmlBstr name(pstrName);
  if (!name.ok(pstrName)) return Result(E_OUTOFMEMORY);
  IXMLDOMElement* element = nullptr;
  HRESULT hr = MsXmlResult(m_doc->createElement(name.get(), &element));
  if (FAILED(hr)) return Result(hr);
  IXMLDOMNode* appended = nullptr;
  hr = MsXmlResult(m_node->appendChild(element, &appended));
  // appendChild handed back its own reference, so the one from createElement is dropped either
  // way. If appending failed, this frees the unattached element.
  element->Release();
  if (FAILED(hr)) return Result(hr);
  return Wrap(appended, ppNewNode);
}

LONG CQVMsXmlNode::GetChildCount() {
  IXMLDOMNodeList* children = nullptr;
  HRESULT hr = Children(&children);
  LONG count = 0;
  if (SUCCEEDED(hr)) {
    hr = children->get_length(&count);
    children->Release();
    // A failed call reads as 0 children; only GetLastResult tells it from a node that is really
    // empty.
    if (FAILED(hr)) count = 0;
  }
  Result(hr);
  return count;
}

BSTR CQVMsXmlNode::GetXPath() {
  if (m_node == nullptr) {
    Result(E_NOINTERFACE);
    return nullptr;
  }
  std::wstring path;
  IXMLDOMNode* at = m_node;
  // The loop releases every node it leaves, so it needs a reference of its own; without this one
  // it would give up the reference m_node holds.
  at->AddRef();
  while (at != nullptr) {
    const std::wstring name = NameOf(at);
    // Stops at the document node, which is still referenced and is released after the loop. A node
    // outside any document ends the loop through a null parent instead.
    if (_wcsicmp(name.c_str(), L"#document") == 0) break;
    const unsigned position = Position(at, name);
    std::wstring level = name;
    if (position > 1) level += L"[" + std::to_wstring(position) + L"]";
    // Levels are put in front while climbing: for the second item below root, path is first
    // "item[2]" and then "root/item[2]".
    path = path.empty() ? level : level + L"/" + path;
    IXMLDOMNode* parent = nullptr;
    at->get_parentNode(&parent);
    at->Release();
    at = parent;
  }
  if (at != nullptr) at->Release();
  // The cut counts characters, not levels, so a result of 259 characters may end inside a name.
  if (path.size() > kMaxXPath) path.resize(kMaxXPath);
  BSTR result = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
  Result(result != nullptr ? S_OK : E_OUTOFMEMORY);
  return result;
}

HRESULT CQVMsXmlNode::GetChildAt(LONG lIndex, IQVXmlNode** ppNode) {
  if (ppNode == nullptr) return Result(E_POINTER);
  *ppNode = nullptr;
  IXMLDOMNode* child = nullptr;
  const HRESULT hr = ChildAt(lIndex, &child);
  if (FAILED(hr)) return Result(hr);
  return Wrap(child, ppNode);
}

HRESULT CQVMsXmlNode::GetFirstChild(IQVXmlNode** ppNode) {
  // Set before the lookup, so GetNextChild continues at index 1 even if this call fails.
  m_childCursor = 1;
  return GetChildAt(0, ppNode);
}

HRESULT CQVMsXmlNode::GetNextChild(IQVXmlNode** ppNode) {
  const HRESULT hr = GetChildAt(m_childCursor, ppNode);
  // Advances after a failure too, so a walk that ran past the end does not return to an earlier
  // child.
  ++m_childCursor;
  return hr;
}

HRESULT CQVMsXmlNode::RemoveChild(LONG lIndex) {
  IXMLDOMNode* child = nullptr;
  HRESULT hr = ChildAt(lIndex, &child);
  if (FAILED(hr)) return Result(hr);
  IXMLDOMNode* removed = nullptr;
  // m_node cannot be null here, as ChildAt would have failed. child and removed refer to the same
  // node; wrappers handed out for it earlier hold their own references and keep it alive.
  hr = MsXmlResult(m_node->removeChild(child, &removed));
  child->Release();
  if (removed != nullptr) removed->Release();
  return Result(hr);
}

LONG CQVMsXmlNode::GetAttributeCount() {
  IXMLDOMNamedNodeMap* attributes = nullptr;
  HRESULT hr = Attributes(&attributes);
  LONG count = 0;
  if (SUCCEEDED(hr)) {
    hr = attributes->get_length(&count);
    attributes->Release();
    if (FAILED(hr)) count = 0;
  }
  Result(hr);
  return count;
}

HRESULT CQVMsXmlNode::GetAttributeAt(LONG lIndex,
                                     IQVXmlAttribute** ppAttribute) {
  if (ppAttribute == nullptr) return Result(E_POINTER);
  *ppAttribute = nullptr;
  IXMLDOMNamedNodeMap* attributes = nullptr;
  HRESULT hr = Attributes(&attributes);
  if (FAILED(hr)) return Result(hr);
  IXMLDOMNode* item = nullptr;
  hr = MsXmlResult(attributes->get_item(lIndex, &item));
  attributes->Release();
  if (FAILED(hr)) return Result(hr);
  return WrapAttribute(item, ppAttribute);
}

HRESULT CQVMsXmlNode::GetFirstAttribute(IQVXmlAttribute** ppAttribute) {
  m_attributeCursor = 1;
  return GetAttributeAt(0, ppAttribute);
}

HRESULT CQVMsXmlNode::GetNextAttribute(IQVXmlAttribute** ppAttribute) {
  const HRESULT hr = GetAttributeAt(m_attributeCursor, ppAttribute);
  ++m_attributeCursor;
  return hr;
}

HRESULT CQVMsXmlNode::GetAttribute(LPCWSTR pstrName,
                                   IQVXmlAttribute** ppAttribute) {
  if (ppAttribute == nullptr) return Result(E_POINTER);
  *ppAttribute = nullptr;
  // Attributes would catch a null node as well, but testing here makes E_NOINTERFACE win over
  // E_INVALIDARG.
  if (m_node == nullptr) return Result(E_NOINTERFACE);
  if (MsXmlBadText(pstrName)) return Result(E_INVALIDARG);
  IXMLDOMNamedNodeMap* attributes = nullptr;
  HRESULT hr = Attributes(&attributes);
  if (FAILED(hr)) return Result(hr);
  MsXmlBstr name(pstrName);
  IXMLDOMNode* item = nullptr;
  // An absent attribute is S_FALSE from the DOM and so fails with E_FAIL. Choosing the code in one
  // expression leaves a single place to release the map.
  hr = name.ok(pstrName)
           ? MsXmlResult(attributes->getNamedItem(name.get(), &item))
           : E_OUTOFMEMORY;
  attributes->Release();
  if (FAILED(hr)) return Result(hr);
  return WrapAttribute(item, ppAttribute);
}

HRESULT CQVMsXmlNode::AddAttribute(LPCWSTR pstrName,
                                   IQVXmlAttribute** ppAttribute) {
  if (ppAttribute == nullptr) return Result(E_POINTER);
  *ppAttribute = nullptr;
  if (m_node == nullptr || m_doc == nullptr) return Result(E_NOINTERFACE);
  if (MsXmlBadText(pstrName)) return Result(E_INVALIDARG);
  IXMLDOMNamedNodeMap* attributes = nullptr;
  HRESULT hr = Attributes(&attributes);
  if (FAILED(hr)) return Result(hr);
  MsXmlBstr name(pstrName);
  if (!name.ok(pstrName)) {
    attributes->Release();
    return Result(E_OUTOFMEMORY);
  }
  IXMLDOMNode* item = nullptr;
  // The raw result is kept because not finding the name is the normal case here: anything but S_OK
  // with an item goes on to create the attribute.
  hr = attributes->getNamedItem(name.get(), &item);
  if (hr == S_OK && item != nullptr) {
    attributes->Release();
    return WrapAttribute(item, ppAttribute);
  }
  IXMLDOMAttribute* created = nullptr;
  hr = MsXmlResult(m_doc->createAttribute(name.get(), &created));
  if (SUCCEEDED(hr)) {
    // setNamedItem hands the inserted attribute back in item with a reference of its own, so
    // created can be released whatever the outcome.
    hr = MsXmlResult(attributes->setNamedItem(created, &item));
    created->Release();
  }
  attributes->Release();
  if (FAILED(hr)) return Result(hr);
  return WrapAttribute(item, ppAttribute);
}

HRESULT CQVMsXmlNode::RemoveAttribute(LPCWSTR pstrName) {
  if (m_node == nullptr) return Result(E_NOINTERFACE);
  if (MsXmlBadText(pstrName)) return Result(E_INVALIDARG);
  IXMLDOMNamedNodeMap* attributes = nullptr;
  HRESULT hr = Attributes(&attributes);
  if (FAILED(hr)) return Result(hr);
  MsXmlBstr name(pstrName);
  IXMLDOMNode* removed = nullptr;
  // Removing an attribute that does not exist is reported as E_FAIL, not as success.
  hr = name.ok(pstrName)
           ? MsXmlResult(attributes->removeNamedItem(name.get(), &removed))
           : E_OUTOFMEMORY;
  attributes->Release();
  if (removed != nullptr) removed->Release();
  return Result(hr);
}

BSTR CQVMsXmlNode::GetText() {
  if (m_node == nullptr) {
    Result(E_NOINTERFACE);
    return nullptr;
  }
  BSTR text = nullptr;
  Result(MsXmlResult(m_node->get_text(&text)));
  return text;
}

HRESULT CQVMsXmlNode::SetText(LPCWSTR pstrText) {
  if (m_node == nullptr) return Result(E_NOINTERFACE);
  if (MsXmlBadText(pstrText)) return Result(E_INVALIDARG);
  MsXmlBstr text(pstrText);
  if (!text.ok(pstrText)) return Result(E_OUTOFMEMORY);
  // On an element this replaces all children, elements included, with a single text node, so
  // earlier child indexes no longer apply.
  return Result(MsXmlResult(m_node->put_text(text.get())));
}

}  // namespace qvlib
