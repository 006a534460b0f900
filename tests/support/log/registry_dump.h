// Reads a registry subtree back as sorted lines "Key\Sub|name=data", so a
// test can compare the whole of what was written.
#ifndef ZARAZOD_TESTS_SUPPORT_LOG_REGISTRY_DUMP_H_
#define ZARAZOD_TESTS_SUPPORT_LOG_REGISTRY_DUMP_H_

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zztest {

// Appends the key's own path, then its values, then recurses into its subkeys, so a key without
// values still leaves a line. The order is that of the enumeration; DumpTree sorts at the end.
inline void DumpKey(HKEY key, const std::wstring& path, std::vector<std::wstring>* out) {
  out->push_back(path);
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    DWORD name_size = 512;
    BYTE data[4096];
    DWORD data_size = sizeof data;
    DWORD type = 0;
    // Both sizes go in as capacities and come back as lengths, so they are set afresh for each
    // value.
    if (RegEnumValueW(key, i, name, &name_size, nullptr, &type, data, &data_size) !=
        ERROR_SUCCESS) {
      break;
    }
    std::wstring text;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      // The size is in bytes, and stored text may or may not carry its terminator, so the text is
      // cut at the first null.
      text.assign(reinterpret_cast<const wchar_t*>(data), data_size / sizeof(wchar_t));
      text.resize(wcsnlen(text.c_str(), text.size()));
    } else if (type == REG_DWORD) {
      text = L"dword:" + std::to_wstring(*reinterpret_cast<const DWORD*>(data));
    } else {
      text = L"type" + std::to_wstring(type);
    }
    // A key's default value has an empty name and shows as "Key|@=text".
    out->push_back(path + L"|" + (name_size ? name : L"@") + L"=" + text);
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    DWORD name_size = 512;
    if (RegEnumKeyExW(key, i, name, &name_size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    DumpKey(child, path.empty() ? name : path + L"\\" + name, out);
    RegCloseKey(child);
  }
}

// Every key and value below `subkey` of `root`; the key itself is "".
inline std::vector<std::wstring> DumpTree(HKEY root, const wchar_t* subkey) {
  std::vector<std::wstring> out;
  HKEY key = nullptr;
  // A key that cannot be opened gives no lines at all, while an existing empty key gives one line,
  // "".
  if (RegOpenKeyExW(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  DumpKey(key, L"", &out);
  RegCloseKey(key);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace zztest

#endif  // ZARAZOD_TESTS_SUPPORT_LOG_REGISTRY_DUMP_H_
