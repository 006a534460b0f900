// Text at the boundary between COM's wide strings and libxml2's UTF-8, and
// the library's process-wide set-up, as the DOM document uses them.
#ifndef ZARAZOD_PORT_WINAPI_MSXML_DOM_TEXT_H_
#define ZARAZOD_PORT_WINAPI_MSXML_DOM_TEXT_H_

#include <objbase.h>

#include <libxml/xmlerror.h>
#include <libxml/xmlstring.h>

#include <string>

namespace winapi {
namespace msxml {

// The UTF-8 form of `size` wide characters (a null text gives "").
std::string ToUtf8(const wchar_t* text, size_t size);
// A BSTR's UTF-8 form; a null BSTR is the empty text, as in COM.
std::string BstrToUtf8(BSTR text);
std::wstring FromUtf8(const char* bytes, size_t size);
std::wstring FromUtf8(const xmlChar* text);

// A new BSTR in *out: S_OK, or E_OUTOFMEMORY with *out null.
HRESULT MakeBstr(const std::wstring& text, BSTR* out);
HRESULT MakeBstrFromUtf8(const xmlChar* text, BSTR* out);
// A VT_BSTR variant of the UTF-8 text in *out.
HRESULT MakeBstrVariant(const xmlChar* text, VARIANT* out);

// The text a value variant carries (converted as VariantChangeType does);
// false when it has none.
bool VariantText(const VARIANT& value, std::string* utf8);

inline const xmlChar* Chars(const std::string& text) {
  return reinterpret_cast<const xmlChar*>(text.c_str());
}

// Sets up libxml2's global state once per process. Safe from any thread.
void LibraryInit();

// While alive, the calling thread's libxml2 diagnostics go nowhere; the
// handlers in place before are given back when it goes.
class QuietScope {
 public:
  QuietScope();
  QuietScope(const QuietScope&) = delete;
  QuietScope& operator=(const QuietScope&) = delete;
  ~QuietScope();

 private:
  xmlGenericErrorFunc generic_;
  void* generic_context_;
  xmlStructuredErrorFunc structured_;
  void* structured_context_;
};

}  // namespace msxml
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_MSXML_DOM_TEXT_H_
