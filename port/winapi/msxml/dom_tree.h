// One libxml2 document as the DOM objects share it: the tree, the nodes
// that were made for it or taken out of it, and the document object that
// currently shows it.
#ifndef ZARAZOD_PORT_WINAPI_MSXML_DOM_TREE_H_
#define ZARAZOD_PORT_WINAPI_MSXML_DOM_TREE_H_

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <unordered_set>

struct IXMLDOMDocument2;

namespace winapi {
namespace msxml {

// Every node object holds the tree it belongs to, so no libxml2 node is
// freed while an object might still point at it: nodes that leave the tree
// (removed, replaced, or made and never inserted) are kept as detached
// subtrees until the tree itself goes. Only one thread at a time uses a
// tree and its nodes.
class DomTree {
 public:
  // Takes `doc` (null: a new empty document).
  static std::shared_ptr<DomTree> Make(xmlDocPtr doc);
  DomTree(const DomTree&) = delete;
  DomTree& operator=(const DomTree&) = delete;
  ~DomTree();

  xmlDocPtr doc() const { return doc_; }
  xmlNodePtr doc_node() const { return reinterpret_cast<xmlNodePtr>(doc_); }

  // The document object showing this tree, or null once it showed another
  // (or went). Not referenced: the document clears it when it lets go.
  IXMLDOMDocument2* owner() const { return owner_; }
  void set_owner(IXMLDOMDocument2* owner) { owner_ = owner; }

  // Every change to the shape of the tree goes through these, so that the
  // position ChildAt remembers is never trusted after one.
  //
  // Takes `node` out of the tree it is in (if any) and keeps it until the
  // tree goes; a node made for the tree is kept the same way.
  void Detach(xmlNodePtr node);
  // Moves `child` from wherever it is to `parent`, before `before` (null:
  // as the last child). See LinkChild.
  void Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before);
  // Puts a detached attribute last on the element.
  void LinkAttribute(xmlNodePtr element, xmlAttrPtr attribute);

  // Child `index` of `parent`, or null. A walk forward from the child found
  // last starts there, so that visiting every child stays linear.
  xmlNodePtr ChildAt(xmlNodePtr parent, long index);

 private:
  explicit DomTree(xmlDocPtr doc) : doc_(doc) {}

  xmlDocPtr doc_;
  IXMLDOMDocument2* owner_ = nullptr;
  unsigned long long edits_ = 0;
  struct Position {
    xmlNodePtr parent = nullptr;
    long index = 0;
    xmlNodePtr node = nullptr;
    unsigned long long edits = 0;
  } last_;
  // Roots that may be detached; one that was inserted since has a parent
  // and goes with the tree it joined.
  std::unordered_set<xmlNodePtr> detached_;
};

// The kinds of node that may be children of another and be moved.
bool IsMovable(xmlNodePtr node);
// Whether `node` takes children (elements, documents, fragments).
bool IsContainer(xmlNodePtr node);
// Whether `candidate` is `node` or one of its ancestors.
bool IsSelfOrAncestor(xmlNodePtr candidate, xmlNodePtr node);

// Links the detached `child` under `parent` before `before` (null: as the
// last child), for a tree that no object shows yet (DomTree::Link
// otherwise). Neighbouring text is never merged, unlike libxml2's own
// linking, which frees the node it merges.
void LinkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before);
// The element's attribute of that qualified name, or null.
xmlAttrPtr FindAttribute(xmlNodePtr element, const std::string& name);
// Replaces the node's children (kept as detached) by one text node.
bool ReplaceChildrenByText(DomTree* tree, xmlNodePtr node,
                           const std::string& text);

// The qualified name (prefix:name) of an element or attribute.
std::string QualifiedName(xmlNodePtr node);

}  // namespace msxml
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_MSXML_DOM_TREE_H_
