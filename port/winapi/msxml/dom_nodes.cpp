// The node objects with interfaces of their own (elements, attributes,
// processing instructions) and the choice of object for a node.
#include <libxml/tree.h>

#include <new>
#include <string>
#include <vector>

#include "dom_lists.h"
#include "dom_node.h"
#include "dom_text.h"

namespace winapi {
namespace msxml {
namespace {

// Attributes are looked up on node_ by qualified name, and changes go through tree_, so that its
// edit count and its store of detached nodes stay in step with the libxml2 structures. Text is
// UTF-8 inside and BSTR or VARIANT at the interface.
class Element final : public NodeImpl<IXMLDOMElement> {
 public:
  using NodeImpl::NodeImpl;

  STDMETHODIMP get_tagName(BSTR* name) override {
    return node_ops::NodeName(*this, name);
  }
  // A missing attribute is not an error: the caller gets VT_NULL with S_FALSE. An attribute that
  // is present but empty gives an empty VT_BSTR with S_OK, so the two can be told apart.
  STDMETHODIMP getAttribute(BSTR name, VARIANT* value) override {
    if (value == nullptr) return E_POINTER;
    VariantInit(value);
    if (name == nullptr) return E_INVALIDARG;
    xmlAttrPtr found = FindAttribute(node_, BstrToUtf8(name));
    if (found == nullptr) {
      value->vt = VT_NULL;
      return S_FALSE;
    }
    // libxml2 returns the content as a fresh allocation with entity references expanded. It is
    // copied into the BSTR and then released with xmlFree, whether or not the copy succeeded.
    xmlChar* content = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(found));
    const HRESULT hr = MakeBstrVariant(content, value);
    if (content != nullptr) xmlFree(content);
    return hr;
  }
  // Name and value are both checked before the tree is touched, so a bad argument leaves the
  // element as it was. An existing attribute keeps its node and only has its children replaced, so
  // objects already showing it see the new text.
  STDMETHODIMP setAttribute(BSTR name, VARIANT value) override {
    if (name == nullptr) return E_INVALIDARG;
    const std::string utf8 = BstrToUtf8(name);
    if (!IsXmlName(utf8)) return E_FAIL;
    std::string text;
    if (!VariantText(value, &text)) return E_INVALIDARG;
    xmlAttrPtr attribute = FindAttribute(node_, utf8);
    if (attribute == nullptr) {
      // No value through libxml2 here: it would read entity references
      // out of the text.
      attribute = xmlNewDocProp(tree_->doc(), Chars(utf8), nullptr);
      if (attribute == nullptr) return E_OUTOFMEMORY;
      tree_->LinkAttribute(node_, attribute);
    }
    return ReplaceChildrenByText(tree_.get(),
                                 reinterpret_cast<xmlNodePtr>(attribute), text)
               ? S_OK
               : E_OUTOFMEMORY;
  }
  STDMETHODIMP removeAttribute(BSTR name) override {
    if (name == nullptr) return E_INVALIDARG;
    xmlAttrPtr found = FindAttribute(node_, BstrToUtf8(name));
    if (found == nullptr) return S_FALSE;
    // Detach keeps the node until the tree goes, so an attribute object that a caller still holds
    // does not end up pointing at freed memory.
    tree_->Detach(reinterpret_cast<xmlNodePtr>(found));
    return S_OK;
  }
  STDMETHODIMP getAttributeNode(BSTR name, IXMLDOMAttribute** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (name == nullptr) return E_INVALIDARG;
    // A null node makes WrapNode return S_FALSE with *out null, which is the answer for a missing
    // attribute.
    return WrapNode(
        tree_,
        reinterpret_cast<xmlNodePtr>(FindAttribute(node_, BstrToUtf8(name))),
        IID_IXMLDOMAttribute, reinterpret_cast<void**>(out));
  }
  STDMETHODIMP setAttributeNode(IXMLDOMAttribute* attribute,
                                IXMLDOMAttribute** replaced) override {
    if (replaced != nullptr) *replaced = nullptr;
    xmlAttrPtr old = nullptr;
    const HRESULT hr = PutAttributeNode(tree_.get(), node_, attribute, &old);
    // When nothing was displaced, or the caller did not ask for it, the result of the put is the
    // whole answer and *replaced stays null.
    if (FAILED(hr) || replaced == nullptr || old == nullptr) return hr;
    return WrapNode(tree_, reinterpret_cast<xmlNodePtr>(old),
                    IID_IXMLDOMAttribute, reinterpret_cast<void**>(replaced));
  }
  STDMETHODIMP removeAttributeNode(IXMLDOMAttribute* attribute,
                                   IXMLDOMAttribute** removed) override {
    if (removed != nullptr) *removed = nullptr;
    NodeHandle* handle = HandleOf(attribute);
    // The null test must come first, as the others read through the handle. The parent test
    // refuses an attribute of another element and one already removed, whose parent is null.
    if (handle == nullptr || handle->tree() != tree_ ||
        handle->node()->type != XML_ATTRIBUTE_NODE ||
        handle->node()->parent != node_) {
      return E_INVALIDARG;
    }
    tree_->Detach(handle->node());
    if (removed == nullptr) return S_OK;
    *removed = attribute;
    // The caller gets back the very object it passed in, not a new wrapper, so the out parameter
    // needs a reference of its own.
    attribute->AddRef();
    return S_OK;
  }
  STDMETHODIMP getElementsByTagName(BSTR name,
                                    IXMLDOMNodeList** list) override {
    if (list == nullptr) return E_POINTER;
    *list = nullptr;
    if (name == nullptr) return E_INVALIDARG;
    return MakeSnapshotList(tree_, ElementsByTagName(node_, BstrToUtf8(name)),
                            list);
  }
  STDMETHODIMP normalize() override { return E_NOTIMPL; }

 private:
  ~Element() override = default;
  bool Answers(REFIID riid) const override {
    return IsEqualIID(riid, IID_IXMLDOMElement);
  }
};

class Attribute final : public NodeImpl<IXMLDOMAttribute> {
 public:
  using NodeImpl::NodeImpl;

  STDMETHODIMP get_name(BSTR* name) override {
    return node_ops::NodeName(*this, name);
  }
  STDMETHODIMP get_value(VARIANT* value) override {
    return node_ops::NodeValue(*this, value);
  }
  // The write is left to node_ops, as the read is, so conversion of the variant is decided there
  // and not in this class.
  STDMETHODIMP put_value(VARIANT value) override {
    return node_ops::PutNodeValue(*this, value);
  }

 private:
  ~Attribute() override = default;
  bool Answers(REFIID riid) const override {
    return IsEqualIID(riid, IID_IXMLDOMAttribute);
  }
};

class ProcessingInstruction final
    : public NodeImpl<IXMLDOMProcessingInstruction> {
 public:
  using NodeImpl::NodeImpl;

  STDMETHODIMP get_target(BSTR* name) override {
    return node_ops::NodeName(*this, name);
  }
  STDMETHODIMP get_data(BSTR* value) override {
    if (value == nullptr) return E_POINTER;
    return MakeBstrFromUtf8(node_->content, value);
  }
  STDMETHODIMP put_data(BSTR value) override {
    // The temporary UTF-8 string lives until the end of this statement, long enough for libxml2 to
    // copy it. For a processing instruction the text is stored literally, so "&amp;" stays five
    // characters.
    xmlNodeSetContent(node_, Chars(BstrToUtf8(value)));
    return S_OK;
  }

 private:
  ~ProcessingInstruction() override = default;
  bool Answers(REFIID riid) const override {
    return IsEqualIID(riid, IID_IXMLDOMProcessingInstruction);
  }
};

// Serves the node kinds without a class here, such as text and comments, and a document node whose
// tree has no owner.
class PlainNode final : public NodeImpl<IXMLDOMNode> {
 public:
  using NodeImpl::NodeImpl;

 private:
  ~PlainNode() override = default;
};

}  // namespace

// Zero from xmlValidateName means valid. The second argument 0 forbids surrounding blanks, and
// colons are allowed: "a:b" passes, while "1a" and " a" do not.
bool IsXmlName(const std::string& name) {
  return !name.empty() && xmlValidateName(Chars(name), 0) == 0;
}

// Makes a new object on each call, except for an owned document, so two wrappers of one node are
// different pointers. Compare the nodes to tell whether they are the same.
HRESULT WrapNode(const std::shared_ptr<DomTree>& tree, xmlNodePtr node,
                 REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (node == nullptr) return S_FALSE;
  // An owned document node is answered by the document object itself, so callers reach that object
  // and not a second wrapper.
  if (node->type == XML_DOCUMENT_NODE && tree->owner() != nullptr) {
    return tree->owner()->QueryInterface(riid, out);
  }
  IXMLDOMNode* object = nullptr;
  switch (node->type) {
    case XML_ELEMENT_NODE:
      object = new (std::nothrow) Element(tree, node);
      break;
    case XML_ATTRIBUTE_NODE:
      object = new (std::nothrow) Attribute(tree, node);
      break;
    case XML_PI_NODE:
      object = new (std::nothrow) ProcessingInstruction(tree, node);
      break;
    default:
      object = new (std::nothrow) PlainNode(tree, node);
      break;
  }
  if (object == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(riid, out);
  // Gives back the reference from creation. After a successful query the caller's reference keeps
  // the object alive; after a failed one this call ends it.
  object->Release();
  return hr;
}

}  // namespace msxml
}  // namespace winapi
