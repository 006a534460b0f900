/*
 * Applies a registry script, given as text or as a module resource, to the registry, or takes it
 * back out. Both kinds of call meet in Run, which has the whole script parsed into a tree of keys
 * with the stored replacements applied, then walks that tree root by root. Registering works from
 * the top down, while unregistering clears the children before it decides about their parent.
 * Replacements must be added before the call that uses them and stay until cleared. Resource,
 * parse and registry failures leave a description in error_text_.
 */
#include <atl/registrar.h>

#include <string>
#include <vector>

#include "registrar/script.h"

namespace atl {
namespace {

using registrar_internal::KeyRule;
using registrar_internal::ScriptKey;
using registrar_internal::ScriptRoot;
using registrar_internal::ScriptValue;

// Closes its handle at the end of the scope, so the early returns in the walks below do not leak
// it. Copying is deleted because two owners would close the same handle twice.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Deleting what is already absent counts as done, so an unregistration can be repeated and Run can
// undo a script that was only partly written.
bool IsGone(LSTATUS status) {
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

// Goes depth first: a key is opened or created under its parent's handle, given its values, then
// passed down as the parent of its subkeys. It stops at the first error and leaves the cleanup to
// Run.
LSTATUS RegisterKeys(HKEY parent, const std::vector<ScriptKey>& keys) {
  for (const ScriptKey& key : keys) {
    // ForceRemove clears the old tree and falls through to create the key afresh. Delete ends
    // here, so nothing listed beneath it is written.
    if (key.rule == KeyRule::kDelete || key.rule == KeyRule::kForceRemove) {
      const LSTATUS status = RegDeleteTreeW(parent, key.name.c_str());
      if (status != ERROR_SUCCESS && !IsGone(status)) return status;
      if (key.rule == KeyRule::kDelete) continue;
    }
    Key opened;
    LSTATUS status = RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, 0,
                                     KEY_ALL_ACCESS, nullptr, opened.out(), nullptr);
    if (status != ERROR_SUCCESS) return status;
    for (const ScriptValue& value : key.values) {
      status = RegSetValueExW(opened.get(), value.name.empty() ? nullptr : value.name.c_str(), 0,
                              value.type, value.data.data(),
                              static_cast<DWORD>(value.data.size()));
      if (status != ERROR_SUCCESS) return status;
    }
    status = RegisterKeys(opened.get(), key.subkeys);
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

bool HasSubkeys(HKEY key) {
  DWORD subkeys = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    // Unknown: keeping a key is the safe answer.
    return true;
  }
  return subkeys != 0;
}

LSTATUS UnregisterKeys(HKEY parent, const std::vector<ScriptKey>& keys) {
  for (const ScriptKey& key : keys) {
    // Registration created nothing for a Delete key, so there is nothing to take back.
    if (key.rule == KeyRule::kDelete) continue;
    if (key.rule == KeyRule::kForceRemove) {
      const LSTATUS status = RegDeleteTreeW(parent, key.name.c_str());
      if (status != ERROR_SUCCESS && !IsGone(status)) return status;
      continue;
    }
    // The handle lives in an inner scope so that it is closed before RegDeleteKeyW is called on
    // the same key.
    bool empty = false;
    {
      Key opened;
      LSTATUS status =
          RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_ALL_ACCESS, opened.out());
      if (IsGone(status)) continue;
      if (status != ERROR_SUCCESS) return status;
      for (const ScriptValue& value : key.values) {
        if (value.name.empty()) continue;  // goes with its key
        status = RegDeleteValueW(opened.get(), value.name.c_str());
        if (status != ERROR_SUCCESS && !IsGone(status)) return status;
      }
      status = UnregisterKeys(opened.get(), key.subkeys);
      if (status != ERROR_SUCCESS) return status;
      // Asked only after the children were handled, so a subkey still present is one the script
      // did not list or one that had to stay. Either keeps this key too; leftover values do not.
      empty = !HasSubkeys(opened.get());
    }
    if (key.rule == KeyRule::kNoRemove || !empty) continue;
    const LSTATUS status = RegDeleteKeyW(parent, key.name.c_str());
    if (status != ERROR_SUCCESS && !IsGone(status)) return status;
  }
  return ERROR_SUCCESS;
}

// The script text of a resource: UTF-16LE after its mark, else UTF-8. It
// ends at the first NUL, as a resource compiled with a terminator does.
bool DecodeScript(const BYTE* bytes, DWORD size, std::wstring* text) {
  text->clear();
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    for (DWORD i = 2; i + 1 < size; i += 2) {
      unsigned unit = bytes[i] | (bytes[i + 1] << 8);
      if (unit == 0) break;
      // A surrogate pair is folded into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600. An unpaired half is passed on as it is.
      if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < size) {
        const unsigned low = bytes[i + 2] | (bytes[i + 3] << 8);
        if (low >= 0xDC00 && low < 0xE000) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
      *text += static_cast<wchar_t>(unit);
    }
    return true;
  }
  DWORD length = 0;
  while (length < size && bytes[length] != 0) ++length;
  // Empty text is a valid script without roots. It has to return here because MultiByteToWideChar
  // fails on a length of zero.
  if (length == 0) return true;
  const int count = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<LPCSTR>(bytes),
                                        static_cast<int>(length), nullptr, 0);
  if (count <= 0) return false;
  text->resize(static_cast<size_t>(count));
  MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<LPCSTR>(bytes), static_cast<int>(length),
                      &(*text)[0], count);
  return true;
}

}  // namespace

HRESULT CRegObject::AddReplacement(LPCWSTR key, LPCWSTR item) {
  if (key == nullptr || *key == L'\0' || item == nullptr) return E_INVALIDARG;
  // Names are matched without regard to case and an existing one is overwritten, so the list holds
  // one entry per name.
  for (auto& entry : replacements_) {
    if (_wcsicmp(entry.first.c_str(), key) == 0) {
      entry.second = item;
      return S_OK;
    }
  }
  replacements_.emplace_back(key, item);
  return S_OK;
}

HRESULT CRegObject::ClearReplacements() {
  replacements_.clear();
  return S_OK;
}

HRESULT CRegObject::StringRegister(LPCWSTR script) {
  if (script == nullptr) return E_INVALIDARG;
  return Run(script, true);
}

HRESULT CRegObject::StringUnregister(LPCWSTR script) {
  if (script == nullptr) return E_INVALIDARG;
  return Run(script, false);
}

HRESULT CRegObject::ResourceRegister(HMODULE module, UINT id, LPCWSTR type) {
  return RunResource(module, id, type, true);
}

HRESULT CRegObject::ResourceUnregister(HMODULE module, UINT id, LPCWSTR type) {
  return RunResource(module, id, type, false);
}

HRESULT CRegObject::RunResource(HMODULE module, UINT id, LPCWSTR type, bool do_register) {
  error_text_.clear();
  if (type == nullptr) return E_INVALIDARG;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (found == nullptr) {
    // Read before the message is built, since later calls may change the thread's last error.
    const DWORD code = GetLastError();
    error_text_ = L"no script resource " + std::to_wstring(id);
    return HRESULT_FROM_WIN32(code);
  }
  const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
  std::wstring text;
  if (bytes == nullptr || !DecodeScript(bytes, SizeofResource(module, found), &text)) {
    error_text_ = L"script resource " + std::to_wstring(id) + L" is not text";
    return DISP_E_EXCEPTION;
  }
  return Run(text, do_register);
}

HRESULT CRegObject::Run(const std::wstring& script, bool do_register) {
  error_text_.clear();
  std::vector<ScriptRoot> roots;
  // The parse finishes before the first write, so a syntax error leaves the registry untouched.
  if (!registrar_internal::ParseScript(script, replacements_, &roots, &error_text_)) {
    return DISP_E_EXCEPTION;
  }
  for (const ScriptRoot& root : roots) {
    const LSTATUS status =
        do_register ? RegisterKeys(root.root, root.keys) : UnregisterKeys(root.root, root.keys);
    if (status != ERROR_SUCCESS) {
      error_text_ = L"registry error " + std::to_wstring(status);
      // A half-registered server is worse than none: take back what this
      // script wrote, then report the failure that stopped it.
      if (do_register) {
        // Walks all roots, including those not reached, which is harmless where keys are absent
        // because IsGone accepts them. The results are ignored so that the first error is the one
        // returned.
        for (const ScriptRoot& undo : roots) UnregisterKeys(undo.root, undo.keys);
      }
      return HRESULT_FROM_WIN32(status);
    }
  }
  return S_OK;
}

}  // namespace atl
