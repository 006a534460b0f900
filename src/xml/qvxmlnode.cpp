/*
 * Wraps one element of a document and lets callers read, walk and change its children, attributes,
 * name and text. The three constructors find the element by path, as the root, or by resolving a
 * given element, and Attach makes the object valid. Children and attributes are reached by index
 * through Position::Find, which remembers the last place until the document's edit count changes;
 * the first and next calls are built on the same indexed getters with a cursor each. Removals must
 * therefore note an edit. Objects handed out belong to the caller, who ends them with Release.
 */
#include "xml/qvxmlnode.h"

#include <libxml/tree.h>

#include <new>
#include <string>

#include <zarazod/qvlog.h>

#include "xml/qvxml_resolve.h"
#include "xml/qvxml_text.h"
#include "xml/qvxmlattribute.h"

namespace qvlib {
namespace {

CQVLog* Log() { return CQVLog::GetInstance(); }

xmlNodePtr NextElement(xmlNodePtr node) {
  while (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->next;
  return node;
}

bool IsTextual(xmlNodePtr node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

// Names the library would write but could not read back make the whole
// file unreadable; they are refused before the document changes.
bool IsXmlName(const std::string& name) {
  return !name.empty() && xmlValidateName(XmlChars(name), 0) == 0;
}

// The text GetText hands out: CDATA markers that made it into the text are
// dropped with the closing marker's three characters, then trailing tabs
// and line feeds. Carriage returns and blanks stay.
std::wstring CleanText(std::wstring text) {
  static const wchar_t kOpen[] = L"<![CDATA[";
  static const size_t kOpenLength = sizeof(kOpen) / sizeof(kOpen[0]) - 1;
  size_t at = text.find(kOpen);
  if (at != std::wstring::npos) {
    do {
      // The rest moves up after the erase, so the search goes on at the same index. Opening
      // marker, x, closing marker becomes x and the closing marker here, and x alone after the cut
      // of three.
      text.erase(at, kOpenLength);
      at = text.find(kOpen, at);
    } while (at != std::wstring::npos);
    // Text shorter than three characters is emptied, which keeps the subtraction from wrapping.
    text.erase(text.size() < 3 ? 0 : text.size() - 3);
  }
  size_t end = text.size();
  while (end != 0 && (text[end - 1] == L'\t' || text[end - 1] == L'\n')) --end;
  text.erase(end);
  return text;
}

}  // namespace

CQVXmlNode::CQVXmlNode(xmlDocPtr doc, const wchar_t* pstrNodePath)
    : m_isOK(FALSE),
      m_lastResult(E_FAIL),
      m_childCursor(0),
      m_attributeCursor(0),
      m_doc(doc),
      m_root(xmlDocGetRootElement(doc)),
      m_node(nullptr) {
  // Every expression is taken from the document root.
  std::wstring expression = pstrNodePath != nullptr ? pstrNodePath : L"";
  // "a/b" becomes "/a/b". Null or empty gives "/", which selects the document node and no element,
  // so the object stays invalid.
  if (expression.empty() || expression[0] != L'/') expression.insert(0, L"/");
  xmlNodePtr found = nullptr;
  switch (XmlEvaluatePath(doc, XmlToUtf8(expression.c_str()), false, &found)) {
    case XmlLookup::kFound:
      Attach(found);
      break;
    case XmlLookup::kNotNodeSet:
      Log()->LogError(
          L"CQVXmlNode::CQVXmlNode(xmlDocPtr XMLDoc,LPCWSTR pstrNodePath) "
          L"Node %s Not Found",
          expression.c_str());
      break;
    case XmlLookup::kNoContext:
      Log()->LogError(
          L"CQVXmlNode::CQVXmlNode(xmlDocPtr XMLDoc,LPCWSTR pstrNodePath) "
          L"xmlXPathNewContext FAILED");
      break;
    // A path that works but selects no element leaves the object invalid without a log line.
    default:
      break;
  }
}

CQVXmlNode::CQVXmlNode(xmlDocPtr doc)
    : m_isOK(FALSE),
      m_lastResult(E_FAIL),
      m_childCursor(0),
      m_attributeCursor(0),
      m_doc(doc),
      m_root(xmlDocGetRootElement(doc)),
      m_node(nullptr) {
  if (m_root == nullptr) {
    Log()->LogError(
        L"CQVXmlNode::CQVXmlNode(xmlDocPtr XMLDoc) xmlDocGetRootElement "
        L"return NULL");
    return;
  }
  Attach(m_root);
}

// Attach takes the resolved element, which need not be the one passed in; m_node is the one the
// later operations work on.
CQVXmlNode::CQVXmlNode(xmlDocPtr doc, xmlNodePtr element)
    : m_isOK(FALSE),
      m_lastResult(E_FAIL),
      m_childCursor(0),
      m_attributeCursor(0),
      m_doc(doc),
      m_root(xmlDocGetRootElement(doc)),
      m_node(nullptr) {
  xmlNodePtr resolved = nullptr;
  std::string path;
  switch (XmlResolveElement(doc, element, &resolved, &path)) {
    case XmlLookup::kFound:
      Attach(resolved);
      break;
    case XmlLookup::kNotNodeSet:
      Log()->LogError(
          L"CQVXmlNode::CQVXmlNode(xmlDocPtr XMLDoc,xmlNodePtr pNode) Node %s "
          L"Not found ",
          XmlFromUtf8(XmlChars(path)).c_str());
      break;
    case XmlLookup::kNoContext:
      Log()->LogError(
          L"CQVXmlNode::CQVXmlNode(xmlDocPtr XMLDoc,xmlNodePtr pNode) "
          L"xmlXPathNewContext FAILED");
      break;
    default:
      break;
  }
}

CQVXmlNode::~CQVXmlNode() = default;

// Puts the object into its valid state and restarts both cursors, so the next GetNextChild or
// GetNextAttribute begins at index 0.
void CQVXmlNode::Attach(xmlNodePtr element) {
  m_node = element;
  m_isOK = element != nullptr ? TRUE : FALSE;
  m_lastResult = m_isOK ? S_OK : E_FAIL;
  m_childCursor = 0;
  m_attributeCursor = 0;
}

bool CQVXmlNode::CheckValid(const wchar_t* operation) {
  if (m_isOK) return true;
  m_lastResult = E_HANDLE;
  Log()->LogError(L"CQVXmlNode::%s(...) Invalid CQVXmlNode", operation);
  return false;
}

// Finds the item at an index by walking the sibling list from the last place found, or from the
// start. With index 4 remembered, asking for 5 takes one step and asking for 3 starts over, so a
// walk in order costs one step an item instead of a growing number.
template <class T, class First, class Next>
T* CQVXmlNode::Position::Find(uintptr_t now, LONG wanted, First first, Next next) {
  T* item;
  LONG at;
  // A changed edit count means the remembered node may have been freed or moved, so the pointer
  // must not be followed.
  if (node != nullptr && edits == now && index <= wanted) {
    item = static_cast<T*>(node);
    at = index;
  } else {
    item = first();
    at = 0;
  }
  for (; item != nullptr && at < wanted; ++at) item = next(item);
  // A miss keeps the earlier position, so running off the end does not lose it.
  if (item != nullptr) *this = Position{now, wanted, item};
  return item;
}

// Counts elements only: with a text, element a, another text and element b as children, index 1 is
// b.
xmlNodePtr CQVXmlNode::FindChild(LONG index) {
  if (index < 0) return nullptr;
  return m_lastChild.Find<xmlNode>(
      XmlDocumentEdits(m_doc), index, [this] { return NextElement(m_node->children); },
      [](xmlNodePtr node) { return NextElement(node->next); });
}

// Namespace declarations are kept apart from the properties list in libxml2 and have no index
// here.
xmlAttrPtr CQVXmlNode::FindAttribute(LONG index) {
  if (index < 0) return nullptr;
  return m_lastAttribute.Find<xmlAttr>(
      XmlDocumentEdits(m_doc), index, [this] { return m_node->properties; },
      [](xmlAttrPtr attribute) { return attribute->next; });
}

BSTR CQVXmlNode::GetName() {
  if (!CheckValid(L"GetName")) return nullptr;
  BSTR name = nullptr;
  if (FAILED(XmlMakeBstr(XmlFromUtf8(m_node->name), &name))) {
    Log()->LogError(L"CQVXmlNode::GetName(...) BSTR create FAILED");
    Result(E_OUTOFMEMORY);
    return nullptr;
  }
  Result(S_OK);
  return name;
}

HRESULT CQVXmlNode::SetName(LPCWSTR pstrNewName) {
  if (pstrNewName == nullptr) {
    Log()->LogError(L"CQVXmlNode::SetName pstrNewName=NULL");
    return Result(E_INVALIDARG);
  }
  // Renaming nothing would otherwise report success.
  if (!m_isOK) return Result(E_HANDLE);
  const std::string name = XmlToUtf8(pstrNewName);
  if (!IsXmlName(name)) return Result(E_INVALIDARG);
  xmlNodeSetName(m_node, XmlChars(name));
  return Result(S_OK);
}

HRESULT CQVXmlNode::AppendChild(IQVXmlNode* /*pNode*/, IQVXmlNode** ppNewNode) {
  if (ppNewNode != nullptr) *ppNewNode = nullptr;
  return Result(E_NOTIMPL);
}

// Adds an empty element as the last child and hands out an object for it. Being last, it shifts no
// remembered index, so success notes no edit.
HRESULT CQVXmlNode::AddChild(LPCWSTR pstrName, IQVXmlNode** ppNewNode) {
  if (!CheckValid(L"AddChild")) return E_HANDLE;
  if (ppNewNode == nullptr) return Result(E_POINTER);
  *ppNewNode = nullptr;
  if (pstrName == nullptr) {
    Log()->LogError(L"CQVXmlNode::AddChild pstrName=NULL");
    return Result(E_POINTER);
  }
  const std::string name = XmlToUtf8(pstrName);
  if (!IsXmlName(name)) {
    Log()->LogError(L"CQVXmlNode::AddChild(...) Invalid element name %s",
                    pstrName);
    return Result(E_FAIL);
  }
  xmlNodePtr child = xmlNewNode(nullptr, XmlChars(name));
  if (child == nullptr || xmlAddChild(m_node, child) == nullptr) {
    // Until xmlAddChild succeeds the new node is ours to free; afterwards the document owns it.
    if (child != nullptr) xmlFreeNode(child);
    Log()->LogError(L"CQVXmlNode::AddChild xmlAddChild FAILED");
    return Result(E_FAIL);
  }
  CQVXmlNode* node = new (std::nothrow) CQVXmlNode(m_doc, child);
  const wchar_t* failure = nullptr;
  if (node == nullptr) {
    failure = L"CQVXmlNode::AddChild(...) FAILED create new CQVXmlNode "
              L"pNode=NULL";
  } else if (!node->isOK()) {
    // This happens when the child's path does not lead to an element, for instance below an
    // ancestor with a namespace prefix that the XPath context does not know.
    failure = L"CQVXmlNode::AddChild(...) FAILED pNode->isOK()=FALSE Invalid "
              L"return node";
    node->Release();
  }
  if (failure != nullptr) {
    // A failed call leaves the document as it was.
    xmlUnlinkNode(child);
    xmlFreeNode(child);
    XmlNoteDocumentEdit(m_doc);
    Log()->LogError(L"%s", failure);
    return Result(E_FAIL);
  }
  *ppNewNode = node;
  return Result(S_OK);
}

LONG CQVXmlNode::GetChildCount() {
  if (!CheckValid(L"GetChildCount")) return 0;
  LONG count = 0;
  for (xmlNodePtr node = NextElement(m_node->children); node != nullptr;
       node = NextElement(node->next)) {
    ++count;
  }
  Result(S_OK);
  return count;
}

BSTR CQVXmlNode::GetXPath() {
  if (!CheckValid(L"GetXPath")) return nullptr;
  xmlChar* path = xmlGetNodePath(m_node);
  if (path == nullptr) {
    Result(E_FAIL);
    return nullptr;
  }
  const std::wstring text = XmlFromUtf8(path);
  xmlFree(path);
  BSTR result = nullptr;
  if (FAILED(XmlMakeBstr(text, &result))) {
    Log()->LogError(L"CQVXmlNode::GetXPath(...) SysAllocString FAILED");
    Result(E_OUTOFMEMORY);
    return nullptr;
  }
  Result(S_OK);
  return result;
}

// A negative index gives E_FAIL and one past the end E_INVALIDARG, so a caller can take the latter
// as the end of a walk. On a failure after the pointer check *ppNode is null.
HRESULT CQVXmlNode::GetChildAt(LONG lIndex, IQVXmlNode** ppNode) {
  if (!CheckValid(L"GetChildAt")) return E_HANDLE;
  if (ppNode == nullptr) return Result(E_POINTER);
  *ppNode = nullptr;
  if (lIndex < 0) return Result(E_FAIL);
  xmlNodePtr child = FindChild(lIndex);
  // Not counted first: running out of children is the same answer.
  if (child == nullptr) return Result(E_INVALIDARG);
  CQVXmlNode* node = new (std::nothrow) CQVXmlNode(m_doc, child);
  if (node == nullptr) {
    Log()->LogError(
        L"CQVXmlNode::GetChildAt(...) FAILED create new CQVXmlNode pNode=NULL");
    return Result(E_FAIL);
  }
  if (!node->isOK()) {
    node->Release();
    Log()->LogError(
        L"CQVXmlNode::GetChildAt(...) FAILED pNode->isOK()=FALSE Invalid "
        L"return node");
    return Result(E_FAIL);
  }
  *ppNode = node;
  return Result(S_OK);
}

HRESULT CQVXmlNode::GetFirstChild(IQVXmlNode** ppNode) {
  if (!CheckValid(L"GetFirstChild")) return E_HANDLE;
  // Set before the fetch, so GetNextChild goes on at index 1 even if this one fails.
  m_childCursor = 1;
  return GetChildAt(0, ppNode);
}

HRESULT CQVXmlNode::GetNextChild(IQVXmlNode** ppNode) {
  if (!CheckValid(L"GetNextChild")) return E_HANDLE;
  const HRESULT hr = GetChildAt(m_childCursor, ppNode);
  // Moves on after a failure too: a child that cannot be wrapped is passed over by the next call
  // rather than met again.
  ++m_childCursor;
  return hr;
}

HRESULT CQVXmlNode::RemoveChild(LONG lIndex) {
  if (!CheckValid(L"RemoveChild")) return E_HANDLE;
  xmlNodePtr child = FindChild(lIndex);
  if (child == nullptr) {
    Log()->LogError(L"CQVXmlNode::RemoveChild(...) Child not found");
    return Result(E_INVALIDARG);
  }
  // xmlFreeNode does not detach the node, so it has to be unlinked first. The whole subtree is
  // freed; objects made for anything in it must not be used for reading or writing afterwards.
  xmlUnlinkNode(child);
  xmlFreeNode(child);
  // Makes the objects on this document drop their remembered positions; the one FindChild just
  // stored here is the freed child.
  XmlNoteDocumentEdit(m_doc);
  return Result(S_OK);
}

LONG CQVXmlNode::GetAttributeCount() {
  if (!CheckValid(L"GetAttributeCount")) return 0;
  LONG count = 0;
  for (xmlAttrPtr attribute = m_node->properties; attribute != nullptr;
       attribute = attribute->next) {
    ++count;
  }
  Result(S_OK);
  return count;
}

// Wraps by name rather than by pointer: the attribute object looks m_node up again and checks the
// name there, so this can fail although the attribute was found.
HRESULT CQVXmlNode::WrapAttribute(xmlAttrPtr attribute,
                                  IQVXmlAttribute** ppAttribute,
                                  const wchar_t* operation) {
  const std::wstring name = XmlFromUtf8(attribute->name);
  CQVXmlAttribute* wrapped =
      new (std::nothrow) CQVXmlAttribute(m_doc, m_node, name.c_str());
  if (wrapped == nullptr) {
    Log()->LogError(
        L"CQVXmlNode::%s(...) FAILED create new CQVXmlAttribute pAttr=NULL",
        operation);
    return Result(E_FAIL);
  }
  if (!wrapped->isOK()) {
    wrapped->Release();
    Log()->LogError(
        L"CQVXmlNode::%s(...) FAILED pAttr->isOK()=FALSE Invalid return "
        L"Attribute",
        operation);
    return Result(E_FAIL);
  }
  *ppAttribute = wrapped;
  return Result(S_OK);
}

HRESULT CQVXmlNode::GetAttributeAt(LONG lIndex,
                                   IQVXmlAttribute** ppAttribute) {
  if (!CheckValid(L"GetAttributeAt")) return E_HANDLE;
  if (ppAttribute == nullptr) return Result(E_POINTER);
  *ppAttribute = nullptr;
  xmlAttrPtr attribute = FindAttribute(lIndex);
  if (attribute == nullptr) return Result(E_FAIL);
  return WrapAttribute(attribute, ppAttribute, L"GetAttributeAt");
}

HRESULT CQVXmlNode::GetFirstAttribute(IQVXmlAttribute** ppAttribute) {
  if (!CheckValid(L"GetFirstAttribute")) return E_HANDLE;
  m_attributeCursor = 1;
  return GetAttributeAt(0, ppAttribute);
}

HRESULT CQVXmlNode::GetNextAttribute(IQVXmlAttribute** ppAttribute) {
  if (!CheckValid(L"GetNextAttribute")) return E_HANDLE;
  const HRESULT hr = GetAttributeAt(m_attributeCursor, ppAttribute);
  ++m_attributeCursor;
  return hr;
}

HRESULT CQVXmlNode::GetAttribute(LPCWSTR pstrName,
                                 IQVXmlAttribute** ppAttribute) {
  // An invalid object gives E_FAIL without a log line here, not E_HANDLE as in GetAttributeAt.
  if (!m_isOK) return Result(E_FAIL);
  if (ppAttribute == nullptr) return Result(E_POINTER);
  *ppAttribute = nullptr;
  if (pstrName == nullptr) return Result(E_POINTER);
  const LONG count = GetAttributeCount();
  for (LONG i = 0; i < count; ++i) {
    IQVXmlAttribute* attribute = nullptr;
    if (FAILED(GetAttributeAt(i, &attribute))) continue;
    // The cast holds because WrapAttribute creates nothing but CQVXmlAttribute objects.
    const bool same =
        static_cast<CQVXmlAttribute*>(attribute)->m_name.Compare(pstrName) == 0;
    if (same) {
      *ppAttribute = attribute;
      return Result(S_OK);
    }
    // Each object that does not match is released at once; the one that does passes to the caller.
    attribute->Release();
  }
  // Replaces the S_OK that GetAttributeAt may have left behind for the last attribute looked at.
  return Result(E_FAIL);
}

HRESULT CQVXmlNode::AddAttribute(LPCWSTR pstrName,
                                 IQVXmlAttribute** ppAttribute) {
  if (!CheckValid(L"AddAttribute")) return E_HANDLE;
  if (ppAttribute == nullptr || pstrName == nullptr) return Result(E_POINTER);
  *ppAttribute = nullptr;
  const std::string name = XmlToUtf8(pstrName);
  if (!IsXmlName(name)) {
    Log()->LogError(L"CQVXmlNode::AddAttribute(...) Invalid attribute name %s",
                    pstrName);
    return Result(E_FAIL);
  }
  // The new attribute starts with a single blank as its value and goes last, so earlier positions
  // hold. Where the name already exists, its value is replaced by the blank.
  xmlAttrPtr attribute =
      xmlSetProp(m_node, XmlChars(name), reinterpret_cast<const xmlChar*>(" "));
  if (attribute == nullptr) {
    Log()->LogError(L"CQVXmlNode::AddAttribute(...) xmlSetProp FAILED ");
    return Result(E_FAIL);
  }
  CQVXmlAttribute* wrapped =
      new (std::nothrow) CQVXmlAttribute(m_doc, m_node, pstrName);
  if (wrapped == nullptr) {
    Log()->LogError(
        L"CQVXmlNode::AddAttribute(...) FAILED create new CQVXmlAttribute "
        L"pAttr=NULL");
    return Result(E_FAIL);
  }
  if (!wrapped->isOK()) {
    wrapped->Release();
    Log()->LogError(
        L"CQVXmlNode::AddAttribute(...) FAILED pAttr->isOK()=FALSE Invalid "
        L"return Attribute");
    return Result(E_FAIL);
  }
  *ppAttribute = wrapped;
  return Result(S_OK);
}

HRESULT CQVXmlNode::RemoveAttribute(LPCWSTR pstrName) {
  if (!CheckValid(L"RemoveAttribute")) return E_HANDLE;
  if (pstrName == nullptr) return Result(E_POINTER);
  // The temporary UTF-8 string lives until the call returns, so its pointer is good for it. A name
  // the element does not have makes xmlUnsetProp report failure.
  if (xmlUnsetProp(m_node, XmlChars(XmlToUtf8(pstrName))) != 0) {
    Log()->LogError(L"CQVXmlNode::RemoveAttribute(...) xmlUnsetProp FAILED");
    return Result(E_FAIL);
  }
  XmlNoteDocumentEdit(m_doc);
  return Result(S_OK);
}

// Reads only the first text or CDATA child: when a child element splits the text in two, the
// second part is not returned.
BSTR CQVXmlNode::GetText() {
  if (!CheckValid(L"GetText")) return nullptr;
  xmlNodePtr child = m_node->children;
  while (child != nullptr && !IsTextual(child)) child = child->next;
  std::wstring text;
  // Without such a child the result is an empty string with S_OK, not null.
  if (child != nullptr) {
    xmlChar* content = xmlNodeGetContent(child);
    if (content == nullptr) {
      Result(E_FAIL);
      return nullptr;
    }
    text = CleanText(XmlFromUtf8(content));
    xmlFree(content);
  }
  BSTR result = nullptr;
  if (FAILED(XmlMakeBstr(text, &result))) {
    Log()->LogError(L"CQVXmlNode::GetText(...) SysAllocString FAILED");
    Result(E_OUTOFMEMORY);
    return nullptr;
  }
  Result(S_OK);
  return result;
}

HRESULT CQVXmlNode::SetText(LPCWSTR pstrText) {
  if (!CheckValid(L"SetText")) return E_HANDLE;
  if (pstrText == nullptr) return Result(E_INVALIDARG);
  const std::string text = XmlToUtf8(pstrText);
  // An element without children gets a new text node; one that has children needs a text or CDATA
  // child among them, and only the first is changed.
  if (m_node->children == nullptr) {
    xmlNodePtr node = xmlNewText(XmlChars(text));
    if (node == nullptr || xmlAddChild(m_node, node) == nullptr) {
      if (node != nullptr) xmlFreeNode(node);
      return Result(E_FAIL);
    }
    return Result(S_OK);
  }
  xmlNodePtr child = m_node->children;
  while (child != nullptr && !IsTextual(child)) child = child->next;
  if (child == nullptr) {
    Log()->LogError(L"CQVXmlNode::SetText(...) XML_TEXT_NODE Not found");
    return Result(E_FAIL);
  }
  // For text and CDATA nodes the library stores the content as given, so "&" needs no escaping
  // from the caller.
  xmlNodeSetContent(child, XmlChars(text));
  return Result(S_OK);
}

// Frees the object only; the element stays in the document.
void CQVXmlNode::Release() { delete this; }

HRESULT CQVXmlNode::GetLastResult() { return m_lastResult; }

}  // namespace qvlib
