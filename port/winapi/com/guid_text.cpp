// GUIDs as registry text: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <string.h>
#include <wchar.h>

#include <objbase.h>

namespace {

// 32 hex digits, 4 hyphens and 2 braces.
constexpr int kBracedLength = 38;  // without the terminator

// Fills `out` from the right, so the width is fixed and leading zeros are kept: 0x1F with 4 digits
// gives "001F". No terminator is written.
void PutHex(uint64_t value, int digits, wchar_t* out) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = kDigits[value & 0xF];
    value >>= 4;
  }
}

// `out` must have room for kBracedLength + 1 characters, as the terminator is written too.
void Format(REFGUID guid, wchar_t* out) {
  wchar_t* p = out;
  *p++ = L'{';
  PutHex(guid.Data1, 8, p);
  p += 8;
  *p++ = L'-';
  PutHex(guid.Data2, 4, p);
  p += 4;
  *p++ = L'-';
  PutHex(guid.Data3, 4, p);
  p += 4;
  *p++ = L'-';
  for (int i = 0; i < 8; ++i) {
    // Splits the eight bytes into groups of 4 and 12 digits.
    if (i == 2) *p++ = L'-';
    PutHex(guid.Data4[i], 2, p);
    p += 2;
  }
  *p++ = L'}';
  *p = L'\0';
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// `*value` is set only when all the digits are valid.
bool ReadHex(const wchar_t* text, int digits, uint64_t* value) {
  uint64_t v = 0;
  for (int i = 0; i < digits; ++i) {
    const int d = HexValue(text[i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  *value = v;
  return true;
}

bool Parse(LPCOLESTR text, GUID* guid) {
  // The exact length keeps all the fixed offsets below inside the text.
  if (!text || wcslen(text) != kBracedLength) return false;
  if (text[0] != L'{' || text[9] != L'-' || text[14] != L'-' ||
      text[19] != L'-' || text[24] != L'-' || text[37] != L'}') {
    return false;
  }
  uint64_t v;
  // Filled apart from `*guid`, which stays untouched when a later digit is bad.
  GUID g;
  if (!ReadHex(text + 1, 8, &v)) return false;
  g.Data1 = static_cast<DWORD>(v);
  if (!ReadHex(text + 10, 4, &v)) return false;
  g.Data2 = static_cast<WORD>(v);
  if (!ReadHex(text + 15, 4, &v)) return false;
  g.Data3 = static_cast<WORD>(v);
  // Offsets of the byte pairs; the step from 22 to 25 passes the hyphen at 24.
  static const int kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text + kByteAt[i], 2, &v)) return false;
    g.Data4[i] = static_cast<BYTE>(v);
  }
  *guid = g;
  return true;
}

// On success the caller owns the text and frees it with CoTaskMemFree.
HRESULT AllocatedText(REFGUID guid, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  *out = static_cast<LPOLESTR>(
      CoTaskMemAlloc((kBracedLength + 1) * sizeof(OLECHAR)));
  if (!*out) return E_OUTOFMEMORY;
  Format(guid, *out);
  return S_OK;
}

}  // namespace

extern "C" {

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  // The result counts the terminator, so success gives 39; 0 means that nothing was written.
  if (!lpsz || cchMax < kBracedLength + 1) return 0;
  Format(rguid, lpsz);
  return kBracedLength + 1;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  return AllocatedText(rclsid, lplpsz);
}

HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) {
  return AllocatedText(rclsid, lplpsz);
}

// A null or malformed text gives GUID_NULL and CO_E_CLASSSTRING; IIDFromString answers the same
// input with E_INVALIDARG.
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (!pclsid) return E_INVALIDARG;
  if (Parse(lpsz, pclsid)) return S_OK;
  *pclsid = GUID_NULL;
  return CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  if (!lpiid) return E_INVALIDARG;
  if (Parse(lpsz, lpiid)) return S_OK;
  *lpiid = GUID_NULL;
  return E_INVALIDARG;
}

}  // extern "C"
