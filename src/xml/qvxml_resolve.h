// How an XPath expression, or an element of the library, becomes the
// element a node or attribute object refers to.
//
// An element object is made from the element's path (xmlGetNodePath)
// evaluated again from the document root, and refers to the last element of
// the result. For most elements that is the element itself; for some it is
// another one or none at all (names in a namespace, names the XPath grammar
// reads otherwise, such as "*" or "a/b"), and callers see that. Evaluating
// the path costs time in proportion to the siblings on the way, which makes
// a walk over a wide document quadratic, so the elements whose path is
// known to lead back to themselves skip the evaluation: those whose
// ancestors up to the document node are all elements without a namespace
// with plain names (an ASCII letter or "_", then ASCII letters, digits,
// "_", "-" or "."). Every other element takes the evaluation, whose result
// stands as it is.
#ifndef ZARAZOD_SRC_XML_QVXML_RESOLVE_H_
#define ZARAZOD_SRC_XML_QVXML_RESOLVE_H_

#include <libxml/tree.h>

#include <cstdint>
#include <string>

namespace qvlib {

enum class XmlLookup {
  kFound,       // *element is the result
  kNoElement,   // a node set without an element
  kNotNodeSet,  // the expression failed or gave no node set
  kNoContext,   // no XPath context could be made
  kNoPath,      // the element has no path
};

// Evaluates `expression` (UTF-8) from the root of `doc`; *element is the
// first (or, with `take_last`, the last) element of the node set.
XmlLookup XmlEvaluatePath(xmlDocPtr doc, const std::string& expression,
                          bool take_last, xmlNodePtr* element);

// The element an object made for `element` refers to (see above). *path
// receives the path when one was evaluated and left empty otherwise.
XmlLookup XmlResolveElement(xmlDocPtr doc, xmlNodePtr element,
                            xmlNodePtr* resolved, std::string* path);

// The same, always through the evaluation; kept for checking the shortcut.
XmlLookup XmlResolveElementByPath(xmlDocPtr doc, xmlNodePtr element,
                                  xmlNodePtr* resolved, std::string* path);

// Whether the element's path is known to lead back to it.
bool XmlPathLeadsToItself(xmlDocPtr doc, xmlNodePtr element);

// A count of the edits that removed or replaced nodes or attributes of the
// document, kept in the document itself so that every object taken from it
// sees the same count. Objects that remember a position among the children
// or attributes trust it only while the count is unchanged.
uintptr_t XmlDocumentEdits(xmlDocPtr doc);
void XmlNoteDocumentEdit(xmlDocPtr doc);

}  // namespace qvlib

#endif  // ZARAZOD_SRC_XML_QVXML_RESOLVE_H_
