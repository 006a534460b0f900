// The node objects of the DOM: what every one of them answers as
// IXMLDOMNode, over one libxml2 node of a shared tree.
//
// A node object is made for each answer (two answers about one node are
// two objects); each holds one reference on its tree (see dom_tree.h).
// Objects are free-threaded in their reference count only.
#ifndef ZARAZOD_PORT_WINAPI_MSXML_DOM_NODE_H_
#define ZARAZOD_PORT_WINAPI_MSXML_DOM_NODE_H_

#include <msxml2.h>
#include <winapi/type_description.h>

#include <libxml/tree.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "dom_tree.h"

namespace winapi {
namespace msxml {

// Which tree and node an object of ours stands for.
class NodeHandle {
 public:
  NodeHandle(std::shared_ptr<DomTree> tree, xmlNodePtr node)
      : tree_(std::move(tree)), node_(node) {}

  const std::shared_ptr<DomTree>& tree() const { return tree_; }
  xmlNodePtr node() const { return node_; }

 protected:
  ~NodeHandle() = default;

  std::shared_ptr<DomTree> tree_;
  xmlNodePtr node_;
};

// Asked of QueryInterface, our node objects answer their NodeHandle
// without adding a reference; nobody else knows this identifier.
DEFINE_GUID(IID_DomNodeHandle, 0x9E3D2C71, 0x56B0, 0x4A8F, 0xA1, 0x4C, 0x3B,
            0x77, 0xE2, 0x90, 0x0D, 0x6E);

// The handle behind one of our node objects; null for any other object.
// Valid while the caller's own reference to `object` lasts.
NodeHandle* HandleOf(IUnknown* object);

// A new object for `node` of `tree`, of the class its kind asks for, in
// *out (with one reference) as `riid`: S_OK; S_FALSE and null for a null
// node; E_NOINTERFACE when the node's object lacks riid. The document node
// of a tree that a document object shows is answered by that object.
HRESULT WrapNode(const std::shared_ptr<DomTree>& tree, xmlNodePtr node,
                 REFIID riid, void** out);
inline HRESULT WrapNode(const std::shared_ptr<DomTree>& tree, xmlNodePtr node,
                        IXMLDOMNode** out) {
  return WrapNode(tree, node, IID_IXMLDOMNode, reinterpret_cast<void**>(out));
}

// Whether libxml2 would write `name` as an element or attribute name that
// it can read back.
bool IsXmlName(const std::string& name);

// No members are described for scripting: callers use the vtables.
extern const TypeDescription kNoDispatchMembers;

// IXMLDOMNode over a handle; the members are those of the interface.
namespace node_ops {
HRESULT NodeName(const NodeHandle& h, BSTR* name);
HRESULT NodeValue(const NodeHandle& h, VARIANT* value);
HRESULT PutNodeValue(const NodeHandle& h, const VARIANT& value);
HRESULT NodeType(const NodeHandle& h, DOMNodeType* type);
HRESULT ParentNode(const NodeHandle& h, IXMLDOMNode** parent);
HRESULT ChildNodes(const NodeHandle& h, IXMLDOMNodeList** list);
HRESULT FirstChild(const NodeHandle& h, IXMLDOMNode** child);
HRESULT LastChild(const NodeHandle& h, IXMLDOMNode** child);
HRESULT PreviousSibling(const NodeHandle& h, IXMLDOMNode** sibling);
HRESULT NextSibling(const NodeHandle& h, IXMLDOMNode** sibling);
HRESULT Attributes(const NodeHandle& h, IXMLDOMNamedNodeMap** map);
HRESULT InsertBefore(const NodeHandle& h, IXMLDOMNode* newChild,
                     const VARIANT& refChild, IXMLDOMNode** outNewChild);
HRESULT ReplaceChild(const NodeHandle& h, IXMLDOMNode* newChild,
                     IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild);
HRESULT RemoveChild(const NodeHandle& h, IXMLDOMNode* child,
                    IXMLDOMNode** oldChild);
HRESULT HasChildNodes(const NodeHandle& h, VARIANT_BOOL* has);
HRESULT OwnerDocument(const NodeHandle& h, IXMLDOMDocument** document);
HRESULT CloneNode(const NodeHandle& h, VARIANT_BOOL deep, IXMLDOMNode** clone);
HRESULT NodeTypeString(const NodeHandle& h, BSTR* text);
HRESULT Text(const NodeHandle& h, BSTR* text);
HRESULT PutText(const NodeHandle& h, BSTR text);
HRESULT Xml(const NodeHandle& h, BSTR* text);
HRESULT SelectNodes(const NodeHandle& h, BSTR query, IXMLDOMNodeList** list);
HRESULT SelectSingleNode(const NodeHandle& h, BSTR query, IXMLDOMNode** node);
HRESULT NamespaceUri(const NodeHandle& h, BSTR* uri);
HRESULT Prefix(const NodeHandle& h, BSTR* prefix);
HRESULT BaseName(const NodeHandle& h, BSTR* name);
}  // namespace node_ops

// Our objects for the kinds of node that have an interface of their own
// derive from this with that interface; `Answers` names the interfaces
// beyond IUnknown, IDispatch and IXMLDOMNode.
template <class Interface>
class NodeImpl : public DispatchImpl<Interface>, public NodeHandle {
 public:
  NodeImpl(std::shared_ptr<DomTree> tree, xmlNodePtr node)
      : DispatchImpl<Interface>(kNoDispatchMembers),
        NodeHandle(std::move(tree), node) {}
  NodeImpl(const NodeImpl&) = delete;
  NodeImpl& operator=(const NodeImpl&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_DomNodeHandle)) {
      *ppv = static_cast<NodeHandle*>(this);
      return S_OK;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, IID_IXMLDOMNode) || Answers(riid)) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  STDMETHODIMP get_nodeName(BSTR* name) override {
    return node_ops::NodeName(*this, name);
  }
  STDMETHODIMP get_nodeValue(VARIANT* value) override {
    return node_ops::NodeValue(*this, value);
  }
  STDMETHODIMP put_nodeValue(VARIANT value) override {
    return node_ops::PutNodeValue(*this, value);
  }
  STDMETHODIMP get_nodeType(DOMNodeType* type) override {
    return node_ops::NodeType(*this, type);
  }
  STDMETHODIMP get_parentNode(IXMLDOMNode** parent) override {
    return node_ops::ParentNode(*this, parent);
  }
  STDMETHODIMP get_childNodes(IXMLDOMNodeList** list) override {
    return node_ops::ChildNodes(*this, list);
  }
  STDMETHODIMP get_firstChild(IXMLDOMNode** child) override {
    return node_ops::FirstChild(*this, child);
  }
  STDMETHODIMP get_lastChild(IXMLDOMNode** child) override {
    return node_ops::LastChild(*this, child);
  }
  STDMETHODIMP get_previousSibling(IXMLDOMNode** sibling) override {
    return node_ops::PreviousSibling(*this, sibling);
  }
  STDMETHODIMP get_nextSibling(IXMLDOMNode** sibling) override {
    return node_ops::NextSibling(*this, sibling);
  }
  STDMETHODIMP get_attributes(IXMLDOMNamedNodeMap** map) override {
    return node_ops::Attributes(*this, map);
  }
  STDMETHODIMP insertBefore(IXMLDOMNode* newChild, VARIANT refChild,
                            IXMLDOMNode** outNewChild) override {
    return node_ops::InsertBefore(*this, newChild, refChild, outNewChild);
  }
  STDMETHODIMP replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild,
                            IXMLDOMNode** outOldChild) override {
    return node_ops::ReplaceChild(*this, newChild, oldChild, outOldChild);
  }
  STDMETHODIMP removeChild(IXMLDOMNode* child,
                           IXMLDOMNode** oldChild) override {
    return node_ops::RemoveChild(*this, child, oldChild);
  }
  STDMETHODIMP appendChild(IXMLDOMNode* newChild,
                           IXMLDOMNode** outNewChild) override {
    VARIANT none;
    VariantInit(&none);
    return node_ops::InsertBefore(*this, newChild, none, outNewChild);
  }
  STDMETHODIMP hasChildNodes(VARIANT_BOOL* has) override {
    return node_ops::HasChildNodes(*this, has);
  }
  STDMETHODIMP get_ownerDocument(IXMLDOMDocument** document) override {
    return node_ops::OwnerDocument(*this, document);
  }
  STDMETHODIMP cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) override {
    return node_ops::CloneNode(*this, deep, clone);
  }
  STDMETHODIMP get_nodeTypeString(BSTR* text) override {
    return node_ops::NodeTypeString(*this, text);
  }
  STDMETHODIMP get_text(BSTR* text) override {
    return node_ops::Text(*this, text);
  }
  STDMETHODIMP put_text(BSTR text) override {
    return node_ops::PutText(*this, text);
  }
  STDMETHODIMP get_specified(VARIANT_BOOL* specified) override {
    if (specified == nullptr) return E_POINTER;
    *specified = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP get_definition(IXMLDOMNode** definition) override {
    if (definition == nullptr) return E_POINTER;
    *definition = nullptr;
    return S_FALSE;
  }
  // Without schemas a typed value is the plain value.
  STDMETHODIMP get_nodeTypedValue(VARIANT* value) override {
    return node_ops::NodeValue(*this, value);
  }
  STDMETHODIMP put_nodeTypedValue(VARIANT value) override {
    return node_ops::PutNodeValue(*this, value);
  }
  STDMETHODIMP get_dataType(VARIANT* type) override {
    if (type == nullptr) return E_POINTER;
    VariantInit(type);
    type->vt = VT_NULL;
    return S_FALSE;
  }
  STDMETHODIMP put_dataType(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_xml(BSTR* text) override {
    return node_ops::Xml(*this, text);
  }
  STDMETHODIMP transformNode(IXMLDOMNode*, BSTR* text) override {
    if (text != nullptr) *text = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP selectNodes(BSTR query, IXMLDOMNodeList** list) override {
    return node_ops::SelectNodes(*this, query, list);
  }
  STDMETHODIMP selectSingleNode(BSTR query, IXMLDOMNode** node) override {
    return node_ops::SelectSingleNode(*this, query, node);
  }
  STDMETHODIMP get_parsed(VARIANT_BOOL* parsed) override {
    if (parsed == nullptr) return E_POINTER;
    *parsed = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP get_namespaceURI(BSTR* uri) override {
    return node_ops::NamespaceUri(*this, uri);
  }
  STDMETHODIMP get_prefix(BSTR* prefix) override {
    return node_ops::Prefix(*this, prefix);
  }
  STDMETHODIMP get_baseName(BSTR* name) override {
    return node_ops::BaseName(*this, name);
  }
  STDMETHODIMP transformNodeToObject(IXMLDOMNode*, VARIANT) override {
    return E_NOTIMPL;
  }

  HRESULT InvokeMember(const DispatchMember&, WORD, VARIANT*, UINT,
                       VARIANT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 protected:
  virtual ~NodeImpl() = default;
  virtual bool Answers(REFIID /*riid*/) const { return false; }

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace msxml
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_MSXML_DOM_NODE_H_
