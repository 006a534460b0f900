// Moving a DOM tree between libxml2 and bytes: parsing with the
// declaration kept as a node, and writing out in the declared encoding.
#ifndef ZARAZOD_PORT_WINAPI_MSXML_DOM_IO_H_
#define ZARAZOD_PORT_WINAPI_MSXML_DOM_IO_H_

#include <libxml/tree.h>

#include <string>

namespace winapi {
namespace msxml {

// Parses `size` bytes: no network, no external DTD or entity, blanks kept,
// nothing reported. `encoding` overrides what the bytes declare (null: as
// declared or detected). An XML declaration the text starts with becomes
// the document's first child, a processing instruction "xml" holding the
// declaration's text as written, so that it is seen and written back as
// the DOM shows it. Null when the text is not well-formed.
xmlDocPtr ParseDocument(const char* bytes, size_t size, const char* encoding);

// The text between "<?xml" and "?>" of a declaration that `head` (the
// start of a document, one byte per character) begins with, without the
// blanks around it; false when there is none.
bool DeclarationText(const std::string& head, std::string* text);

// The value of `name` ("encoding") in a declaration's text; "" when absent.
std::string DeclarationValue(const std::string& text, const char* name);

// The node as XML text in UTF-8 (a document without any declaration of
// libxml2's own; its "xml" instruction is written as a node).
bool SerializeNode(xmlNodePtr node, std::string* utf8);

// The document's bytes as a file holds them: UTF-16LE after its
// byte-order mark when the declaration names UTF-16, the declared
// encoding when libxml2 knows it, UTF-8 otherwise.
bool SerializeDocument(xmlDocPtr doc, std::string* bytes);

}  // namespace msxml
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_MSXML_DOM_IO_H_
