// The XML library's process-wide state, as the document layer uses it.
//
// libxml2 keeps global state (its parser tables, the XPath engine, the
// character encoders) that every document of the process shares. It is set
// up once, on first use, and torn down only when the module goes: tearing
// it down while any document is alive, or while another thread is inside
// the library, breaks that document or thread.
#ifndef ZARAZOD_SRC_XML_QVXML_LIBRARY_H_
#define ZARAZOD_SRC_XML_QVXML_LIBRARY_H_

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace qvlib {

// Sets up the library's global state once per process; later calls return
// at once. Safe from any thread.
void XmlLibraryInit();

// Releases the library's global state. Only the module's unloading calls
// this, after every document is gone and no other thread can still be
// inside the library; nothing of the library may be used afterwards.
void XmlLibraryShutdown();

// Every parse of the document layer: no network access; no external DTD
// and no external entities are loaded (documents that refer to them load
// without them); blanks are kept; the library reports nothing itself, the
// layer logs what failed.
constexpr int kXmlParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// While alive, the calling thread's library diagnostics go nowhere instead
// of to stderr or to a handler the host installed for its own use of the
// library; the handlers are given back when it goes. Scopes nest.
class XmlQuietScope {
 public:
  XmlQuietScope();
  XmlQuietScope(const XmlQuietScope&) = delete;
  XmlQuietScope& operator=(const XmlQuietScope&) = delete;
  ~XmlQuietScope();

 private:
  xmlGenericErrorFunc generic_;
  void* generic_context_;
  xmlStructuredErrorFunc structured_;
  void* structured_context_;
};

}  // namespace qvlib

#endif  // ZARAZOD_SRC_XML_QVXML_LIBRARY_H_
