/*
 * Converts text between wide strings, BSTRs, variants and UTF-8, and manages libxml2's start-up
 * and error handlers. The BSTR and variant makers build on one another and end in FromUtf8 and
 * MakeBstr, while incoming text passes through ToUtf8. The string converters report failure as
 * empty text, whereas the makers return an HRESULT and leave ownership of the BSTR with the
 * caller.
 */
#include "dom_text.h"

#include <windows.h>

#include <libxml/globals.h>
#include <libxml/parser.h>

#include <climits>
#include <cstring>
#include <mutex>

namespace winapi {
namespace msxml {
namespace {

void IgnoreGeneric(void* /*context*/, const char* /*format*/, ...) {}
void IgnoreStructured(void* /*context*/, xmlErrorPtr /*error*/) {}

}  // namespace

std::string ToUtf8(const wchar_t* text, size_t size) {
  std::string out;
  // The limit keeps 4 * size + 1 within an int: 536870911 characters need 2147483645 bytes. Longer
  // text gives "".
  if (text == nullptr || size == 0 || size > (INT_MAX - 1) / 4) return out;
  // Room for the longest form, four bytes a character, in one pass.
  out.resize(4 * size + 1);
  const int written =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), &out[0],
                          static_cast<int>(out.size()), nullptr, nullptr);
  // The length was passed explicitly, so the count includes no terminator. Three characters of 1,
  // 2 and 3 bytes get a 13-byte buffer that is cut to 6.
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return out;
}

std::string BstrToUtf8(BSTR text) {
  return text == nullptr ? std::string() : ToUtf8(text, SysStringLen(text));
}

std::wstring FromUtf8(const char* bytes, size_t size) {
  std::wstring out;
  if (bytes == nullptr || size == 0 || size > INT_MAX) return out;
  // UTF-8 never has fewer bytes than the wide text has units, so the byte count is room enough.
  out.resize(size);
  const int written =
      MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), &out[0],
                          static_cast<int>(size));
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return out;
}

std::wstring FromUtf8(const xmlChar* text) {
  if (text == nullptr) return std::wstring();
  const char* bytes = reinterpret_cast<const char*>(text);
  return FromUtf8(bytes, std::strlen(bytes));
}

HRESULT MakeBstr(const std::wstring& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT MakeBstrFromUtf8(const xmlChar* text, BSTR* out) {
  return MakeBstr(FromUtf8(text), out);
}

HRESULT MakeBstrVariant(const xmlChar* text, VARIANT* out) {
  VariantInit(out);
  BSTR value = nullptr;
  const HRESULT hr = MakeBstrFromUtf8(text, &value);
  // On failure *out is still VT_EMPTY from VariantInit, so the caller may clear it either way.
  if (FAILED(hr)) return hr;
  out->vt = VT_BSTR;
  out->bstrVal = value;
  return S_OK;
}

bool VariantText(const VARIANT& value, std::string* utf8) {
  VARIANT text;
  VariantInit(&text);
  // The conversion goes into a temporary, leaving the caller's variant untouched. VT_EMPTY becomes
  // "", but VT_NULL cannot be converted and gives false.
  if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return false;
  *utf8 = BstrToUtf8(text.bstrVal);
  VariantClear(&text);
  return true;
}

void LibraryInit() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

// The old handlers are read before the body replaces them. Nested scopes must end in reverse
// order, or an inner one would restore the wrong handlers.
QuietScope::QuietScope()
    : generic_(xmlGenericError),
      generic_context_(xmlGenericErrorContext),
      structured_(xmlStructuredError),
      structured_context_(xmlStructuredErrorContext) {
  xmlSetGenericErrorFunc(nullptr, IgnoreGeneric);
  xmlSetStructuredErrorFunc(nullptr, IgnoreStructured);
}

QuietScope::~QuietScope() {
  xmlSetGenericErrorFunc(generic_context_, generic_);
  xmlSetStructuredErrorFunc(structured_context_, structured_);
}

}  // namespace msxml
}  // namespace winapi
