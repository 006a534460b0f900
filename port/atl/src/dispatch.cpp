/*
 * Finds interface descriptions in static type libraries and turns them into ITypeInfo objects
 * shared by the whole process. LoadTypeInfo looks up the description first, then searches the
 * loaded list under one mutex and creates an object only when the list has none. The list is keyed
 * by the description's address, not by IID.
 */
#include <atl/dispatch.h>

#include <mutex>
#include <vector>

namespace atl {
namespace {

struct LoadedTypeInfo {
  const winapi::TypeDescription* description;
  ITypeInfo* info;  // one reference, the process's
};

// Kept for the process: the objects are made once and never freed, like a
// loaded type library that stays mapped while the process runs.
std::mutex& LoadedLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::vector<LoadedTypeInfo>& Loaded() {
  static std::vector<LoadedTypeInfo>* loaded = new std::vector<LoadedTypeInfo>;
  return *loaded;
}

}  // namespace

const winapi::TypeDescription* FindTypeDescription(const TypeLibrary& library,
                                                   REFIID iid) {
  for (size_t i = 0; i < library.count; ++i) {
    const winapi::TypeDescription* description = library.interfaces[i];
    if (description != nullptr && IsEqualIID(description->iid(), iid)) {
      return description;
    }
  }
  return nullptr;
}

HRESULT LoadTypeInfo(const TypeLibrary& library, REFIID iid,
                     ITypeInfo** ppTInfo) {
  if (ppTInfo == nullptr) return E_POINTER;
  *ppTInfo = nullptr;
  const winapi::TypeDescription* description =
      FindTypeDescription(library, iid);
  if (description == nullptr) return TYPE_E_ELEMENTNOTFOUND;
  // Held across both the search and the creation, so two threads asking first for the same
  // interface cannot each make an object.
  std::lock_guard<std::mutex> hold(LoadedLock());
  for (const LoadedTypeInfo& loaded : Loaded()) {
    if (loaded.description == description) {
      loaded.info->AddRef();
      *ppTInfo = loaded.info;
      return S_OK;
    }
  }
  ITypeInfo* info = nullptr;
  const HRESULT hr = winapi::CreateTypeInfo(description, &info);
  if (FAILED(hr)) return hr;
  Loaded().push_back({description, info});
  // The reference from creation stays with the list; this one is the caller's. A failed creation
  // adds no entry, so the next call tries again.
  info->AddRef();
  *ppTInfo = info;
  return S_OK;
}

}  // namespace atl
