// Binary resources of modules: FindResourceW and its companions over the
// table that the modules fill at start-up.
#include <winapi/resources.h>

#include <wctype.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace winapi {
namespace {

// A type or name as Windows identifies it: a number, or a text folded to
// upper case (resource names compare without case).
struct Id {
  bool is_number = false;
  WORD number = 0;
  std::wstring text;

  static Id From(LPCWSTR value) {
    Id id;
    if (IS_INTRESOURCE(value)) {
      id.is_number = true;
      // The number travels in the pointer value itself, so it is read without dereferencing;
      // MAKEINTRESOURCE(5) gives number 5 and leaves the text empty.
      id.number = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(value));
    } else {
      // Folding here makes "Logo" and "LOGO" one key, at registration and at lookup alike.
      for (const wchar_t* p = value; *p; ++p) id.text += towupper(*p);
    }
    return id;
  }
  bool operator<(const Id& other) const {
    // The kind is compared first, so the text "5" and the number 5 stay distinct keys.
    return std::tie(is_number, number, text) <
           std::tie(other.is_number, other.number, other.text);
  }
};

// A resource's record; its address is the HRSRC handed out, so records are
// never freed (a handle may outlive a replacement).
struct Record {
  // Held as the pointer the registrant passed, not a copy, so that memory must outlive every use
  // of the resource.
  const void* data;
  DWORD size;
};

using Key = std::tuple<HMODULE, Id, Id>;

struct Table {
  std::mutex lock;
  std::map<Key, Record*> records;
  // Records replaced or cleared, kept reachable because callers may still hold their addresses as
  // HRSRC.
  std::vector<Record*> retired;
};

Table& Resources() {
  static Table* table = new Table;
  return *table;
}

// Null stands for the main executable; registering, clearing and finding all resolve it, so null
// and the explicit handle reach the same entries.
HMODULE Resolve(HMODULE module) {
  return module ? module : GetModuleHandleW(nullptr);
}

}  // namespace

void RegisterResource(HMODULE module, LPCWSTR type, LPCWSTR name,
                      const void* data, DWORD size) {
  Table& table = Resources();
  const Key key(Resolve(module), Id::From(type), Id::From(name));
  std::lock_guard<std::mutex> guard(table.lock);
  // A new key yields a null slot; a non-null one means a replacement, whose old record is retired
  // rather than overwritten so that earlier handles keep their data and size.
  Record*& slot = table.records[key];
  if (slot != nullptr) table.retired.push_back(slot);
  slot = new Record{data, size};
}

void ClearResources(HMODULE module) {
  Table& table = Resources();
  const HMODULE resolved = Resolve(module);
  std::lock_guard<std::mutex> guard(table.lock);
  for (auto it = table.records.begin(); it != table.records.end();) {
    if (std::get<0>(it->first) == resolved) {
      table.retired.push_back(it->second);
      it = table.records.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace winapi

extern "C" HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName,
                               LPCWSTR lpType) {
  // The number 0 arrives as a null pointer too, so it is refused here.
  if (lpName == nullptr || lpType == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  winapi::Table& table = winapi::Resources();
  const HMODULE module = winapi::Resolve(hModule);
  const winapi::Id type = winapi::Id::From(lpType);
  const winapi::Id name = winapi::Id::From(lpName);
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.records.find(winapi::Key(module, type, name));
  if (found != table.records.end()) {
    return reinterpret_cast<HRSRC>(found->second);
  }
  // The lookup has failed; this scan only picks the error. If the module has type 10 under name 1
  // and name 2 was asked for, the name is reported missing, otherwise the type.
  bool type_known = false;
  for (const auto& entry : table.records) {
    if (std::get<0>(entry.first) == module &&
        !(std::get<1>(entry.first) < type) &&
        !(type < std::get<1>(entry.first))) {
      type_known = true;
      break;
    }
  }
  SetLastError(type_known ? ERROR_RESOURCE_NAME_NOT_FOUND
                          : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

extern "C" HGLOBAL LoadResource(HMODULE /*hModule*/, HRSRC hResInfo) {
  if (hResInfo == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // No lock is needed: a record's fields do not change once it is published, and it is never
  // freed.
  return const_cast<void*>(reinterpret_cast<winapi::Record*>(hResInfo)->data);
}

extern "C" LPVOID LockResource(HGLOBAL hResData) { return hResData; }

extern "C" DWORD SizeofResource(HMODULE /*hModule*/, HRSRC hResInfo) {
  if (hResInfo == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return reinterpret_cast<winapi::Record*>(hResInfo)->size;
}
