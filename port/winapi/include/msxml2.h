// The XML document object model for POSIX hosts: the DOM document class
// and the node interfaces reached through it, declared from their
// documented behaviour, with the members of each interface in the order
// the interface documents them (its vtable order).
//
// On Windows the SDK's declarations apply. This header is our POSIX
// stand-in: the document class and the interfaces carry their published
// identifiers, except the processing instruction's interface, for which no
// published value was available to us: it carries one generated once for
// this header, and nothing outside this port may depend on it.
// Interfaces that no caller of ours needs (document types, fragments,
// parse errors, schemas, character data) are only named, and the members
// that would hand them out answer E_NOTIMPL.
//
// The document (CoCreateInstance of CLSID_DOMDocument, see
// winapi/msxml_classes.h) keeps its tree in libxml2. Every node object
// holds a reference on the tree it belongs to, so nodes stay usable after
// the document object is released; nodes removed from the tree live as
// long as that tree. Results follow the documented DOM: S_FALSE (with a
// null or empty out value) where it answers "nothing found" or "nothing
// loaded", E_INVALIDARG for arguments of the wrong kind, E_FAIL where an
// operation would break the tree, E_NOTIMPL for the members left out.
// Loading never reads external entities or DTDs and never uses the
// network. A document and its nodes belong to one thread at a time.
#ifndef ZARAZOD_PORT_MSXML2_H_
#define ZARAZOD_PORT_MSXML2_H_

#include <objbase.h>
#include <oaidl.h>

// ---- Identifiers ------------------------------------------------------------

DEFINE_GUID(CLSID_DOMDocument, 0xF6D90F11, 0x9C73, 0x11D3, 0xB3, 0x2E, 0x00,
            0xC0, 0x4F, 0x99, 0x0B, 0xB4);
DEFINE_GUID(IID_IXMLDOMNode, 0x2933BF80, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00,
            0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_IXMLDOMDocument, 0x2933BF81, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00,
            0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_IXMLDOMNodeList, 0x2933BF82, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00,
            0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_IXMLDOMNamedNodeMap, 0x2933BF83, 0x7B36, 0x11D2, 0xB2, 0x0E,
            0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_IXMLDOMAttribute, 0x2933BF85, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00,
            0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_IXMLDOMElement, 0x2933BF86, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00,
            0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_IXMLDOMDocument2, 0x2933BF95, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00,
            0xC0, 0x4F, 0x98, 0x3E, 0x60);
// Generated for this port (see the top of this header).
DEFINE_GUID(IID_IXMLDOMProcessingInstruction, 0x5C1B7E42, 0x3A9D, 0x4E61,
            0x9F, 0x27, 0xC8, 0x14, 0x6B, 0xD0, 0x53, 0xA9);

// ---- Enumerations -----------------------------------------------------------

typedef enum tagDOMNodeType {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12
} DOMNodeType;

// ---- Interfaces -------------------------------------------------------------

struct IXMLDOMNode;
struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;
struct IXMLDOMDocument;
struct IXMLDOMElement;
struct IXMLDOMAttribute;
struct IXMLDOMProcessingInstruction;
// Named only (see the top of this header).
struct IXMLDOMDocumentType;
struct IXMLDOMImplementation;
struct IXMLDOMDocumentFragment;
struct IXMLDOMText;
struct IXMLDOMComment;
struct IXMLDOMCDATASection;
struct IXMLDOMEntityReference;
struct IXMLDOMParseError;
struct IXMLDOMSchemaCollection;

// Any node of the tree. Names: an element's or attribute's qualified name,
// a processing instruction's target, "#text", "#cdata-section",
// "#comment", "#document". Values: the text of text, CDATA, comment and
// attribute nodes and the data of a processing instruction; VT_NULL for
// the other kinds, whose value cannot be set (E_FAIL). Navigation members
// answer S_FALSE and null at the edge of the tree.
struct IXMLDOMNode : public IDispatch {
  STDMETHOD(get_nodeName)(BSTR* name) PURE;
  STDMETHOD(get_nodeValue)(VARIANT* value) PURE;
  STDMETHOD(put_nodeValue)(VARIANT value) PURE;
  STDMETHOD(get_nodeType)(DOMNodeType* type) PURE;
  STDMETHOD(get_parentNode)(IXMLDOMNode** parent) PURE;
  // Every child, whatever its kind (blank text included), as a live list.
  STDMETHOD(get_childNodes)(IXMLDOMNodeList** childList) PURE;
  STDMETHOD(get_firstChild)(IXMLDOMNode** firstChild) PURE;
  STDMETHOD(get_lastChild)(IXMLDOMNode** lastChild) PURE;
  STDMETHOD(get_previousSibling)(IXMLDOMNode** previousSibling) PURE;
  STDMETHOD(get_nextSibling)(IXMLDOMNode** nextSibling) PURE;
  // An element's attributes; S_FALSE and null for the other kinds.
  STDMETHOD(get_attributes)(IXMLDOMNamedNodeMap** attributeMap) PURE;
  // refChild VT_EMPTY or VT_NULL appends; otherwise a child of this node.
  STDMETHOD(insertBefore)(IXMLDOMNode* newChild, VARIANT refChild,
                          IXMLDOMNode** outNewChild) PURE;
  STDMETHOD(replaceChild)(IXMLDOMNode* newChild, IXMLDOMNode* oldChild,
                          IXMLDOMNode** outOldChild) PURE;
  // oldChild must be a child of this node (E_INVALIDARG otherwise).
  STDMETHOD(removeChild)(IXMLDOMNode* childNode, IXMLDOMNode** oldChild) PURE;
  // The node is moved from wherever it is. It must come from this tree
  // (E_INVALIDARG); an attribute, a document, this node or one of its
  // ancestors, or a second element under the document give E_FAIL.
  STDMETHOD(appendChild)(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild)
      PURE;
  STDMETHOD(hasChildNodes)(VARIANT_BOOL* hasChild) PURE;
  STDMETHOD(get_ownerDocument)(IXMLDOMDocument** XMLDOMDocument) PURE;
  // A copy that belongs to this tree but is not in it (an element's
  // attributes come along even when not deep); E_NOTIMPL for a document.
  STDMETHOD(cloneNode)(VARIANT_BOOL deep, IXMLDOMNode** cloneRoot) PURE;
  STDMETHOD(get_nodeTypeString)(BSTR* nodeType) PURE;
  // Read: the text of the node and of all its descendants, as it stands.
  // Write: the node's children are replaced by one text node.
  STDMETHOD(get_text)(BSTR* text) PURE;
  STDMETHOD(put_text)(BSTR text) PURE;
  STDMETHOD(get_specified)(VARIANT_BOOL* isSpecified) PURE;
  STDMETHOD(get_definition)(IXMLDOMNode** definitionNode) PURE;
  STDMETHOD(get_nodeTypedValue)(VARIANT* typedValue) PURE;
  STDMETHOD(put_nodeTypedValue)(VARIANT typedValue) PURE;
  STDMETHOD(get_dataType)(VARIANT* dataTypeName) PURE;
  STDMETHOD(put_dataType)(BSTR dataTypeName) PURE;
  // The node written out as XML text.
  STDMETHOD(get_xml)(BSTR* xmlString) PURE;
  STDMETHOD(transformNode)(IXMLDOMNode* stylesheet, BSTR* xmlString) PURE;
  STDMETHOD(selectNodes)(BSTR queryString, IXMLDOMNodeList** resultList)
      PURE;
  // The first node, in document order, that the XPath expression finds
  // from this node; S_FALSE and null when it finds none, E_FAIL for an
  // expression that cannot be evaluated or finds no nodes at all.
  STDMETHOD(selectSingleNode)(BSTR queryString, IXMLDOMNode** resultNode)
      PURE;
  STDMETHOD(get_parsed)(VARIANT_BOOL* isParsed) PURE;
  STDMETHOD(get_namespaceURI)(BSTR* namespaceURI) PURE;
  STDMETHOD(get_prefix)(BSTR* prefixString) PURE;
  STDMETHOD(get_baseName)(BSTR* nameString) PURE;
  STDMETHOD(transformNodeToObject)(IXMLDOMNode* stylesheet,
                                   VARIANT outputObject) PURE;
};

// A live, ordered view: it follows the changes of the tree.
struct IXMLDOMNodeList : public IDispatch {
  // S_FALSE and null for an index outside the list.
  STDMETHOD(get_item)(LONG index, IXMLDOMNode** listItem) PURE;
  STDMETHOD(get_length)(LONG* listLength) PURE;
  STDMETHOD(nextNode)(IXMLDOMNode** nextItem) PURE;
  STDMETHOD(reset)() PURE;
  STDMETHOD(get__newEnum)(IUnknown** ppUnk) PURE;
};

// An element's attributes, by name (exact, case included) and by position.
// Namespace declarations (xmlns) are not among them.
struct IXMLDOMNamedNodeMap : public IDispatch {
  // S_FALSE and null when there is none of that name.
  STDMETHOD(getNamedItem)(BSTR name, IXMLDOMNode** namedItem) PURE;
  // Adds an attribute node of this tree that belongs to no element
  // (E_INVALIDARG for other nodes, E_FAIL for one that belongs to an
  // element); one of the same name is replaced. Answers the node added.
  STDMETHOD(setNamedItem)(IXMLDOMNode* newItem, IXMLDOMNode** nameItem) PURE;
  // Answers the removed node; S_FALSE and null when there is none.
  STDMETHOD(removeNamedItem)(BSTR name, IXMLDOMNode** namedItem) PURE;
  STDMETHOD(get_item)(LONG index, IXMLDOMNode** listItem) PURE;
  STDMETHOD(get_length)(LONG* listLength) PURE;
  STDMETHOD(getQualifiedItem)(BSTR baseName, BSTR namespaceURI,
                              IXMLDOMNode** qualifiedItem) PURE;
  STDMETHOD(removeQualifiedItem)(BSTR baseName, BSTR namespaceURI,
                                 IXMLDOMNode** qualifiedItem) PURE;
  STDMETHOD(nextNode)(IXMLDOMNode** nextItem) PURE;
  STDMETHOD(reset)() PURE;
  STDMETHOD(get__newEnum)(IUnknown** ppUnk) PURE;
};

// The document node. load takes a path (VT_BSTR, Windows form) and answers
// S_FALSE with VARIANT_FALSE when the file cannot be read or parsed, as
// loadXML does for text; either way the previous tree is gone. save takes
// a path (VT_BSTR) or a stream (VT_UNKNOWN or VT_DISPATCH answering
// IStream): a document whose declaration names "utf-16" is written as
// UTF-16LE after its byte-order mark, one that names another encoding the
// library knows in that encoding, any other as UTF-8.
struct IXMLDOMDocument : public IXMLDOMNode {
  STDMETHOD(get_doctype)(IXMLDOMDocumentType** documentType) PURE;
  STDMETHOD(get_implementation)(IXMLDOMImplementation** impl) PURE;
  // S_FALSE and null when the document has no element.
  STDMETHOD(get_documentElement)(IXMLDOMElement** DOMElement) PURE;
  STDMETHOD(putref_documentElement)(IXMLDOMElement* DOMElement) PURE;
  // The create members make nodes of this tree that are not yet in it; a
  // name that is no XML name gives E_FAIL.
  STDMETHOD(createElement)(BSTR tagName, IXMLDOMElement** element) PURE;
  STDMETHOD(createDocumentFragment)(IXMLDOMDocumentFragment** docFrag) PURE;
  STDMETHOD(createTextNode)(BSTR data, IXMLDOMText** text) PURE;
  STDMETHOD(createComment)(BSTR data, IXMLDOMComment** comment) PURE;
  STDMETHOD(createCDATASection)(BSTR data, IXMLDOMCDATASection** cdata) PURE;
  STDMETHOD(createProcessingInstruction)(BSTR target, BSTR data,
                                         IXMLDOMProcessingInstruction** pi)
      PURE;
  // With an empty value.
  STDMETHOD(createAttribute)(BSTR name, IXMLDOMAttribute** attribute) PURE;
  STDMETHOD(createEntityReference)(BSTR name,
                                   IXMLDOMEntityReference** entityRef) PURE;
  STDMETHOD(getElementsByTagName)(BSTR tagName, IXMLDOMNodeList** resultList)
      PURE;
  STDMETHOD(createNode)(VARIANT Type, BSTR name, BSTR namespaceURI,
                        IXMLDOMNode** node) PURE;
  STDMETHOD(nodeFromID)(BSTR idString, IXMLDOMNode** node) PURE;
  STDMETHOD(load)(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) PURE;
  STDMETHOD(get_readyState)(LONG* value) PURE;
  STDMETHOD(get_parseError)(IXMLDOMParseError** errorObj) PURE;
  STDMETHOD(get_url)(BSTR* urlString) PURE;
  // Loading is always synchronous; the flag is only kept.
  STDMETHOD(get_async)(VARIANT_BOOL* isAsync) PURE;
  STDMETHOD(put_async)(VARIANT_BOOL isAsync) PURE;
  STDMETHOD(abort)() PURE;
  STDMETHOD(loadXML)(BSTR bstrXML, VARIANT_BOOL* isSuccessful) PURE;
  STDMETHOD(save)(VARIANT destination) PURE;
  STDMETHOD(get_validateOnParse)(VARIANT_BOOL* isValidating) PURE;
  STDMETHOD(put_validateOnParse)(VARIANT_BOOL isValidating) PURE;
  // External entities are never resolved, whatever is set here.
  STDMETHOD(get_resolveExternals)(VARIANT_BOOL* isResolving) PURE;
  STDMETHOD(put_resolveExternals)(VARIANT_BOOL isResolving) PURE;
  // Blank text is always kept; the flag is only kept.
  STDMETHOD(get_preserveWhiteSpace)(VARIANT_BOOL* isPreserving) PURE;
  STDMETHOD(put_preserveWhiteSpace)(VARIANT_BOOL isPreserving) PURE;
  STDMETHOD(put_onreadystatechange)(VARIANT readystatechangeSink) PURE;
  STDMETHOD(put_ondataavailable)(VARIANT ondataavailableSink) PURE;
  STDMETHOD(put_ontransformnode)(VARIANT ontransformnodeSink) PURE;
};

// Properties: "SelectionLanguage" ("XPath" or "XSLPattern"; expressions are
// evaluated as XPath either way) and "SelectionNamespaces" (kept only).
// Another name gives E_INVALIDARG, another value type or language E_FAIL.
struct IXMLDOMDocument2 : public IXMLDOMDocument {
  STDMETHOD(get_namespaces)(IXMLDOMSchemaCollection** namespaceCollection)
      PURE;
  STDMETHOD(get_schemas)(VARIANT* otherCollection) PURE;
  STDMETHOD(putref_schemas)(VARIANT otherCollection) PURE;
  STDMETHOD(validate)(IXMLDOMParseError** errorObj) PURE;
  STDMETHOD(setProperty)(BSTR name, VARIANT value) PURE;
  STDMETHOD(getProperty)(BSTR name, VARIANT* value) PURE;
};

struct IXMLDOMElement : public IXMLDOMNode {
  STDMETHOD(get_tagName)(BSTR* tagName) PURE;
  // VT_NULL (S_FALSE) when the element has no attribute of that name.
  STDMETHOD(getAttribute)(BSTR name, VARIANT* value) PURE;
  // The value is taken as text (VariantChangeType to VT_BSTR).
  STDMETHOD(setAttribute)(BSTR name, VARIANT value) PURE;
  // S_FALSE when there was none.
  STDMETHOD(removeAttribute)(BSTR name) PURE;
  STDMETHOD(getAttributeNode)(BSTR name, IXMLDOMAttribute** attributeNode)
      PURE;
  STDMETHOD(setAttributeNode)(IXMLDOMAttribute* DOMAttribute,
                              IXMLDOMAttribute** attributeNode) PURE;
  STDMETHOD(removeAttributeNode)(IXMLDOMAttribute* DOMAttribute,
                                 IXMLDOMAttribute** attributeNode) PURE;
  STDMETHOD(getElementsByTagName)(BSTR tagName, IXMLDOMNodeList** resultList)
      PURE;
  STDMETHOD(normalize)() PURE;
};

struct IXMLDOMAttribute : public IXMLDOMNode {
  STDMETHOD(get_name)(BSTR* attributeName) PURE;
  STDMETHOD(get_value)(VARIANT* attributeValue) PURE;
  STDMETHOD(put_value)(VARIANT attributeValue) PURE;
};

// The XML declaration of a document is one of these, with the target
// "xml", as the first child of the document.
struct IXMLDOMProcessingInstruction : public IXMLDOMNode {
  STDMETHOD(get_target)(BSTR* name) PURE;
  STDMETHOD(get_data)(BSTR* value) PURE;
  STDMETHOD(put_data)(BSTR value) PURE;
};

#endif  // ZARAZOD_PORT_MSXML2_H_
