// Where a class's in-process server is registered:
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, default value (REG_SZ,
// or REG_EXPAND_SZ with %NAME% taken from the environment).
#include "inproc_servers.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include <winreg.h>
#include <winapi/path.h>

namespace winapi {
namespace com_internal {
namespace {

class KeyHandle {
 public:
  KeyHandle() = default;
  ~KeyHandle() {
    if (key_) RegCloseKey(key_);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// %NAME% from the environment; an unknown name stays as written, as
// ExpandEnvironmentStrings leaves it.
std::wstring Expand(const std::wstring& text) {
  std::wstring out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find(L'%', i);
    const size_t close =
        open == std::wstring::npos ? open : text.find(L'%', open + 1);
    if (close == std::wstring::npos) {
      out.append(text, i, std::wstring::npos);
      break;
    }
    out.append(text, i, open - i);
    const std::wstring name = text.substr(open + 1, close - open - 1);
    const char* value =
        name.empty() ? nullptr : getenv(NameToUtf8(name).c_str());
    if (value) {
      out += TextFromUtf8(value);
    } else {
      out.append(text, open, close - open + 1);
    }
    i = close + 1;
  }
  return out;
}

}  // namespace

bool RegistryInprocServerLookup(REFCLSID clsid, std::wstring* path) {
  wchar_t text[40];
  if (!StringFromGUID2(clsid, text, 40)) return false;
  const std::wstring subkey =
      std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
  KeyHandle key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_QUERY_VALUE,
                    key.out()) != ERROR_SUCCESS) {
    return false;
  }
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return false;
  }
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key.get(), nullptr, nullptr, &type,
                       reinterpret_cast<LPBYTE>(data.data()), &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  // The stored data may or may not carry terminators.
  std::wstring value(data.data(), size / sizeof(wchar_t));
  value.resize(wcsnlen(value.c_str(), value.size()));
  *path = type == REG_EXPAND_SZ ? Expand(value) : value;
  return !path->empty();
}

}  // namespace com_internal
}  // namespace winapi
