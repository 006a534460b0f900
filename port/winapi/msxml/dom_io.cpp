/*
 * Turns bytes into libxml2 trees and trees back into bytes, keeping the XML declaration across the
 * round trip. The parser does not give the declaration as a node, so ParseDocument reads its text
 * from the raw bytes and links it into the tree as a processing instruction named "xml". Saving
 * suppresses the library's own declaration and lets that node stand for it. SerializeDocument also
 * takes the output encoding from the node, so a changed declaration changes the bytes written.
 */
#include "dom_io.h"

#include <windows.h>
#include <winapi/utf16.h>

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <cctype>
#include <climits>
#include <cstring>

#include "dom_text.h"
#include "dom_tree.h"

namespace winapi {
namespace msxml {
namespace {

// Network access is off and messages are silenced, so a parse failure shows only as a null
// document. Blank text nodes are kept, since XML_PARSE_NOBLANKS is not among the options.
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The first characters of a document, one byte each (anything beyond
// ASCII as "?"), whatever its byte form: the declaration is ASCII in every
// encoding we read.
std::string HeadOf(const char* bytes, size_t size) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
  // A declaration that does not close within these bytes, 512 characters in UTF-16, is treated as
  // absent.
  const size_t n = size < 1024 ? size : 1024;
  size_t at = 0;
  int width = 1;
  bool big_endian = false;
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    at = 2;
    width = 2;
  } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    at = 2;
    width = 2;
    big_endian = true;
  } else if (n >= 4 && b[0] == '<' && b[1] == 0 && b[2] == '?' && b[3] == 0) {
    // No byte order mark here: the width shows from "<?" itself, 3C 00 3F 00, and reading starts
    // at 0 because there is no mark to skip.
    width = 2;
  } else if (n >= 4 && b[0] == 0 && b[1] == '<' && b[2] == 0 && b[3] == '?') {
    width = 2;
    big_endian = true;
  } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    at = 3;
  }
  std::string head;
  // Half a unit left at the end is dropped, which keeps b[at + 1] inside the data.
  for (; at + width <= n; at += width) {
    unsigned unit = b[at];
    if (width == 2)
      unit = big_endian ? (b[at] << 8) | b[at + 1] : b[at] | (b[at + 1] << 8);
    head.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  return head;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The node as libxml2 writes it in `encoding`, without a declaration of
// its own; false when the library fails.
bool Save(xmlNodePtr node, const char* encoding, std::string* out) {
  LibraryInit();
  QuietScope quiet;
  xmlBufferPtr buffer = xmlBufferCreate();
  if (buffer == nullptr) return false;
  xmlSaveCtxtPtr context = xmlSaveToBuffer(buffer, encoding, XML_SAVE_NO_DECL);
  if (context == nullptr) {
    xmlBufferFree(buffer);
    return false;
  }
  long written = 0;
  if (node->type == XML_DOCUMENT_NODE) {
    written = xmlSaveDoc(context, reinterpret_cast<xmlDocPtr>(node));
  } else {
    written = xmlSaveTree(context, node);
  }
  // Closing flushes the pending output, so the buffer is complete only after this call, and the
  // context must not be used again.
  const int closed = xmlSaveClose(context);
  const bool ok = written >= 0 && closed >= 0;
  if (ok) {
    out->assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                static_cast<size_t>(xmlBufferLength(buffer)));
  }
  xmlBufferFree(buffer);
  return ok;
}

std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Gives what stands between "<?xml" and "?>" without outer blanks: for <?xml version="1.0" ?> that
// is version="1.0". The blank demanded after the name keeps <?xml-stylesheet ...?> from matching.
bool DeclarationText(const std::string& head, std::string* text) {
  if (head.compare(0, 5, "<?xml") != 0 || head.size() < 6 ||
      !IsBlank(head[5])) {
    return false;
  }
  const size_t end = head.find("?>", 5);
  if (end == std::string::npos) return false;
  size_t first = 5;
  size_t last = end;
  while (first < last && IsBlank(head[first])) ++first;
  while (last > first && IsBlank(head[last - 1])) --last;
  *text = head.substr(first, last - first);
  return true;
}

std::string DeclarationValue(const std::string& text, const char* name) {
  const size_t length = std::strlen(name);
  for (size_t at = text.find(name); at != std::string::npos;
       at = text.find(name, at + 1)) {
    // The name must start the text or follow a blank, so "encoding" is not found inside
    // "myencoding".
    if (at != 0 && !IsBlank(text[at - 1])) continue;
    size_t p = at + length;
    while (p < text.size() && IsBlank(text[p])) ++p;
    if (p >= text.size() || text[p] != '=') continue;
    ++p;
    while (p < text.size() && IsBlank(text[p])) ++p;
    if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) continue;
    const size_t close = text.find(text[p], p + 1);
    // An unclosed quote gives the same empty result as a missing name.
    if (close == std::string::npos) return std::string();
    return text.substr(p + 1, close - p - 1);
  }
  return std::string();
}

xmlDocPtr ParseDocument(const char* bytes, size_t size, const char* encoding) {
  // xmlReadMemory takes its size as an int, so larger input is refused and not cut short.
  if (bytes == nullptr || size == 0 || size > INT_MAX) return nullptr;
  LibraryInit();
  QuietScope quiet;
  xmlDocPtr doc = xmlReadMemory(bytes, static_cast<int>(size), nullptr,
                                encoding, kParseOptions);
  if (doc == nullptr) return nullptr;
  std::string text;
  if (DeclarationText(HeadOf(bytes, size), &text)) {
    xmlNodePtr declaration =
        xmlNewDocPI(doc, reinterpret_cast<const xmlChar*>("xml"), Chars(text));
    if (declaration == nullptr) {
      // Without its declaration the tree would be saved differently from how it was read, so the
      // whole parse fails.
      xmlFreeDoc(doc);
      return nullptr;
    }
    LinkChild(reinterpret_cast<xmlNodePtr>(doc), declaration, doc->children);
  }
  return doc;
}

bool SerializeNode(xmlNodePtr node, std::string* utf8) {
  if (!Save(node, "UTF-8", utf8)) return false;
  // An attribute is written as it stands in its element's tag.
  if (node->type == XML_ATTRIBUTE_NODE && !utf8->empty() && (*utf8)[0] == ' ') {
    utf8->erase(0, 1);
  }
  return true;
}

bool SerializeDocument(xmlDocPtr doc, std::string* bytes) {
  std::string encoding;
  for (xmlNodePtr child = doc->children; child != nullptr;
       child = child->next) {
    if (child->type == XML_PI_NODE && child->name != nullptr &&
        std::strcmp(reinterpret_cast<const char*>(child->name), "xml") == 0) {
      const char* content = reinterpret_cast<const char*>(child->content);
      encoding =
          DeclarationValue(content != nullptr ? content : "", "encoding");
      break;
    }
  }
  const std::string lower = Lower(encoding);
  xmlNodePtr node = reinterpret_cast<xmlNodePtr>(doc);
  if (lower == "utf-16" || lower == "utf-16le" || lower == "unicode") {
    std::string utf8;
    // UTF-16 is made here from UTF-8 output, so the result has exactly one FF FE mark and
    // little-endian units for each of the three names.
    if (!Save(node, "UTF-8", &utf8)) return false;
    bytes->assign("\xFF\xFE", 2);
    AppendUtf16Le(FromUtf8(utf8.data(), utf8.size()), bytes);
    return true;
  }
  if (!lower.empty() && lower != "utf-8") {
    // Only an encoding the library can write is honoured; the bytes would
    // otherwise contradict the declaration they carry.
    xmlCharEncodingHandlerPtr handler =
        xmlFindCharEncodingHandler(encoding.c_str());
    if (handler != nullptr) {
      // The lookup only tests whether the encoding is known; Save is given the name, so the
      // handler is closed at once.
      xmlCharEncCloseFunc(handler);
      return Save(node, encoding.c_str(), bytes);
    }
  }
  // Serves a missing encoding, UTF-8 itself and a name the library does not know.
  return Save(node, "UTF-8", bytes);
}

}  // namespace msxml
}  // namespace winapi
