// BSTR: the characters are preceded by their length in bytes (4 bytes,
// directly before the first character) and followed by a terminator that
// the length does not count. The block starts 8 bytes before the text, so
// the text is as aligned as a wide string needs.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <zarazod/wintypes.h>

namespace {

constexpr size_t kHeader = 8;

BSTR Allocate(const OLECHAR* source, size_t length) {
  const size_t bytes_limit = UINT32_MAX;
  if (length > bytes_limit / sizeof(OLECHAR)) return nullptr;
  const size_t bytes = length * sizeof(OLECHAR);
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
  text[length] = L'\0';
  return text;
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

}  // extern "C"
