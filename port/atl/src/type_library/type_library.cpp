/*
 * Registers, unregisters and loads type libraries that modules carry as TYPELIB resources. Loading
 * is the base of the rest: it parses a resource once, caches the object by module and resource
 * number under one lock, and hands out counted references. Registration reads the library's
 * attributes and writes keys under TypeLib and Interface in HKEY_CLASSES_ROOT; removal loads the
 * same library to learn which keys to delete. Lookup by GUID goes the other way, from the
 * registered path back to a module already in the process and then through the same cache.
 */
#include <atl/type_library.h>

#include <string.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <winapi/type_description.h>

#include "library.h"

namespace atl {
namespace {

using typelib_internal::EntryKind;
using typelib_internal::LibraryData;

// The automation marshaler: what a dual interface's proxy/stub is.
const wchar_t kAutomationMarshaler[] = L"{00020424-0000-0000-C000-000000000046}";

// Follows the bitness of the running process, so registration and lookup agree on the subkey when
// both run at the same pointer size.
const wchar_t* PlatformKey() { return sizeof(void*) == 8 ? L"win64" : L"win32"; }

// Owns one registry handle and closes it on scope exit, which lets the helpers below return early.
// Copying is disabled because two owners would close the same handle twice.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // Overwrites the handle without closing an earlier one, so pass it to one open or create call
  // per object.
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

std::wstring GuidText(REFGUID guid) {
  // A GUID in braces takes 38 characters plus the terminator, so 40 is enough.
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

std::wstring VersionText(WORD major, WORD minor) {
  // Type library versions are written in hexadecimal in the registry.
  wchar_t text[16];
  // Version 1.10 becomes "1.a". The longest result, "ffff.ffff", is 9 characters and fits with its
  // terminator.
  _snwprintf(text, 16, L"%x.%x", major, minor);
  return text;
}

// Creates the subkey if it is missing, or opens it, then sets one string value; a null name sets
// the key's default value.
LSTATUS SetText(HKEY parent, const std::wstring& subkey, const wchar_t* name,
                const std::wstring& text) {
  Key key;
  LSTATUS status = RegCreateKeyExW(parent, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                   nullptr, key.out(), nullptr);
  if (status != ERROR_SUCCESS) return status;
  // The registry counts bytes, and a REG_SZ size includes the terminator, hence the + 1.
  return RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Reads a key's default value in two steps, size first and data second. Returns false, leaving
// *text alone, when the key or value is missing or is not REG_SZ.
bool ReadText(HKEY parent, const std::wstring& subkey, std::wstring* text) {
  Key key;
  if (RegOpenKeyExW(parent, subkey.c_str(), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) {
    return false;
  }
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  // A stored string need not end in a terminator, so one extra zero character is reserved. "ab"
  // stored with its terminator is 6 bytes, giving a buffer of 4 characters that is cut back to 2
  // below.
  std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]),
                       &size) != ERROR_SUCCESS) {
    return false;
  }
  data.resize(wcsnlen(data.c_str(), size / sizeof(wchar_t)));
  *text = data;
  return true;
}

// Lets removal count a key that does not exist as removed, so unregistering twice succeeds.
bool IsGone(LSTATUS status) {
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

HRESULT FromStatus(LSTATUS status) {
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

// Index 0 means the default resource, number 1. Mapping it before the cache lookup makes 0 and 1
// share one entry.
UINT ResourceNumber(UINT index) { return index == 0 ? 1 : index; }

// Libraries are parsed once per module and resource and kept for the
// process, like a loaded library that stays mapped.
std::mutex& CacheLock() {
  // Allocated and never deleted, so no destructor runs at process exit while another thread may
  // still hold the lock.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::map<std::pair<HMODULE, UINT>, ITypeLib*>& Cache() {
  static auto* cache = new std::map<std::pair<HMODULE, UINT>, ITypeLib*>;
  return *cache;
}

HRESULT ModulePath(HMODULE module, std::wstring* path) {
  wchar_t buffer[4096];
  const DWORD length = GetModuleFileNameW(module, buffer, 4096);
  // GetModuleFileNameW returns the buffer size when it truncates, so a length of 4096 means the
  // path is incomplete.
  if (length == 0 || length >= 4096) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  path->assign(buffer, length);
  return S_OK;
}

}  // namespace

// Returns a reference the caller must release. A null module means the process's executable,
// resolved first so that it shares a cache entry with the explicit handle.
HRESULT AtlLoadTypeLib(HMODULE module, UINT index, ITypeLib** library) {
  if (library == nullptr) return E_POINTER;
  *library = nullptr;
  const UINT number = ResourceNumber(index);
  HMODULE resolved = module != nullptr ? module : GetModuleHandleW(nullptr);
  // Held through parsing and insertion, so two threads asking for the same library cannot both
  // build it.
  std::lock_guard<std::mutex> hold(CacheLock());
  auto cached = Cache().find({resolved, number});
  if (cached != Cache().end()) {
    cached->second->AddRef();
    *library = cached->second;
    return S_OK;
  }
  HRSRC found = FindResourceW(resolved, MAKEINTRESOURCEW(number), L"TYPELIB");
  if (found == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(resolved, found)));
  const DWORD size = SizeofResource(resolved, found);
  std::string text(bytes, size);
  // Drops everything from the first zero byte on, since resource data may be padded; without a
  // zero byte the whole resource is kept.
  text.resize(strnlen(text.c_str(), text.size()));
  auto* data = new LibraryData;
  std::wstring error;
  if (!typelib_internal::ParseLibrary(text, data, &error)) {
    delete data;
    return TYPE_E_CANTLOADLIBRARY;
  }
  ITypeLib* object = nullptr;
  const HRESULT hr = typelib_internal::CreateTypeLibObject(data, &object);
  if (FAILED(hr)) return hr;
  Cache()[{resolved, number}] = object;
  // The map keeps the reference from creation, and this one is the caller's. Without it the
  // caller's Release could destroy an object that is still cached.
  object->AddRef();
  *library = object;
  return S_OK;
}

HRESULT AtlRegisterTypeLib(HMODULE module, UINT index) {
  ITypeLib* library = nullptr;
  HRESULT hr = AtlLoadTypeLib(module, index, &library);
  if (FAILED(hr)) return hr;
  std::wstring path;
  hr = ModulePath(module, &path);
  TLIBATTR* attr = nullptr;
  if (SUCCEEDED(hr)) hr = library->GetLibAttr(&attr);
  if (FAILED(hr)) {
    library->Release();
    return hr;
  }
  const std::wstring libid = GuidText(attr->guid);
  const std::wstring version = VersionText(attr->wMajorVerNum, attr->wMinorVerNum);
  library->ReleaseTLibAttr(attr);
  const std::wstring base = L"TypeLib\\" + libid + L"\\" + version;
  const UINT number = ResourceNumber(index);
  // Resource 1 is registered as the bare path, and resource 2 of C:\a\x.dll as C:\a\x.dll\2.
  // AtlLoadRegTypeLib takes this form apart again, so the two must change together.
  const std::wstring file = number == 1 ? path : path + L"\\" + std::to_wstring(number);
  const size_t slash = path.rfind(L'\\');
  const std::wstring folder = slash == std::wstring::npos ? path : path.substr(0, slash + 1);

  BSTR help = nullptr;
  library->GetDocumentation(-1, nullptr, &help, nullptr, nullptr);
  LSTATUS status = SetText(HKEY_CLASSES_ROOT, base, nullptr, help ? help : L"");
  SysFreeString(help);
  if (status == ERROR_SUCCESS) {
    status = SetText(HKEY_CLASSES_ROOT, base + L"\\0\\" + PlatformKey(), nullptr, file);
  }
  if (status == ERROR_SUCCESS) status = SetText(HKEY_CLASSES_ROOT, base + L"\\FLAGS", nullptr, L"0");
  if (status == ERROR_SUCCESS) {
    status = SetText(HKEY_CLASSES_ROOT, base + L"\\HELPDIR", nullptr, folder);
  }
  const UINT count = library->GetTypeInfoCount();
  for (UINT i = 0; i < count && status == ERROR_SUCCESS; ++i) {
    TYPEKIND kind = TKIND_INTERFACE;
    library->GetTypeInfoType(i, &kind);
    // Interface keys are written for dispatch types alone. Because kind starts as TKIND_INTERFACE,
    // an entry whose kind cannot be read is skipped too.
    if (kind != TKIND_DISPATCH) continue;
    ITypeInfo* info = nullptr;
    if (FAILED(library->GetTypeInfo(i, &info))) continue;
    TYPEATTR* type = nullptr;
    BSTR name = nullptr;
    if (FAILED(info->GetTypeAttr(&type))) {
      info->Release();
      status = ERROR_OUTOFMEMORY;
      break;
    }
    info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    const std::wstring key = L"Interface\\" + GuidText(type->guid);
    status = SetText(HKEY_CLASSES_ROOT, key, nullptr, name ? name : L"");
    if (status == ERROR_SUCCESS) {
      status = SetText(HKEY_CLASSES_ROOT, key + L"\\ProxyStubClsid", nullptr, kAutomationMarshaler);
    }
    if (status == ERROR_SUCCESS) {
      status =
          SetText(HKEY_CLASSES_ROOT, key + L"\\ProxyStubClsid32", nullptr, kAutomationMarshaler);
    }
    if (status == ERROR_SUCCESS) status = SetText(HKEY_CLASSES_ROOT, key + L"\\TypeLib", nullptr, libid);
    if (status == ERROR_SUCCESS) {
      status = SetText(HKEY_CLASSES_ROOT, key + L"\\TypeLib", L"Version", version);
    }
    SysFreeString(name);
    info->ReleaseTypeAttr(type);
    info->Release();
  }
  library->Release();
  return FromStatus(status);
}

// Deletes the interface keys first and the library's version key after them, stopping at the first
// real failure. The names to delete come from the module's resource, not from the registry.
HRESULT AtlUnRegisterTypeLib(HMODULE module, UINT index) {
  ITypeLib* library = nullptr;
  HRESULT hr = AtlLoadTypeLib(module, index, &library);
  if (FAILED(hr)) return hr;
  TLIBATTR* attr = nullptr;
  hr = library->GetLibAttr(&attr);
  if (FAILED(hr)) {
    library->Release();
    return hr;
  }
  const std::wstring libid = GuidText(attr->guid);
  const std::wstring version = VersionText(attr->wMajorVerNum, attr->wMinorVerNum);
  library->ReleaseTLibAttr(attr);
  LSTATUS status = ERROR_SUCCESS;
  const UINT count = library->GetTypeInfoCount();
  for (UINT i = 0; i < count && status == ERROR_SUCCESS; ++i) {
    TYPEKIND kind = TKIND_INTERFACE;
    library->GetTypeInfoType(i, &kind);
    if (kind != TKIND_DISPATCH) continue;
    ITypeInfo* info = nullptr;
    if (FAILED(library->GetTypeInfo(i, &info))) continue;
    TYPEATTR* type = nullptr;
    if (FAILED(info->GetTypeAttr(&type))) {
      info->Release();
      status = ERROR_OUTOFMEMORY;
      break;
    }
    const std::wstring key = L"Interface\\" + GuidText(type->guid);
    info->ReleaseTypeAttr(type);
    info->Release();
    // An interface that another library describes now is not ours to take.
    std::wstring owner;
    // The comparison ignores case because GUID text may be stored in either. An interface key
    // without a readable TypeLib subkey has no other owner on record and is deleted.
    if (ReadText(HKEY_CLASSES_ROOT, key + L"\\TypeLib", &owner) && _wcsicmp(owner.c_str(), libid.c_str()) != 0) {
      continue;
    }
    status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    if (IsGone(status)) status = ERROR_SUCCESS;
  }
  library->Release();
  if (status != ERROR_SUCCESS) return FromStatus(status);
  const std::wstring library_key = L"TypeLib\\" + libid;
  status = RegDeleteTreeW(HKEY_CLASSES_ROOT, (library_key + L"\\" + version).c_str());
  if (IsGone(status)) status = ERROR_SUCCESS;
  if (status != ERROR_SUCCESS) return FromStatus(status);
  // Other versions of the library keep its key.
  status = RegDeleteKeyW(HKEY_CLASSES_ROOT, library_key.c_str());
  // RegDeleteKeyW refuses a key that still has subkeys with ERROR_ACCESS_DENIED, which is the
  // expected outcome while another version is registered.
  if (IsGone(status) || status == ERROR_ACCESS_DENIED) status = ERROR_SUCCESS;
  return FromStatus(status);
}

// Finds modules with GetModuleHandleW, which does not load them: a registered library whose module
// is not in the process gives TYPE_E_CANTLOADLIBRARY, while a missing registration gives
// TYPE_E_LIBNOTREGISTERED.
HRESULT AtlLoadRegTypeLib(REFGUID libid, WORD major, WORD minor, ITypeLib** library) {
  if (library == nullptr) return E_POINTER;
  *library = nullptr;
  std::wstring path;
  const std::wstring key = L"TypeLib\\" + GuidText(libid) + L"\\" + VersionText(major, minor) +
                           L"\\0\\" + PlatformKey();
  if (!ReadText(HKEY_CLASSES_ROOT, key, &path) || path.empty()) return TYPE_E_LIBNOTREGISTERED;
  UINT number = 1;
  // The whole text is tried as a module path first, so a module whose own file name is all digits
  // is not mistaken for a resource suffix.
  HMODULE module = GetModuleHandleW(path.c_str());
  if (module == nullptr) {
    // "path\N" names the module's TYPELIB resource N.
    const size_t slash = path.rfind(L'\\');
    // Resource numbers are 16 bits wide.
    if (slash != std::wstring::npos && slash + 1 < path.size() && path.size() - slash <= 6 &&
        path.find_first_not_of(L"0123456789", slash + 1) == std::wstring::npos) {
      number = 0;
      // The length check above allows at most five digits, so the sum cannot overflow: 99999 fits
      // in a UINT and is then refused by the 0xFFFF limit.
      for (size_t i = slash + 1; i < path.size(); ++i) number = number * 10 + (path[i] - L'0');
      if (number != 0 && number <= 0xFFFF) {
        module = GetModuleHandleW(path.substr(0, slash).c_str());
      }
    }
  }
  if (module == nullptr) return TYPE_E_CANTLOADLIBRARY;
  ITypeLib* loaded = nullptr;
  HRESULT hr = AtlLoadTypeLib(module, number, &loaded);
  if (FAILED(hr)) return TYPE_E_CANTLOADLIBRARY;
  TLIBATTR* attr = nullptr;
  hr = loaded->GetLibAttr(&attr);
  // The registry may be out of date, so the loaded library must carry exactly the GUID and version
  // asked for; a newer minor version is not accepted in its place.
  const bool same = SUCCEEDED(hr) && IsEqualGUID(attr->guid, libid) &&
                    attr->wMajorVerNum == major && attr->wMinorVerNum == minor;
  if (attr != nullptr) loaded->ReleaseTLibAttr(attr);
  if (!same) {
    loaded->Release();
    return TYPE_E_CANTLOADLIBRARY;
  }
  *library = loaded;
  return S_OK;
}

}  // namespace atl
