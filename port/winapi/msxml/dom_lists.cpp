/*
 * Wraps child lists, query results and attribute lists of a libxml2 tree as COM collections that
 * share one base for cursor walking and indexed access. Each object holds a shared reference on
 * its tree beside raw node pointers, and wraps a node only when it is asked for. Child lists and
 * attribute maps read the libxml2 links on each call, so edits show at once, while a snapshot list
 * keeps the pointers it was built with. The Make functions create these objects, and
 * PutAttributeNode does the checked linking behind the map's setNamedItem.
 */
#include "dom_lists.h"

#include <winapi/com_object.h>
#include <winapi/type_description.h>

#include <new>
#include <string>
#include <utility>

#include "dom_node.h"
#include "dom_text.h"

namespace winapi {
namespace msxml {
namespace {

// A collection answering `Interface` (whose IID is `kIid`) besides IUnknown
// and IDispatch.
template <class Interface, const IID& kIid>
class Collection
    : public ComObjectOn<DispatchImpl<Interface>, Interface, IID_IDispatch, kIid> {
 public:
  explicit Collection(std::shared_ptr<DomTree> tree)
      : ComObjectOn<DispatchImpl<Interface>, Interface, IID_IDispatch, kIid>(
            kNoDispatchMembers),
        tree_(std::move(tree)) {}

  // The type description given to the base lists no members, so there is nothing to dispatch to.
  HRESULT InvokeMember(const DispatchMember&, WORD, VARIANT*, UINT,
                       VARIANT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

  // The cursor both kinds of list walk with nextNode; it moves only past
  // an item that was there.
  STDMETHODIMP nextNode(IXMLDOMNode** item) override {
    // At the end get_item answers S_FALSE with a null item, so the cursor stays put. With two
    // items it goes 0, 1, 2 and remains 2, and a later call on a live list finds a node appended
    // meanwhile.
    const HRESULT hr = this->get_item(cursor_, item);
    if (hr == S_OK) ++cursor_;
    return hr;
  }
  STDMETHODIMP reset() override {
    cursor_ = 0;
    return S_OK;
  }
  STDMETHODIMP get__newEnum(IUnknown** out) override {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }

 protected:
  // Protected, since the objects are reference counted and must not be deleted from outside.
  ~Collection() override = default;

  // Item `index` of a list whose items `at(i)` gives (null past the end).
  template <class At>
  HRESULT Item(LONG index, IXMLDOMNode** out, At at) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // A negative index counts as past the end and gives S_FALSE with null. It must not reach `at`:
    // NthAttribute would skip its loop and answer the first attribute for -1.
    xmlNodePtr node = index >= 0 ? at(index) : nullptr;
    return WrapNode(tree_, node, out);
  }

  std::shared_ptr<DomTree> tree_;
  LONG cursor_ = 0;
};

xmlNodePtr NthAttribute(xmlNodePtr element, LONG index) {
  // Only an element node has `properties`, so callers must pass one. The cast below works because
  // xmlAttr and xmlNode begin with the same fields; with two attributes, index 2 steps past both
  // and gives null.
  xmlAttrPtr at = element->properties;
  for (LONG i = 0; at != nullptr && i < index; ++i) at = at->next;
  return reinterpret_cast<xmlNodePtr>(at);
}

class ChildList final : public Collection<IXMLDOMNodeList, IID_IXMLDOMNodeList> {
 public:
  ChildList(std::shared_ptr<DomTree> tree, xmlNodePtr parent)
      : Collection(std::move(tree)), parent_(parent) {}

  STDMETHODIMP get_item(LONG index, IXMLDOMNode** item) override {
    return Item(index, item,
                [this](LONG i) { return tree_->ChildAt(parent_, i); });
  }
  STDMETHODIMP get_length(LONG* length) override {
    if (length == nullptr) return E_POINTER;
    LONG count = 0;
    // Counted by walking the sibling chain, so each call costs time in proportion to the number of
    // children. Attributes are not on this chain.
    for (xmlNodePtr n = parent_->children; n != nullptr; n = n->next) ++count;
    *length = count;
    return S_OK;
  }

 private:
  const xmlNodePtr parent_;
};

// Edits to the tree change neither the length nor the order here, and a node detached since the
// query is still listed.
class SnapshotList final : public Collection<IXMLDOMNodeList, IID_IXMLDOMNodeList> {
 public:
  SnapshotList(std::shared_ptr<DomTree> tree, std::vector<xmlNodePtr> nodes)
      : Collection(std::move(tree)),
        nodes_(std::move(nodes)) {}

  STDMETHODIMP get_item(LONG index, IXMLDOMNode** item) override {
    return Item(index, item, [this](LONG i) {
      // Item has already turned negative indexes away, so the cast keeps the value.
      return static_cast<size_t>(i) < nodes_.size() ? nodes_[i] : nullptr;
    });
  }
  STDMETHODIMP get_length(LONG* length) override {
    if (length == nullptr) return E_POINTER;
    *length = static_cast<LONG>(nodes_.size());
    return S_OK;
  }

 private:
  const std::vector<xmlNodePtr> nodes_;
};

class AttributeMap final
    : public Collection<IXMLDOMNamedNodeMap, IID_IXMLDOMNamedNodeMap> {
 public:
  AttributeMap(std::shared_ptr<DomTree> tree, xmlNodePtr element)
      : Collection(std::move(tree)),
        element_(element) {}

  STDMETHODIMP getNamedItem(BSTR name, IXMLDOMNode** item) override {
    if (item == nullptr) return E_POINTER;
    *item = nullptr;
    if (name == nullptr) return E_INVALIDARG;
    // No match gives a null node, which WrapNode answers as S_FALSE with a null item.
    return WrapNode(
        tree_,
        reinterpret_cast<xmlNodePtr>(FindAttribute(element_, BstrToUtf8(name))),
        item);
  }
  STDMETHODIMP setNamedItem(IXMLDOMNode* newItem, IXMLDOMNode** item) override {
    if (item != nullptr) *item = nullptr;
    xmlAttrPtr replaced = nullptr;
    const HRESULT hr =
        PutAttributeNode(tree_.get(), element_, newItem, &replaced);
    // The answer is the attribute just put, with a reference of its own for the caller. The one it
    // replaced is detached but not reported.
    if (FAILED(hr) || item == nullptr) return hr;
    *item = newItem;
    newItem->AddRef();
    return S_OK;
  }
  STDMETHODIMP removeNamedItem(BSTR name, IXMLDOMNode** item) override {
    if (item != nullptr) *item = nullptr;
    if (name == nullptr) return E_INVALIDARG;
    xmlNodePtr found =
        reinterpret_cast<xmlNodePtr>(FindAttribute(element_, BstrToUtf8(name)));
    if (found == nullptr) return S_FALSE;
    // Detaching unlinks the attribute but leaves it usable, so it can still be wrapped for the
    // caller afterwards.
    tree_->Detach(found);
    return item != nullptr ? WrapNode(tree_, found, item) : S_OK;
  }
  STDMETHODIMP get_item(LONG index, IXMLDOMNode** item) override {
    return Item(index, item,
                [this](LONG i) { return NthAttribute(element_, i); });
  }
  STDMETHODIMP get_length(LONG* length) override {
    if (length == nullptr) return E_POINTER;
    LONG count = 0;
    for (xmlAttrPtr a = element_->properties; a != nullptr; a = a->next) {
      ++count;
    }
    *length = count;
    return S_OK;
  }
  STDMETHODIMP getQualifiedItem(BSTR baseName, BSTR namespaceURI,
                                IXMLDOMNode** item) override {
    if (item == nullptr) return E_POINTER;
    *item = nullptr;
    if (baseName == nullptr) return E_INVALIDARG;
    return WrapNode(tree_, Qualified(baseName, namespaceURI), item);
  }
  STDMETHODIMP removeQualifiedItem(BSTR baseName, BSTR namespaceURI,
                                   IXMLDOMNode** item) override {
    if (item != nullptr) *item = nullptr;
    if (baseName == nullptr) return E_INVALIDARG;
    xmlNodePtr found = Qualified(baseName, namespaceURI);
    if (found == nullptr) return S_FALSE;
    tree_->Detach(found);
    return item != nullptr ? WrapNode(tree_, found, item) : S_OK;
  }

 private:
  // By local name and namespace; an empty or null namespace means none.
  xmlNodePtr Qualified(BSTR baseName, BSTR namespaceURI) const {
    const std::string name = BstrToUtf8(baseName);
    const std::string uri = BstrToUtf8(namespaceURI);
    // libxml2 keeps the local name and the namespace apart. For p:lang bound to "urn:x", "lang"
    // with "urn:x" matches, while "lang" with an empty namespace does not.
    for (xmlAttrPtr a = element_->properties; a != nullptr; a = a->next) {
      const std::string href = a->ns != nullptr && a->ns->href != nullptr
                                   ? reinterpret_cast<const char*>(a->ns->href)
                                   : "";
      if (name == reinterpret_cast<const char*>(a->name) && uri == href) {
        return reinterpret_cast<xmlNodePtr>(a);
      }
    }
    return nullptr;
  }

  const xmlNodePtr element_;
};

template <class Object, class Interface>
HRESULT HandOut(Object* object, Interface** out) {
  // The nothrow new of the callers gives null when memory runs out. No reference is added here, so
  // the caller takes over the count the object starts with.
  if (object == nullptr) return E_OUTOFMEMORY;
  *out = object;
  return S_OK;
}

void CollectElements(xmlNodePtr parent, const std::string& name,
                     std::vector<xmlNodePtr>* found) {
  for (xmlNodePtr c = parent->children; c != nullptr; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    // An element is pushed before its descendants are visited, which yields document order. The
    // parent the search starts from is never included.
    if (name == "*" || QualifiedName(c) == name) found->push_back(c);
    CollectElements(c, name, found);
  }
}

}  // namespace

std::vector<xmlNodePtr> ElementsByTagName(xmlNodePtr parent,
                                          const std::string& name) {
  std::vector<xmlNodePtr> found;
  CollectElements(parent, name, &found);
  return found;
}

HRESULT MakeChildList(const std::shared_ptr<DomTree>& tree, xmlNodePtr parent,
                      IXMLDOMNodeList** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return HandOut(new (std::nothrow) ChildList(tree, parent), out);
}

HRESULT MakeSnapshotList(const std::shared_ptr<DomTree>& tree,
                         std::vector<xmlNodePtr> nodes, IXMLDOMNodeList** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return HandOut(new (std::nothrow) SnapshotList(tree, std::move(nodes)), out);
}

HRESULT MakeAttributeMap(const std::shared_ptr<DomTree>& tree,
                         xmlNodePtr element, IXMLDOMNamedNodeMap** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return HandOut(new (std::nothrow) AttributeMap(tree, element), out);
}

HRESULT PutAttributeNode(DomTree* tree, xmlNodePtr element, IUnknown* attribute,
                         xmlAttrPtr* replaced) {
  *replaced = nullptr;
  NodeHandle* handle = HandleOf(attribute);
  // Nodes can only be linked within their own tree, so the trees are compared by identity.
  if (handle == nullptr || handle->tree().get() != tree ||
      handle->node()->type != XML_ATTRIBUTE_NODE) {
    return E_INVALIDARG;
  }
  xmlNodePtr node = handle->node();
  // Putting an attribute where it already is succeeds without a change. This test must precede the
  // next one, which would refuse it as being in use.
  if (node->parent == element) return S_OK;
  if (node->parent != nullptr) return E_FAIL;
  // The old attribute is looked up and detached before the new one is linked. The other way round,
  // the element would briefly hold two of one name and the lookup could find the new one.
  xmlAttrPtr old = FindAttribute(element, QualifiedName(node));
  if (old != nullptr) tree->Detach(reinterpret_cast<xmlNodePtr>(old));
  tree->LinkAttribute(element, reinterpret_cast<xmlAttrPtr>(node));
  *replaced = old;
  return S_OK;
}

}  // namespace msxml
}  // namespace winapi
