/*
 * Converts between wide strings and UTF-8 in one pass: each conversion sizes its buffer for the
 * worst case, converts, and cuts it to the length written. Failure and oversized input give an
 * empty string, so callers cannot tell them from empty text.
 */
#include "xml/qvxml_text.h"

#include <climits>
#include <cstring>
#include <cwchar>

namespace qvlib {

std::string XmlToUtf8(const wchar_t* text) {
  std::string out;
  if (text == nullptr || *text == L'\0') return out;
  // One pass into room for the longest form: four bytes a character.
  const size_t length = std::wcslen(text);
  // Keeps 4 * length + 1 within the int that the Windows call takes.
  if (length > (INT_MAX - 1) / 4) return out;
  out.resize(4 * length + 1);
  const int written =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0],
                          static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return out;
}

std::wstring XmlFromUtf8(const char* bytes, size_t length) {
  std::wstring out;
  if (bytes == nullptr || length == 0 || length > INT_MAX) return out;
  // A byte never yields more than one character, so one pass suffices.
  out.resize(length);
  const int written = MultiByteToWideChar(CP_UTF8, 0, bytes,
                                          static_cast<int>(length), &out[0],
                                          static_cast<int>(length));
  // The two bytes of an accented letter such as é reserve 2 characters and leave 1.
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return out;
}

std::wstring XmlFromUtf8(const xmlChar* text) {
  if (text == nullptr) return std::wstring();
  const char* bytes = XmlCharsAsText(text);
  return XmlFromUtf8(bytes, std::strlen(bytes));
}

// The caller frees the BSTR with SysFreeString.
HRESULT XmlMakeBstr(const std::wstring& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace qvlib
