// What every node object answers as IXMLDOMNode.
#include "dom_node.h"

#include <libxml/xpath.h>

#include <string>
#include <vector>

#include "dom_io.h"
#include "dom_lists.h"
#include "dom_text.h"

namespace winapi {
namespace msxml {

// Shared by the node objects and the collections. The extern declaration in the header gives this
// const external linkage.
const TypeDescription kNoDispatchMembers(IID_IXMLDOMNode, L"IXMLDOMNode",
                                         nullptr, 0);

NodeHandle* HandleOf(IUnknown* object) {
  if (object == nullptr) return nullptr;
  void* handle = nullptr;
  // There is no Release to match this query: NodeImpl answers this identifier without AddRef, so
  // releasing would take away the caller's own reference.
  if (FAILED(object->QueryInterface(IID_DomNodeHandle, &handle))) {
    return nullptr;
  }
  return static_cast<NodeHandle*>(handle);
}

namespace {

// The kinds that keep their text in their own `content` field. Elements and attributes keep theirs
// in child nodes, so they must be read and written by other means.
bool HoldsText(xmlNodePtr node) {
  switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      return true;
    default:
      return false;
  }
}

// Never null, so that an empty comment or instruction reads as "". The pointer belongs to the node
// and must not be freed or kept across a change of its content.
const xmlChar* Content(xmlNodePtr node) {
  static const xmlChar kEmpty[] = "";
  return node->content != nullptr ? node->content : kEmpty;
}

// The text of the node and its descendants, as libxml2 gathers it.
std::wstring AllText(xmlNodePtr node) {
  if (HoldsText(node)) return FromUtf8(Content(node));
  // This is a fresh allocation that the caller must free with xmlFree, and it can be null.
  xmlChar* content = xmlNodeGetContent(node);
  std::wstring text = FromUtf8(content);
  if (content != nullptr) xmlFree(content);
  return text;
}

// The shared answer for a node that does not exist: null with S_FALSE, which still passes
// SUCCEEDED.
HRESULT Empty(IXMLDOMNode** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return S_FALSE;
}

HRESULT Name(const std::string& utf8, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  return MakeBstr(FromUtf8(utf8.data(), utf8.size()), out);
}

// Inserts newChild under h's node before `before` (null: last); when
// `replacing` is given it is about to leave, so it does not count against
// the document's one element.
HRESULT Insert(const NodeHandle& h, IXMLDOMNode* newChild, xmlNodePtr before,
               xmlNodePtr replacing, IXMLDOMNode** out) {
  if (out != nullptr) *out = nullptr;
  NodeHandle* child = HandleOf(newChild);
  // A node of another document is refused, since linking it would mix nodes of two trees with
  // separate lifetimes. Every check comes before Link, so a refused call leaves the tree as it
  // was.
  if (child == nullptr || child->tree() != h.tree()) return E_INVALIDARG;
  xmlNodePtr parent = h.node();
  xmlNodePtr node = child->node();
  // Putting a node under itself or one of its descendants would close a cycle, and walks over the
  // tree would no longer end.
  if (!IsContainer(parent) || !IsMovable(node) ||
      IsSelfOrAncestor(node, parent)) {
    return E_FAIL;
  }
  if (parent->type == XML_DOCUMENT_NODE) {
    // A document takes no character data or entity references directly under it.
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE ||
        node->type == XML_ENTITY_REF_NODE) {
      return E_FAIL;
    }
    if (node->type == XML_ELEMENT_NODE) {
      for (xmlNodePtr c = parent->children; c != nullptr; c = c->next) {
        // The node itself is skipped so that the root can be moved among its siblings. `replacing`
        // is skipped because ReplaceChild detaches it only later: when <b> replaces the root <a>,
        // <a> is still in this chain and would otherwise block the insertion.
        if (c->type == XML_ELEMENT_NODE && c != node && c != replacing) {
          return E_FAIL;
        }
      }
    }
  }
  // A node to be inserted before itself is already in place, and linking it would use the moved
  // node as its own anchor.
  if (before != node) h.tree()->Link(parent, node, before);
  if (out == nullptr) return S_OK;
  return newChild->QueryInterface(IID_IXMLDOMNode,
                                  reinterpret_cast<void**>(out));
}

// The nodes the expression finds from h's node, in document order.
HRESULT Evaluate(const NodeHandle& h, BSTR query,
                 std::vector<xmlNodePtr>* nodes) {
  if (query == nullptr) return E_INVALIDARG;
  LibraryInit();
  QuietScope quiet;
  xmlXPathContextPtr context = xmlXPathNewContext(h.tree()->doc());
  if (context == nullptr) return E_OUTOFMEMORY;
  // Relative paths start at this node: "item" finds its children of that name, while "/item" still
  // starts at the document.
  context->node = h.node();
  xmlXPathObjectPtr result =
      xmlXPathEvalExpression(Chars(BstrToUtf8(query)), context);
  HRESULT hr = E_FAIL;
  // A syntax error gives a null result, and an expression such as count(item) gives a number; both
  // end as E_FAIL. A query that finds nothing is still a node set, so it succeeds with no nodes.
  if (result != nullptr && result->type == XPATH_NODESET) {
    hr = S_OK;
    if (result->nodesetval != nullptr) {
      for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
        xmlNodePtr node = result->nodesetval->nodeTab[i];
        // Namespace nodes are no nodes of the tree.
        if (node->type != XML_NAMESPACE_DECL) nodes->push_back(node);
      }
    }
  }
  // Freeing the result frees its array but not the tree nodes in it, so the collected pointers
  // stay good.
  if (result != nullptr) xmlXPathFreeObject(result);
  xmlXPathFreeContext(context);
  return hr;
}

}  // namespace

namespace node_ops {

HRESULT NodeName(const NodeHandle& h, BSTR* name) {
  if (name == nullptr) return E_POINTER;
  *name = nullptr;
  xmlNodePtr node = h.node();
  // Kinds without a name of their own get the fixed names of the DOM; elements, attributes and
  // instructions fall through to their qualified name.
  switch (node->type) {
    case XML_TEXT_NODE:
      return Name("#text", name);
    case XML_CDATA_SECTION_NODE:
      return Name("#cdata-section", name);
    case XML_COMMENT_NODE:
      return Name("#comment", name);
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
      return Name("#document", name);
    case XML_DOCUMENT_FRAG_NODE:
      return Name("#document-fragment", name);
    default:
      return Name(QualifiedName(node), name);
  }
}

HRESULT NodeValue(const NodeHandle& h, VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  // Done before anything can fail, so the caller finds an empty VARIANT after an error.
  VariantInit(value);
  xmlNodePtr node = h.node();
  if (HoldsText(node)) return MakeBstrVariant(Content(node), value);
  // An attribute's value may be spread over several child nodes, so it is gathered into one
  // string. The BSTR then belongs to the caller through the VARIANT.
  if (node->type == XML_ATTRIBUTE_NODE) {
    BSTR text = nullptr;
    const HRESULT hr = MakeBstr(AllText(node), &text);
    if (FAILED(hr)) return hr;
    value->vt = VT_BSTR;
    value->bstrVal = text;
    return S_OK;
  }
  value->vt = VT_NULL;
  return S_FALSE;
}

HRESULT PutNodeValue(const NodeHandle& h, const VARIANT& value) {
  xmlNodePtr node = h.node();
  // Elements, documents and the other kinds have no value to set. Both this and the conversion are
  // checked before the node is touched.
  if (!HoldsText(node) && node->type != XML_ATTRIBUTE_NODE) return E_FAIL;
  std::string text;
  if (!VariantText(value, &text)) return E_INVALIDARG;
  if (node->type == XML_ATTRIBUTE_NODE) {
    return ReplaceChildrenByText(h.tree().get(), node, text) ? S_OK
                                                             : E_OUTOFMEMORY;
  }
  // For these kinds xmlNodeSetContent stores the text as it stands, so "a & b" stays as given. For
  // an attribute it would look for entity references in the text, which is why attributes take the
  // branch above.
  xmlNodeSetContent(node, Chars(text));
  return S_OK;
}

// The result lies between NODE_INVALID (0) and NODE_NOTATION (12), and NodeTypeString uses it as
// an index on that condition. Kinds the DOM does not know, such as element declarations, become
// NODE_INVALID.
HRESULT NodeType(const NodeHandle& h, DOMNodeType* type) {
  if (type == nullptr) return E_POINTER;
  switch (h.node()->type) {
    case XML_ELEMENT_NODE:
      *type = NODE_ELEMENT;
      break;
    case XML_ATTRIBUTE_NODE:
      *type = NODE_ATTRIBUTE;
      break;
    case XML_TEXT_NODE:
      *type = NODE_TEXT;
      break;
    case XML_CDATA_SECTION_NODE:
      *type = NODE_CDATA_SECTION;
      break;
    case XML_ENTITY_REF_NODE:
      *type = NODE_ENTITY_REFERENCE;
      break;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL:
      *type = NODE_ENTITY;
      break;
    case XML_PI_NODE:
      *type = NODE_PROCESSING_INSTRUCTION;
      break;
    case XML_COMMENT_NODE:
      *type = NODE_COMMENT;
      break;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
      *type = NODE_DOCUMENT;
      break;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE:
      *type = NODE_DOCUMENT_TYPE;
      break;
    case XML_DOCUMENT_FRAG_NODE:
      *type = NODE_DOCUMENT_FRAGMENT;
      break;
    case XML_NOTATION_NODE:
      *type = NODE_NOTATION;
      break;
    default:
      *type = NODE_INVALID;
      break;
  }
  return S_OK;
}

HRESULT ParentNode(const NodeHandle& h, IXMLDOMNode** parent) {
  if (parent == nullptr) return E_POINTER;
  // An attribute has an element, not a parent.
  if (h.node()->type == XML_ATTRIBUTE_NODE) return Empty(parent);
  // For the root element this is the document node. A detached node has no parent and gives
  // S_FALSE with null.
  return WrapNode(h.tree(), h.node()->parent, parent);
}

HRESULT ChildNodes(const NodeHandle& h, IXMLDOMNodeList** list) {
  return MakeChildList(h.tree(), h.node(), list);
}

HRESULT FirstChild(const NodeHandle& h, IXMLDOMNode** child) {
  if (child == nullptr) return E_POINTER;
  return WrapNode(h.tree(), h.node()->children, child);
}

HRESULT LastChild(const NodeHandle& h, IXMLDOMNode** child) {
  if (child == nullptr) return E_POINTER;
  return WrapNode(h.tree(), h.node()->last, child);
}

HRESULT PreviousSibling(const NodeHandle& h, IXMLDOMNode** sibling) {
  if (sibling == nullptr) return E_POINTER;
  // libxml2 chains the attributes of an element through prev and next, so without this test they
  // would appear as each other's siblings.
  if (h.node()->type == XML_ATTRIBUTE_NODE) return Empty(sibling);
  return WrapNode(h.tree(), h.node()->prev, sibling);
}

HRESULT NextSibling(const NodeHandle& h, IXMLDOMNode** sibling) {
  if (sibling == nullptr) return E_POINTER;
  if (h.node()->type == XML_ATTRIBUTE_NODE) return Empty(sibling);
  return WrapNode(h.tree(), h.node()->next, sibling);
}

HRESULT Attributes(const NodeHandle& h, IXMLDOMNamedNodeMap** map) {
  if (map == nullptr) return E_POINTER;
  *map = nullptr;
  // Only element nodes have an attribute chain, and the map reads it without checking the kind
  // again.
  if (h.node()->type != XML_ELEMENT_NODE) return S_FALSE;
  return MakeAttributeMap(h.tree(), h.node(), map);
}

HRESULT InsertBefore(const NodeHandle& h, IXMLDOMNode* newChild,
                     const VARIANT& refChild, IXMLDOMNode** outNewChild) {
  if (outNewChild != nullptr) *outNewChild = nullptr;
  xmlNodePtr before = nullptr;
  // IDispatch derives from IUnknown and both pointers share the union's storage, so punkVal reads
  // either. A null pointer means append, as do VT_EMPTY, which appendChild passes, and VT_NULL.
  if (refChild.vt == VT_UNKNOWN || refChild.vt == VT_DISPATCH) {
    if (refChild.punkVal != nullptr) {
      NodeHandle* ref = HandleOf(refChild.punkVal);
      // The reference node must be a child of this node. The parent test alone would let an
      // attribute through, because its parent field names its element although it is not on the
      // child chain.
      if (ref == nullptr || ref->tree() != h.tree() ||
          ref->node()->parent != h.node() ||
          ref->node()->type == XML_ATTRIBUTE_NODE) {
        return E_INVALIDARG;
      }
      before = ref->node();
    }
  } else if (refChild.vt != VT_EMPTY && refChild.vt != VT_NULL) {
    return E_INVALIDARG;
  }
  return Insert(h, newChild, before, nullptr, outNewChild);
}

HRESULT ReplaceChild(const NodeHandle& h, IXMLDOMNode* newChild,
                     IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild) {
  if (outOldChild != nullptr) *outOldChild = nullptr;
  NodeHandle* old = HandleOf(oldChild);
  if (old == nullptr || old->tree() != h.tree() ||
      old->node()->parent != h.node() ||
      old->node()->type == XML_ATTRIBUTE_NODE) {
    return E_INVALIDARG;
  }
  xmlNodePtr oldNode = old->node();
  // The new node goes in before the old one leaves, so it takes its position and a refused
  // insertion loses nothing: x, old, y becomes x, new, old, y and then x, new, y.
  const HRESULT hr = Insert(h, newChild, oldNode, oldNode, nullptr);
  if (FAILED(hr)) return hr;
  NodeHandle* fresh = HandleOf(newChild);
  // Replacing a node by itself must leave it in place. Nodes are compared rather than objects,
  // since two objects can stand for one node. `fresh` is not null here, because Insert has already
  // accepted newChild.
  if (fresh->node() != oldNode) h.tree()->Detach(oldNode);
  if (outOldChild == nullptr) return S_OK;
  return oldChild->QueryInterface(IID_IXMLDOMNode,
                                  reinterpret_cast<void**>(outOldChild));
}

HRESULT RemoveChild(const NodeHandle& h, IXMLDOMNode* child,
                    IXMLDOMNode** oldChild) {
  if (oldChild != nullptr) *oldChild = nullptr;
  NodeHandle* handle = HandleOf(child);
  if (handle == nullptr || handle->tree() != h.tree() ||
      handle->node()->parent != h.node() ||
      handle->node()->type == XML_ATTRIBUTE_NODE) {
    return E_INVALIDARG;
  }
  // The node is unlinked but not freed: `child` and any other object for it still point at it.
  h.tree()->Detach(handle->node());
  if (oldChild == nullptr) return S_OK;
  return child->QueryInterface(IID_IXMLDOMNode,
                               reinterpret_cast<void**>(oldChild));
}

HRESULT HasChildNodes(const NodeHandle& h, VARIANT_BOOL* has) {
  if (has == nullptr) return E_POINTER;
  const bool any = h.node()->children != nullptr;
  *has = any ? VARIANT_TRUE : VARIANT_FALSE;
  // The answer is given twice, so a caller that only tests SUCCEEDED must read *has.
  return any ? S_OK : S_FALSE;
}

HRESULT OwnerDocument(const NodeHandle& h, IXMLDOMDocument** document) {
  if (document == nullptr) return E_POINTER;
  *document = nullptr;
  IXMLDOMDocument2* owner = h.tree()->owner();
  // The document node has no owner, and a tree may have no document object to answer with.
  if (h.node()->type == XML_DOCUMENT_NODE || owner == nullptr) return S_FALSE;
  return owner->QueryInterface(IID_IXMLDOMDocument,
                               reinterpret_cast<void**>(document));
}

HRESULT CloneNode(const NodeHandle& h, VARIANT_BOOL deep, IXMLDOMNode** clone) {
  if (clone == nullptr) return E_POINTER;
  *clone = nullptr;
  xmlNodePtr node = h.node();
  // A copy of the whole document would be a tree of its own.
  if (node->type == XML_DOCUMENT_NODE) return E_NOTIMPL;
  // Without children a copy still takes an element's attributes, as the
  // DOM's shallow copy does.
  xmlNodePtr copy =
      xmlDocCopyNode(node, h.tree()->doc(), deep != VARIANT_FALSE ? 1 : 2);
  if (copy == nullptr) return E_OUTOFMEMORY;
  // The copy is made for this tree but hangs under no parent. It goes through Detach like a
  // removed node before it is wrapped, and can then be inserted like one.
  h.tree()->Detach(copy);
  return WrapNode(h.tree(), copy, clone);
}

HRESULT NodeTypeString(const NodeHandle& h, BSTR* text) {
  if (text == nullptr) return E_POINTER;
  *text = nullptr;
  static const char* const kNames[] = {"",
                                       "element",
                                       "attribute",
                                       "text",
                                       "cdatasection",
                                       "entityreference",
                                       "entity",
                                       "processinginstruction",
                                       "comment",
                                       "document",
                                       "documenttype",
                                       "documentfragment",
                                       "notation"};
  DOMNodeType type = NODE_INVALID;
  NodeType(h, &type);
  // The table is indexed by DOMNodeType, so its order must follow that enumeration:
  // NODE_CDATA_SECTION is 4 and gives "cdatasection". An unknown kind is 0 and gives "".
  return Name(kNames[type], text);
}

HRESULT Text(const NodeHandle& h, BSTR* text) {
  if (text == nullptr) return E_POINTER;
  return MakeBstr(AllText(h.node()), text);
}

HRESULT PutText(const NodeHandle& h, BSTR text) {
  xmlNodePtr node = h.node();
  const std::string utf8 = BstrToUtf8(text);
  if (HoldsText(node)) {
    xmlNodeSetContent(node, Chars(utf8));
    return S_OK;
  }
  // These kinds lose all their present children to the new text. A document, having no place for
  // text, is refused below.
  if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE ||
      node->type == XML_DOCUMENT_FRAG_NODE) {
    return ReplaceChildrenByText(h.tree().get(), node, utf8) ? S_OK
                                                             : E_OUTOFMEMORY;
  }
  return E_FAIL;
}

HRESULT Xml(const NodeHandle& h, BSTR* text) {
  if (text == nullptr) return E_POINTER;
  *text = nullptr;
  std::string utf8;
  // The text passes through UTF-8 and is converted with its length in hand. On failure *text
  // remains null.
  if (!SerializeNode(h.node(), &utf8)) return E_FAIL;
  return MakeBstr(FromUtf8(utf8.data(), utf8.size()), text);
}

HRESULT SelectNodes(const NodeHandle& h, BSTR query, IXMLDOMNodeList** list) {
  if (list == nullptr) return E_POINTER;
  *list = nullptr;
  std::vector<xmlNodePtr> nodes;
  const HRESULT hr = Evaluate(h, query, &nodes);
  if (FAILED(hr)) return hr;
  // The list is a snapshot, so a caller can change the tree while walking it. A query without
  // matches gives an empty list, not null.
  return MakeSnapshotList(h.tree(), std::move(nodes), list);
}

HRESULT SelectSingleNode(const NodeHandle& h, BSTR query, IXMLDOMNode** node) {
  if (node == nullptr) return E_POINTER;
  *node = nullptr;
  std::vector<xmlNodePtr> nodes;
  const HRESULT hr = Evaluate(h, query, &nodes);
  if (FAILED(hr)) return hr;
  // Here no match is S_FALSE with null, unlike SelectNodes. The whole expression is evaluated even
  // though only the first node is used.
  if (nodes.empty()) return S_FALSE;
  return WrapNode(h.tree(), nodes.front(), node);
}

HRESULT NamespaceUri(const NodeHandle& h, BSTR* uri) {
  if (uri == nullptr) return E_POINTER;
  xmlNodePtr node = h.node();
  // The kind is tested before `ns` is read, because a document or DTD has other fields at that
  // place in its structure.
  const bool named =
      node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE;
  return MakeBstrFromUtf8(
      named && node->ns != nullptr ? node->ns->href : nullptr, uri);
}

HRESULT Prefix(const NodeHandle& h, BSTR* prefix) {
  if (prefix == nullptr) return E_POINTER;
  xmlNodePtr node = h.node();
  const bool named =
      node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE;
  // An element in a default namespace has a namespace but no prefix, so NamespaceUri finds an
  // address for it while null is passed here.
  return MakeBstrFromUtf8(
      named && node->ns != nullptr ? node->ns->prefix : nullptr, prefix);
}

HRESULT BaseName(const NodeHandle& h, BSTR* name) {
  if (name == nullptr) return E_POINTER;
  xmlNodePtr node = h.node();
  // For p:item this is "item", where NodeName gives the qualified name. Text and comment nodes are
  // left out because libxml2 gives them internal names that are not part of the document.
  const bool named =
      node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE ||
      node->type == XML_PI_NODE || node->type == XML_ENTITY_REF_NODE;
  return MakeBstrFromUtf8(named ? node->name : nullptr, name);
}

}  // namespace node_ops
}  // namespace msxml
}  // namespace winapi
