// Code-page conversions. Every narrow code page of this platform is UTF-8,
// and a wide character holds a whole code point, so both directions are
// UTF-8 <-> UTF-32 with the Win32 conventions around them.
#include <string.h>

#include <winapi/errors.h>

#include "utf8.h"

namespace {

// The code page is only checked, never used to pick a table: all four accepted values lead to the
// same UTF-8 conversion.
bool IsKnownCodePage(UINT code_page) {
  return code_page == CP_ACP || code_page == CP_OEMCP ||
         code_page == CP_THREAD_ACP || code_page == CP_UTF8;
}

// The default character of WideCharToMultiByte: "?" or the first whole
// UTF-8 character of the caller's string.
struct DefaultChar {
  char bytes[4] = {'?'};
  size_t length = 1;

  // The "?" set by the member initialisers stays in force when the caller gives null, an empty
  // string or one whose first character does not decode.
  explicit DefaultChar(LPCSTR given) {
    if (!given || !*given) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(given);
    uint32_t cp;
    bool valid;
    // strnlen stops the decoder at the terminator of a short string, and its cap of 4, the longest
    // UTF-8 form, keeps n within bytes. Only the first character counts: "é!" gives a length of 2.
    size_t n = winapi::utf8::Decode(p, p + strnlen(given, 4), &cp, &valid);
    if (!valid) return;
    memcpy(bytes, given, n);
    length = n;
  }
};

}  // namespace

extern "C" {

UINT GetACP(void) { return CP_UTF8; }

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                        int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar) {
  if (!IsKnownCodePage(CodePage)) return winapi::FailWith(ERROR_INVALID_PARAMETER);
  if (dwFlags & ~static_cast<DWORD>(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS))
    return winapi::FailWith(ERROR_INVALID_FLAGS);
  // -1 is the only negative source length accepted. A null destination is allowed only with a size
  // of 0, which asks for the length, and converting a string onto itself is refused.
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 ||
      cchWideChar < 0 || (!lpWideCharStr && cchWideChar != 0) ||
      (lpWideCharStr && static_cast<const void*>(lpWideCharStr) ==
                            static_cast<const void*>(lpMultiByteStr)))
    return winapi::FailWith(ERROR_INVALID_PARAMETER);

  // -1: up to and including the terminator, which converts like any other
  // character.
  size_t size = cbMultiByte == -1 ? strlen(lpMultiByteStr) + 1
                                  : static_cast<size_t>(cbMultiByte);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
  const unsigned char* end = p + size;
  const bool strict = dwFlags & MB_ERR_INVALID_CHARS;
  // The size alone decides this, so a non-null destination with a size of 0 is left untouched.
  const bool measuring = cchWideChar == 0;
  size_t produced = 0;
  while (p < end) {
    uint32_t cp;
    bool valid;
    // Decode's result is the number of bytes consumed. Without MB_ERR_INVALID_CHARS an invalid
    // sequence does not stop the loop: the cp that Decode gives for it counts as one character.
    p += winapi::utf8::Decode(p, end, &cp, &valid);
    if (!valid && strict) return winapi::FailWith(ERROR_NO_UNICODE_TRANSLATION);
    if (!measuring) {
      // Tested before the store, so an exact fit succeeds. With room for 3, "abc" passed with
      // length 3 fits, while the same text passed with -1 needs 4 and fails at the terminator,
      // after three characters have been stored.
      if (produced == static_cast<size_t>(cchWideChar))
        return winapi::FailWith(ERROR_INSUFFICIENT_BUFFER);
      lpWideCharStr[produced] = static_cast<wchar_t>(cp);
    }
    ++produced;
  }
  if (produced > 0x7FFFFFFF) return winapi::FailWith(ERROR_INSUFFICIENT_BUFFER);
  // The terminator is counted only if the source length covered it: "ab" returns 3 with -1 and 2
  // with a length of 2.
  return static_cast<int>(produced);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                        int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
  if (!IsKnownCodePage(CodePage)) return winapi::FailWith(ERROR_INVALID_PARAMETER);
  if (dwFlags & ~static_cast<DWORD>(WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS |
                                    WC_ERR_INVALID_CHARS))
    return winapi::FailWith(ERROR_INVALID_FLAGS);
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 ||
      cbMultiByte < 0 || (!lpMultiByteStr && cbMultiByte != 0) ||
      (lpMultiByteStr && static_cast<const void*>(lpWideCharStr) ==
                             static_cast<const void*>(lpMultiByteStr)))
    return winapi::FailWith(ERROR_INVALID_PARAMETER);

  size_t count = cchWideChar == -1 ? wcslen(lpWideCharStr) + 1
                                   : static_cast<size_t>(cchWideChar);
  // Decoded once, before the loop, since each unencodable character reuses the same replacement
  // bytes.
  const DefaultChar fallback(lpDefaultChar);
  const bool strict = dwFlags & WC_ERR_INVALID_CHARS;
  const bool measuring = cbMultiByte == 0;
  const size_t room = static_cast<size_t>(cbMultiByte);
  // Cleared before the loop, so it stays FALSE unless a replacement happens. Calls refused by the
  // checks above leave the caller's variable as it was.
  if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
  size_t produced = 0;
  for (size_t i = 0; i < count; ++i) {
    char bytes[4];
    size_t n = winapi::utf8::Encode(static_cast<uint32_t>(lpWideCharStr[i]), bytes);
    const char* source = bytes;
    // A length of 0 is how Encode reports a value it cannot represent; bytes is not used in that
    // case.
    if (n == 0) {
      // Lone surrogates and values beyond U+10FFFF have no UTF-8 form.
      if (strict) return winapi::FailWith(ERROR_NO_UNICODE_TRANSLATION);
      // This also happens while measuring, so the sizing call already tells whether a replacement
      // will be needed.
      if (lpUsedDefaultChar) *lpUsedDefaultChar = TRUE;
      source = fallback.bytes;
      n = fallback.length;
    }
    // With room for 4, "a€" takes 1 + 3 bytes and fits; another "€" would need 7 and fails,
    // leaving the first 4 bytes in the buffer.
    if (!measuring) {
      // A character is written whole or not at all.
      if (produced + n > room) return winapi::FailWith(ERROR_INSUFFICIENT_BUFFER);
      memcpy(lpMultiByteStr + produced, source, n);
    }
    // n is the replacement's length where one was used, so the measured size matches what a
    // writing call with the same default character produces.
    produced += n;
  }
  if (produced > 0x7FFFFFFF) return winapi::FailWith(ERROR_INSUFFICIENT_BUFFER);
  return static_cast<int>(produced);
}

}  // extern "C"
