// Text at the boundary between the wide interfaces and libxml2's UTF-8.
#ifndef ZARAZOD_SRC_XML_QVXML_TEXT_H_
#define ZARAZOD_SRC_XML_QVXML_TEXT_H_

#include <windows.h>

#include <libxml/xmlstring.h>

#include <string>

namespace qvlib {

// The UTF-8 form of `text` (a null text gives ""). The buffer is measured
// rather than sized per character, since one wide character may need four
// bytes. Characters that UTF-8 cannot carry become "?".
std::string XmlToUtf8(const wchar_t* text);

// The wide form of UTF-8 text from the library; null or empty text gives "".
std::wstring XmlFromUtf8(const xmlChar* text);
std::wstring XmlFromUtf8(const char* bytes, size_t length);

// `text` as a new BSTR in *out: S_OK, or E_OUTOFMEMORY with *out null.
HRESULT XmlMakeBstr(const std::wstring& text, BSTR* out);

// Casts between the library's unsigned characters and ours.
inline const xmlChar* XmlChars(const std::string& text) {
  return reinterpret_cast<const xmlChar*>(text.c_str());
}
inline const char* XmlCharsAsText(const xmlChar* text) {
  return reinterpret_cast<const char*>(text);
}

}  // namespace qvlib

#endif  // ZARAZOD_SRC_XML_QVXML_TEXT_H_
