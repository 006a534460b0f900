// In-process servers: the registry names a module, which is loaded once and
// kept for the life of the process (a server may hand out objects whose
// code lives in it long after the call that loaded it), and whose
// DllGetClassObject serves the class.
#include "inproc_servers.h"

#include <dlfcn.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include <winapi/com_testing.h>
#include <winapi/path.h>

namespace winapi {
namespace com_internal {

bool RegistryInprocServerLookup(REFCLSID clsid, std::wstring* path);

namespace {

std::atomic<InprocServerLookup> g_lookup_override{nullptr};

std::mutex& ModulesMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

// POSIX path -> DllGetClassObject of the loaded module.
std::map<std::string, LPFNGETCLASSOBJECT>& LoadedModules() {
  static auto* const modules = new std::map<std::string, LPFNGETCLASSOBJECT>();
  return *modules;
}

HRESULT EntryOf(const std::wstring& windows_path, LPFNGETCLASSOBJECT* entry) {
  std::string posix;
  if (WindowsToPosixPath(windows_path, &posix) != ERROR_SUCCESS) {
    return CO_E_DLLNOTFOUND;
  }
  std::lock_guard<std::mutex> lock(ModulesMutex());
  auto found = LoadedModules().find(posix);
  if (found != LoadedModules().end()) {
    *entry = found->second;
    return S_OK;
  }
  void* module = dlopen(posix.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return CO_E_DLLNOTFOUND;
  void* symbol = dlsym(module, "DllGetClassObject");
  if (!symbol) {
    dlclose(module);
    return CO_E_ERRORINDLL;
  }
  *entry = reinterpret_cast<LPFNGETCLASSOBJECT>(symbol);
  LoadedModules().emplace(posix, *entry);
  return S_OK;
}

}  // namespace

HRESULT GetInprocServerClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  *ppv = nullptr;
  std::wstring path;
  InprocServerLookup lookup = g_lookup_override.load();
  if (!lookup) lookup = &RegistryInprocServerLookup;
  if (!lookup(clsid, &path) || path.empty()) return REGDB_E_CLASSNOTREG;
  LPFNGETCLASSOBJECT entry = nullptr;
  HRESULT hr = EntryOf(path, &entry);
  if (FAILED(hr)) return hr;
  hr = entry(clsid, riid, ppv);
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

}  // namespace com_internal

void SetInprocServerLookupForTesting(InprocServerLookupForTesting lookup) {
  com_internal::g_lookup_override.store(lookup);
}

}  // namespace winapi
