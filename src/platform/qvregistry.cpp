// CQVRegistry::ReadString.
#include "platform/qvregistry.h"

#include <string>

namespace qvlib {

CQVRegistry::CQVRegistry() = default;
CQVRegistry::~CQVRegistry() = default;

int CQVRegistry::ReadString(HKEY hKey, const wchar_t* subKey,
                            const wchar_t* valueName, CQVString& out) {
  HKEY key = nullptr;
  LSTATUS code = RegOpenKeyExW(hKey, subKey, 0, KEY_READ, &key);
  if (code != ERROR_SUCCESS) return m_error.SetError(static_cast<DWORD>(code)), 0;
  DWORD size = 0;
  code = RegQueryValueExW(key, valueName, nullptr, nullptr, nullptr, &size);
  if (code != ERROR_SUCCESS) {
    RegCloseKey(key);
    return m_error.SetError(static_cast<DWORD>(code)), 0;
  }
  // One byte more than asked keeps the allocation non-empty for an empty
  // value; it is never read as data.
  const HANDLE heap = GetProcessHeap();
  auto* data = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, size + 1));
  if (!data) {
    RegCloseKey(key);
    return m_error.SetError(ERROR_OUTOFMEMORY), 0;
  }
  // The value may have grown since it was measured; what we got is what we
  // have room for, and a second failure is reported as it is.
  code = RegQueryValueExW(key, valueName, nullptr, nullptr, data, &size);
  RegCloseKey(key);
  if (code != ERROR_SUCCESS) {
    HeapFree(heap, 0, data);
    return m_error.SetError(static_cast<DWORD>(code)), 0;
  }
  const auto* chars = reinterpret_cast<const wchar_t*>(data);
  const size_t count = size / sizeof(wchar_t);
  size_t length = 0;
  while (length < count && chars[length] != L'\0') ++length;
  out = std::wstring(chars, length);
  HeapFree(heap, 0, data);
  m_error.SetError(ERROR_SUCCESS);
  return 1;
}

}  // namespace qvlib
