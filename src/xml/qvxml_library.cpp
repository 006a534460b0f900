/*
 * Sets up and tears down libxml2's process-wide state and silences its error reports for the span
 * of a scope object.
 */
#include "xml/qvxml_library.h"

#include <libxml/globals.h>

#include <mutex>

namespace qvlib {
namespace {

std::once_flag g_init_once;

void IgnoreGeneric(void* /*context*/, const char* /*format*/, ...) {}
void IgnoreStructured(void* /*context*/, xmlErrorPtr /*error*/) {}

}  // namespace

void XmlLibraryInit() {
  std::call_once(g_init_once, [] { xmlInitParser(); });
}

void XmlLibraryShutdown() { xmlCleanupParser(); }

XmlQuietScope::XmlQuietScope()
    : generic_(xmlGenericError),
      generic_context_(xmlGenericErrorContext),
      structured_(xmlStructuredError),
      structured_context_(xmlStructuredErrorContext) {
  // The initializers above have already taken the current handlers, so these calls must stay in
  // the body; otherwise the destructor would give back the silent ones.
  xmlSetGenericErrorFunc(nullptr, IgnoreGeneric);
  xmlSetStructuredErrorFunc(nullptr, IgnoreStructured);
}

XmlQuietScope::~XmlQuietScope() {
  xmlSetGenericErrorFunc(generic_context_, generic_);
  xmlSetStructuredErrorFunc(structured_context_, structured_);
}

}  // namespace qvlib
