// The collections of the DOM: child lists, query results and an element's
// attributes.
#ifndef ZARAZOD_PORT_WINAPI_MSXML_DOM_LISTS_H_
#define ZARAZOD_PORT_WINAPI_MSXML_DOM_LISTS_H_

#include <msxml2.h>

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

#include "dom_tree.h"

namespace winapi {
namespace msxml {

// The children of `parent`, read afresh on every call.
HRESULT MakeChildList(const std::shared_ptr<DomTree>& tree, xmlNodePtr parent,
                      IXMLDOMNodeList** out);
// A fixed list of nodes (the answer of a query).
HRESULT MakeSnapshotList(const std::shared_ptr<DomTree>& tree,
                         std::vector<xmlNodePtr> nodes, IXMLDOMNodeList** out);
// The attributes of `element`, read afresh on every call.
HRESULT MakeAttributeMap(const std::shared_ptr<DomTree>& tree,
                         xmlNodePtr element, IXMLDOMNamedNodeMap** out);

// The descendant elements of `parent` named `name` ("*": all of them), in
// document order.
std::vector<xmlNodePtr> ElementsByTagName(xmlNodePtr parent,
                                          const std::string& name);

// Puts the attribute node `attribute` (one of ours, of this tree, on no
// element) on `element`, in place of one of the same name, which is then
// detached and answered in *replaced (null when there was none).
// E_INVALIDARG for a null or foreign object or a node that is no
// attribute, E_FAIL for an attribute that is on an element.
HRESULT PutAttributeNode(DomTree* tree, xmlNodePtr element, IUnknown* attribute,
                         xmlAttrPtr* replaced);

}  // namespace msxml
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_MSXML_DOM_LISTS_H_
