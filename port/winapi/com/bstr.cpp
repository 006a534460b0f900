// BSTR: the characters are preceded by their length in bytes (4 bytes,
// directly before the first character) and followed by a terminator that
// the length does not count. The block starts 8 bytes before the text, so
// the text is as aligned as a wide string needs.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <oleauto.h>
#include <zarazod/wintypes.h>

namespace {

constexpr size_t kHeader = 8;

// `bytes` of text (whole characters or not, for SysAllocStringByteLen)
// and a full wide terminator after them.
BSTR AllocateBytes(const void* source, size_t bytes) {
  if (bytes > UINT32_MAX) return nullptr;
  char* block = static_cast<char*>(malloc(kHeader + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  uint32_t prefix = static_cast<uint32_t>(bytes);
  memcpy(block + kHeader - sizeof prefix, &prefix, sizeof prefix);
  BSTR text = reinterpret_cast<BSTR>(block + kHeader);
  if (source) {
    memcpy(text, source, bytes);
  } else {
    // SysAllocStringLen with no source: the characters are left to the
    // caller; zeroed here so nothing stale leaks into them.
    memset(text, 0, bytes);
  }
  const OLECHAR terminator = L'\0';
  memcpy(reinterpret_cast<char*>(text) + bytes, &terminator, sizeof terminator);
  return text;
}

BSTR Allocate(const OLECHAR* source, size_t length) {
  const size_t bytes_limit = UINT32_MAX;
  if (length > bytes_limit / sizeof(OLECHAR)) return nullptr;
  return AllocateBytes(source, length * sizeof(OLECHAR));
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  return Allocate(psz, wcslen(psz));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  return Allocate(strIn, ui);
}

void SysFreeString(BSTR bstrString) {
  if (bstrString) free(reinterpret_cast<char*>(bstrString) - kHeader);
}

UINT SysStringLen(BSTR pbstr) {
  if (!pbstr) return 0;
  uint32_t prefix;
  memcpy(&prefix, reinterpret_cast<char*>(pbstr) - sizeof prefix, sizeof prefix);
  return prefix / sizeof(OLECHAR);
}


UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  uint32_t prefix;
  memcpy(&prefix, reinterpret_cast<char*>(bstr) - sizeof prefix, sizeof prefix);
  return prefix;
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
  return AllocateBytes(psz, len);
}

// The new string is made before the old one is freed, so psz may point
// into *pbstr.
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  BSTR fresh = nullptr;
  if (psz) {
    fresh = SysAllocString(psz);
    if (!fresh) return FALSE;
  }
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  BSTR fresh = SysAllocStringLen(psz, len);
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

}  // extern "C"
