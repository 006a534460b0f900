// The Reg* functions over the hive store: key handles, access rights and
// Windows' answers.
#include <string.h>
#include <wchar.h>

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "hive.h"
#include "hive_store.h"
#include "hive_text.h"

namespace winapi {
namespace registry {
namespace {

// What a handle stands for: a key by its path, and the rights it was
// opened with.
struct OpenKey {
  KeyPath path;
  REGSAM access = 0;
  bool predefined = false;
};

class HandleTable final {
 public:
  static HandleTable& Instance() {
    static HandleTable* table = new HandleTable();  // outlives static destructors
    return *table;
  }

  HKEY Add(OpenKey key) {
    std::lock_guard<std::mutex> lock(mutex_);
    next_ += 4;
    keys_.emplace(next_, std::move(key));
    return reinterpret_cast<HKEY>(next_);
  }

  // Roots resolve to their paths with every right.
  bool Find(HKEY handle, OpenKey* key) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    if (handle == HKEY_CLASSES_ROOT) {
      *key = OpenKey{ClassesRootPath(), KEY_ALL_ACCESS, true};
      return true;
    }
    if (handle == HKEY_LOCAL_MACHINE || handle == HKEY_CURRENT_USER ||
        handle == HKEY_USERS) {
      const Root root = handle == HKEY_LOCAL_MACHINE  ? Root::kLocalMachine
                        : handle == HKEY_CURRENT_USER ? Root::kCurrentUser
                                                      : Root::kUsers;
      *key = OpenKey{KeyPath{root, {}}, KEY_ALL_ACCESS, true};
      return true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = keys_.find(value);
    if (it == keys_.end()) return false;
    *key = it->second;
    return true;
  }

  bool Remove(HKEY handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    return keys_.erase(reinterpret_cast<uintptr_t>(handle)) != 0;
  }

 private:
  HandleTable() = default;
  std::mutex mutex_;
  uintptr_t next_ = 0x10000;
  std::unordered_map<uintptr_t, OpenKey> keys_;
};

bool IsRootHandle(HKEY h) {
  return h == HKEY_CLASSES_ROOT || h == HKEY_LOCAL_MACHINE ||
         h == HKEY_CURRENT_USER || h == HKEY_USERS;
}

// Splits "a\b\c" (NULL or "" is no name at all; one trailing backslash is
// allowed). An empty component anywhere else gives ERROR_BAD_PATHNAME, a
// name that the file could not hold ERROR_INVALID_PARAMETER.
LSTATUS SplitSubKey(LPCWSTR sub_key, std::vector<std::wstring>* names) {
  if (!sub_key || !*sub_key) return ERROR_SUCCESS;
  std::wstring_view rest(sub_key);
  if (rest.back() == L'\\') rest.remove_suffix(1);
  while (true) {
    const size_t slash = rest.find(L'\\');
    const std::wstring_view name = rest.substr(0, slash);
    if (name.empty()) return ERROR_BAD_PATHNAME;
    if (!IsStorableName(name)) return ERROR_INVALID_PARAMETER;
    names->emplace_back(name);
    if (slash == std::wstring_view::npos) return ERROR_SUCCESS;
    rest = rest.substr(slash + 1);
  }
}

std::wstring ValueName(LPCWSTR name) { return name ? name : L""; }

// A predefined key always exists, even when the file has nothing under it
// yet (HKEY_CLASSES_ROOT lives below two keys that may be missing).
const Key* FindBase(const Hive& hive, const OpenKey& open) {
  static const Key* const kEmpty = new Key(L"");
  const Key* key = hive.Find(open.path);
  if (!key && open.predefined) return kEmpty;
  return key;
}

LSTATUS ResolveHandle(HKEY handle, OpenKey* open) {
  return HandleTable::Instance().Find(handle, open) ? ERROR_SUCCESS
                                                    : ERROR_INVALID_HANDLE;
}

// Copies `size` bytes to the caller's buffer as RegQueryValueExW does.
LSTATUS CopyData(const std::vector<BYTE>& data, LPBYTE out, LPDWORD out_size) {
  const DWORD size = static_cast<DWORD>(data.size());
  if (!out_size) return out ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  if (!out) {
    *out_size = size;
    return ERROR_SUCCESS;
  }
  if (*out_size < size) {
    *out_size = size;
    return ERROR_MORE_DATA;
  }
  if (size != 0) memcpy(out, data.data(), size);
  *out_size = size;
  return ERROR_SUCCESS;
}

// Copies a name with its terminator; *count is the buffer's size in
// characters on entry and the name's length on success.
LSTATUS CopyName(const std::wstring& name, LPWSTR out, LPDWORD count) {
  if (!out || !count) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *count) return ERROR_MORE_DATA;
  wmemcpy(out, name.c_str(), name.size() + 1);
  *count = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// The key behind `handle` in *base, and the key `sub_key` names below it
// in *target; *same is whether `sub_key` names no further key.
LSTATUS ResolveSubKey(HKEY handle, LPCWSTR sub_key, OpenKey* base, KeyPath* target,
                      bool* same) {
  LSTATUS code = ResolveHandle(handle, base);
  if (code != ERROR_SUCCESS) return code;
  std::vector<std::wstring> names;
  code = SplitSubKey(sub_key, &names);
  if (code != ERROR_SUCCESS) return code;
  *target = base->path;
  target->names.insert(target->names.end(), names.begin(), names.end());
  *same = names.empty();
  return ERROR_SUCCESS;
}

// Deletes the key at base + lpSubKey: `tree` with everything below it,
// otherwise only a key without subkeys.
LSTATUS DeleteKey(HKEY hKey, LPCWSTR lpSubKey, bool tree) {
  OpenKey base;
  KeyPath target;
  bool same = false;
  const LSTATUS code = ResolveSubKey(hKey, lpSubKey, &base, &target, &same);
  if (code != ERROR_SUCCESS) return code;
  const bool whole_content = tree && same;
  if (!whole_content && (target.names.empty() || (same && IsRootHandle(hKey)))) {
    return ERROR_ACCESS_DENIED;  // a root cannot go
  }
  return HiveStore::Instance().Change([&](Hive* hive, bool* changed) -> LSTATUS {
    if (!base.predefined && !hive->Find(base.path)) return ERROR_KEY_DELETED;
    Key* key = hive->Find(target);
    if (!key) return ERROR_FILE_NOT_FOUND;
    if (whole_content) {
      *changed = !key->children().empty() || !key->values().empty();
      key->ClearChildren();
      key->ClearValues();
      return ERROR_SUCCESS;
    }
    if (!tree && !key->children().empty()) return ERROR_ACCESS_DENIED;
    KeyPath parent_path = target;
    const std::wstring last = parent_path.names.back();
    parent_path.names.pop_back();
    hive->Find(parent_path)->RemoveChild(last);
    *changed = true;
    return ERROR_SUCCESS;
  });
}

}  // namespace
}  // namespace registry
}  // namespace winapi

using winapi::registry::CopyData;
using winapi::registry::CopyName;
using winapi::registry::DeleteKey;
using winapi::registry::FindBase;
using winapi::registry::HandleTable;
using winapi::registry::Hive;
using winapi::registry::HiveStore;
using winapi::registry::IsRootHandle;
using winapi::registry::Key;
using winapi::registry::KeyPath;
using winapi::registry::OpenKey;
using winapi::registry::ResolveHandle;
using winapi::registry::ResolveSubKey;
using winapi::registry::Value;
using winapi::registry::ValueName;

extern "C" {

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/,
                      REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  OpenKey base;
  OpenKey target;
  bool same = false;
  LSTATUS code = ResolveSubKey(hKey, lpSubKey, &base, &target.path, &same);
  if (code != ERROR_SUCCESS) return code;
  target.access = samDesired;
  target.predefined = base.predefined && same;
  code = HiveStore::Instance().Read([&](const Hive& hive, FILETIME) -> LSTATUS {
    if (!FindBase(hive, base)) return ERROR_KEY_DELETED;
    if (same) return ERROR_SUCCESS;
    return hive.Find(target.path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (code != ERROR_SUCCESS) return code;
  *phkResult = HandleTable::Instance().Add(std::move(target));
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*Reserved*/,
                        LPWSTR /*lpClass*/, DWORD /*dwOptions*/,
                        REGSAM samDesired,
                        const SECURITY_ATTRIBUTES* /*lpSecurityAttributes*/,
                        PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  OpenKey base;
  OpenKey target;
  bool same = false;
  LSTATUS code = ResolveSubKey(hKey, lpSubKey, &base, &target.path, &same);
  if (code != ERROR_SUCCESS) return code;
  target.access = samDesired;
  target.predefined = base.predefined && same;
  // The file could not be read back with a deeper key in it.
  if (target.path.names.size() > winapi::registry::kMaxKeyDepth) {
    return ERROR_INVALID_PARAMETER;
  }
  bool created = false;
  // Most calls open what exists (a server registering itself again):
  // answer those from the cache without taking the file's lock.
  code = HiveStore::Instance().Read([&](const Hive& hive, FILETIME) -> LSTATUS {
    return hive.Find(target.path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (code == ERROR_FILE_NOT_FOUND) {
    code = HiveStore::Instance().Change([&](Hive* hive, bool* changed) -> LSTATUS {
      if (!base.predefined && !hive->Find(base.path)) return ERROR_KEY_DELETED;
      if (hive->Find(target.path)) return ERROR_SUCCESS;
      if (!(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      hive->Create(target.path, &created);
      *changed = created;
      return ERROR_SUCCESS;
    });
  }
  if (code != ERROR_SUCCESS) return code;
  if (lpdwDisposition) {
    *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  }
  *phkResult = HandleTable::Instance().Add(std::move(target));
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved,
                         LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved) return ERROR_INVALID_PARAMETER;
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  OpenKey open;
  const LSTATUS code = ResolveHandle(hKey, &open);
  if (code != ERROR_SUCCESS) return code;
  if (!(open.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  const std::wstring name = ValueName(lpValueName);
  return HiveStore::Instance().Read([&](const Hive& hive, FILETIME) -> LSTATUS {
    const Key* key = FindBase(hive, open);
    if (!key) return ERROR_KEY_DELETED;
    const Value* value = key->FindValue(name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (lpType) *lpType = value->type;
    return CopyData(value->data, lpData, lpcbData);
  });
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD /*Reserved*/,
                       DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData != 0) return ERROR_INVALID_PARAMETER;
  OpenKey open;
  const LSTATUS code = ResolveHandle(hKey, &open);
  if (code != ERROR_SUCCESS) return code;
  if (!(open.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  const std::wstring name = ValueName(lpValueName);
  if (!winapi::registry::IsStorableName(name)) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> data(lpData, lpData + cbData);
  return HiveStore::Instance().Change([&](Hive* hive, bool* changed) -> LSTATUS {
    bool created = false;
    Key* key = open.predefined ? hive->Create(open.path, &created) : hive->Find(open.path);
    if (!key) return ERROR_KEY_DELETED;
    *changed = key->SetValue(name, dwType, data) || created;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  OpenKey open;
  const LSTATUS code = ResolveHandle(hKey, &open);
  if (code != ERROR_SUCCESS) return code;
  if (!(open.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  const std::wstring name = ValueName(lpValueName);
  return HiveStore::Instance().Change([&](Hive* hive, bool* changed) -> LSTATUS {
    Key* key = hive->Find(open.path);
    if (!key) return open.predefined ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    *changed = key->RemoveValue(name);
    return *changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  return DeleteKey(hKey, lpSubKey, false);
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  return DeleteKey(hKey, lpSubKey, true);
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName,
                      LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (lpReserved || !lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
  OpenKey open;
  const LSTATUS code = ResolveHandle(hKey, &open);
  if (code != ERROR_SUCCESS) return code;
  if (!(open.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  return HiveStore::Instance().Read([&](const Hive& hive, FILETIME time) -> LSTATUS {
    const Key* key = FindBase(hive, open);
    if (!key) return ERROR_KEY_DELETED;
    if (dwIndex >= key->children().size()) return ERROR_NO_MORE_ITEMS;
    auto it = key->children().begin();
    std::advance(it, dwIndex);
    const LSTATUS copied = CopyName(it->second->name(), lpName, lpcchName);
    if (copied != ERROR_SUCCESS) return copied;
    if (lpClass && lpcchClass && *lpcchClass > 0) {
      lpClass[0] = L'\0';
      *lpcchClass = 0;
    }
    if (lpftLastWriteTime) *lpftLastWriteTime = time;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName,
                      LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  OpenKey open;
  const LSTATUS code = ResolveHandle(hKey, &open);
  if (code != ERROR_SUCCESS) return code;
  if (!(open.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  return HiveStore::Instance().Read([&](const Hive& hive, FILETIME) -> LSTATUS {
    const Key* key = FindBase(hive, open);
    if (!key) return ERROR_KEY_DELETED;
    if (dwIndex >= key->values().size()) return ERROR_NO_MORE_ITEMS;
    const Value& value = key->values()[dwIndex];
    const LSTATUS copied = CopyName(value.name, lpValueName, lpcchValueName);
    if (copied != ERROR_SUCCESS) return copied;
    if (lpType) *lpType = value.type;
    return CopyData(value.data, lpData, lpcbData);
  });
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass,
                         LPDWORD lpReserved, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                         LPDWORD lpcbMaxValueLen,
                         LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime) {
  if (lpReserved) return ERROR_INVALID_PARAMETER;
  OpenKey open;
  const LSTATUS code = ResolveHandle(hKey, &open);
  if (code != ERROR_SUCCESS) return code;
  if (!(open.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  return HiveStore::Instance().Read([&](const Hive& hive, FILETIME time) -> LSTATUS {
    const Key* key = FindBase(hive, open);
    if (!key) return ERROR_KEY_DELETED;
    DWORD longest_key = 0, longest_name = 0, longest_data = 0;
    for (const auto& child : key->children()) {
      longest_key = std::max(longest_key, static_cast<DWORD>(child.second->name().size()));
    }
    for (const Value& v : key->values()) {
      longest_name = std::max(longest_name, static_cast<DWORD>(v.name.size()));
      longest_data = std::max(longest_data, static_cast<DWORD>(v.data.size()));
    }
    if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = L'\0';
    if (lpcchClass) *lpcchClass = 0;
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(key->children().size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = longest_key;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(key->values().size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = longest_name;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = longest_data;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = time;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegCloseKey(HKEY hKey) {
  if (IsRootHandle(hKey)) return ERROR_SUCCESS;
  return HandleTable::Instance().Remove(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // extern "C"
