/*
 * Owns a libxml2 document and does the pointer work for moving, finding and replacing its nodes.
 * Detach, Link and LinkAttribute raise an edit count, which ChildAt compares with the one it
 * stored to decide whether its remembered position still holds. LinkChild alone does not raise it,
 * so it suits only trees that are still being built.
 */
#include "dom_tree.h"

#include <string>

namespace winapi {
namespace msxml {
namespace {

// The element has no pointer to its last attribute, so the list is walked. Any old sibling links
// are overwritten, not repaired, so the attribute must be out of its former list already.
void AppendAttribute(xmlNodePtr element, xmlAttrPtr attribute) {
  attribute->parent = element;
  attribute->next = nullptr;
  attribute->prev = nullptr;
  if (element->properties == nullptr) {
    element->properties = attribute;
    return;
  }
  xmlAttrPtr last = element->properties;
  while (last->next != nullptr) last = last->next;
  last->next = attribute;
  attribute->prev = last;
}

}  // namespace

// Takes over the document, which the tree's destructor frees. Null comes back only when a new
// document could not be allocated.
std::shared_ptr<DomTree> DomTree::Make(xmlDocPtr doc) {
  if (doc == nullptr) doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  if (doc == nullptr) return nullptr;
  return std::shared_ptr<DomTree>(new DomTree(doc));
}

DomTree::~DomTree() {
  // Detached subtrees first: freeing their names may consult the
  // document's dictionary.
  for (xmlNodePtr node : detached_) {
    if (node->parent == nullptr) xmlFreeNode(node);
  }
  xmlFreeDoc(doc_);
}

void DomTree::Detach(xmlNodePtr node) {
  ++edits_;
  // A node just made has no links to undo. Keeping nodes in a set makes a second Detach of the
  // same one harmless.
  if (node->parent != nullptr || node->next != nullptr ||
      node->prev != nullptr) {
    xmlUnlinkNode(node);
  }
  detached_.insert(node);
}

void DomTree::Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
  ++edits_;
  if (child->parent != nullptr || child->next != nullptr ||
      child->prev != nullptr) {
    xmlUnlinkNode(child);
  }
  LinkChild(parent, child, before);
}

void DomTree::LinkAttribute(xmlNodePtr element, xmlAttrPtr attribute) {
  ++edits_;
  AppendAttribute(element, attribute);
}

xmlNodePtr DomTree::ChildAt(xmlNodePtr parent, long index) {
  if (index < 0) return nullptr;
  xmlNodePtr node = parent->children;
  long at = 0;
  // The list is walked forwards, so the remembered child helps only for the same or a later index.
  // After index 3, asking for 4 takes one step; asking for 2 starts again from the first child.
  if (last_.parent == parent && last_.edits == edits_ && last_.index <= index) {
    node = last_.node;
    at = last_.index;
  }
  for (; node != nullptr && at < index; ++at) node = node->next;
  // A miss past the end leaves the earlier position in place.
  if (node != nullptr) last_ = Position{parent, index, node, edits_};
  return node;
}

bool IsMovable(xmlNodePtr node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
      return true;
    default:
      return false;
  }
}

bool IsContainer(xmlNodePtr node) {
  return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE ||
         node->type == XML_DOCUMENT_FRAG_NODE;
}

// True means that putting candidate under node would close a loop in the tree.
bool IsSelfOrAncestor(xmlNodePtr candidate, xmlNodePtr node) {
  for (xmlNodePtr at = node; at != nullptr; at = at->parent) {
    if (at == candidate) return true;
  }
  return false;
}

void LinkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
  child->parent = parent;
  if (before == nullptr) {
    child->prev = parent->last;
    child->next = nullptr;
    if (parent->last != nullptr) {
      parent->last->next = child;
    } else {
      parent->children = child;
    }
    parent->last = child;
    return;
  }
  child->next = before;
  // This must be read before the last line overwrites it. Inserting B between A and C sets B's
  // links to A and C, then A's next and C's prev to B; parent->last stays C.
  child->prev = before->prev;
  if (before->prev != nullptr) {
    before->prev->next = child;
  } else {
    parent->children = child;
  }
  before->prev = child;
}

std::string QualifiedName(xmlNodePtr node) {
  std::string name =
      node->name != nullptr ? reinterpret_cast<const char*>(node->name) : "";
  // The type is tested first because other node kinds, such as documents, have a different layout
  // where ns would be. Prefix "xs" and name "element" give "xs:element"; a default namespace has
  // no prefix and adds nothing.
  if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) &&
      node->ns != nullptr && node->ns->prefix != nullptr) {
    name = reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
  }
  return name;
}

xmlAttrPtr FindAttribute(xmlNodePtr element, const std::string& name) {
  if (element == nullptr || element->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlAttrPtr at = element->properties; at != nullptr; at = at->next) {
    // The whole name is compared, case included, so "x:id" also matches an attribute stored under
    // that full name without a namespace.
    if (QualifiedName(reinterpret_cast<xmlNodePtr>(at)) == name) return at;
  }
  return nullptr;
}

bool ReplaceChildrenByText(DomTree* tree, xmlNodePtr node,
                           const std::string& text) {
  xmlNodePtr fresh = xmlNewDocTextLen(
      tree->doc(), reinterpret_cast<const xmlChar*>(text.data()),
      static_cast<int>(text.size()));
  // The new text is made before the old children are detached, so running out of memory leaves the
  // node unchanged.
  if (fresh == nullptr) return false;
  while (node->children != nullptr) tree->Detach(node->children);
  tree->Link(node, fresh, nullptr);
  return true;
}

}  // namespace msxml
}  // namespace winapi
