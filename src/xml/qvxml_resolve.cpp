/*
 * Turns an XPath expression or a library element into the element that an object should refer to.
 * XmlResolveElement first asks XmlPathLeadsToItself and returns the element unchanged when its
 * path is known to lead back to it; otherwise it goes through XmlResolveElementByPath, which feeds
 * the element's own path to XmlEvaluatePath. The edit count kept in the document lets remembered
 * positions be dropped after a removal.
 */
#include "xml/qvxml_resolve.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "xml/qvxml_library.h"

namespace qvlib {
namespace {

void IgnoreXPathError(void* /*context*/, xmlErrorPtr /*error*/) {}

bool IsPlainNameStart(xmlChar c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsPlainNameChar(xmlChar c) {
  return IsPlainNameStart(c) || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

// Works byte by byte: a colon, or a byte of a non-ASCII character, makes the name not plain, as
// does an empty or null name.
bool IsPlainName(const xmlChar* name) {
  if (name == nullptr || !IsPlainNameStart(*name)) return false;
  for (++name; *name != 0; ++name) {
    if (!IsPlainNameChar(*name)) return false;
  }
  return true;
}

}  // namespace

XmlLookup XmlEvaluatePath(xmlDocPtr doc, const std::string& expression,
                          bool take_last, xmlNodePtr* element) {
  *element = nullptr;
  XmlLibraryInit();
  XmlQuietScope quiet;
  xmlXPathContextPtr context = xmlXPathNewContext(doc);
  if (context == nullptr) return XmlLookup::kNoContext;
  context->error = IgnoreXPathError;
  xmlXPathObjectPtr result = xmlXPathEvalExpression(
      reinterpret_cast<const xmlChar*>(expression.c_str()), context);
  XmlLookup lookup = XmlLookup::kNotNodeSet;
  if (result != nullptr && result->type == XPATH_NODESET) {
    lookup = XmlLookup::kNoElement;
    const xmlNodeSetPtr nodes = result->nodesetval;
    const int count = nodes != nullptr ? nodes->nodeNr : 0;
    for (int i = 0; i < count; ++i) {
      // With three nodes and take_last the indexes tried are 2, 1, 0; nodes that are not elements,
      // such as attributes or text, are passed over.
      xmlNodePtr node = nodes->nodeTab[take_last ? count - 1 - i : i];
      if (node != nullptr && node->type == XML_ELEMENT_NODE) {
        *element = node;
        lookup = XmlLookup::kFound;
        break;
      }
    }
  }
  // The result owns only its list; the element found belongs to the document and outlives this.
  if (result != nullptr) xmlXPathFreeObject(result);
  xmlXPathFreeContext(context);
  return lookup;
}

bool XmlPathLeadsToItself(xmlDocPtr doc, xmlNodePtr element) {
  // The path names each ancestor by its name and, where siblings share it,
  // its position among them, counted as XPath counts; with plain names and
  // no namespaces the evaluation can only find the element it came from.
  for (xmlNodePtr node = element; node != nullptr; node = node->parent) {
    if (node->type == XML_DOCUMENT_NODE) {
      return node == reinterpret_cast<xmlNodePtr>(doc);
    }
    if (node->type != XML_ELEMENT_NODE || node->ns != nullptr ||
        !IsPlainName(node->name)) {
      return false;
    }
  }
  // Reached by a null element or one whose chain of parents ends before a document node, such as
  // an unlinked one.
  return false;
}

XmlLookup XmlResolveElementByPath(xmlDocPtr doc, xmlNodePtr element,
                                  xmlNodePtr* resolved, std::string* path) {
  *resolved = nullptr;
  path->clear();
  xmlChar* text = element != nullptr ? xmlGetNodePath(element) : nullptr;
  if (text == nullptr) return XmlLookup::kNoPath;
  path->assign(reinterpret_cast<const char*>(text));
  xmlFree(text);
  return XmlEvaluatePath(doc, *path, true, resolved);
}

XmlLookup XmlResolveElement(xmlDocPtr doc, xmlNodePtr element,
                            xmlNodePtr* resolved, std::string* path) {
  if (element != nullptr && element->type == XML_ELEMENT_NODE &&
      XmlPathLeadsToItself(doc, element)) {
    *resolved = element;
    path->clear();
    return XmlLookup::kFound;
  }
  return XmlResolveElementByPath(doc, element, resolved, path);
}

uintptr_t XmlDocumentEdits(xmlDocPtr doc) {
  // The pointer field holds a plain number and is never dereferenced here; a fresh document's null
  // reads as 0.
  return doc != nullptr ? reinterpret_cast<uintptr_t>(doc->_private) : 0;
}

void XmlNoteDocumentEdit(xmlDocPtr doc) {
  if (doc == nullptr) return;
  doc->_private = reinterpret_cast<void*>(XmlDocumentEdits(doc) + 1);
}

}  // namespace qvlib
