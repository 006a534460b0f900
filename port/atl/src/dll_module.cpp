/*
 * Carries out a COM server's registration, class object lookup and unload check over a static
 * object map. Each registry script, for the AppID or for a class, goes through
 * UpdateRegistryFromResource, which builds a fresh registrar with its replacements. SetInstance
 * has to come before any of this work, because the module path and the resources are read through
 * that handle.
 */
#include <atl/dll_module.h>

#include <atl/module_lock.h>
#include <atl/type_library.h>

namespace atl {

CAtlDllModule::CAtlDllModule(const ObjectMapEntry* map, size_t count, const wchar_t* appid,
                             UINT appid_resource)
    : map_(map), count_(count), appid_(appid), appid_resource_(appid_resource) {
  lock_made_ = InitializeCriticalSectionAndSpinCount(&m_csStaticDataInit, 0) != FALSE;
  // lock_made_ is kept apart from the public flag so that the destructor deletes the section
  // exactly when it was made.
  if (!lock_made_) m_bInitFailed = true;
}

CAtlDllModule::~CAtlDllModule() {
  if (lock_made_) DeleteCriticalSection(&m_csStaticDataInit);
}

HRESULT CAtlDllModule::AddCommonRGSReplacements(CRegObject* registrar) {
  // An override that does not call this one leaves %APPID% unknown, and a script that uses it then
  // fails.
  return registrar->AddReplacement(L"APPID", appid_);
}

HRESULT CAtlDllModule::UpdateRegistryFromResource(UINT id, BOOL do_register) {
  if (!Usable()) return E_UNEXPECTED;
  wchar_t path[4096];
  const DWORD length = GetModuleFileNameW(instance_, path, 4096);
  // A full buffer means a truncated path: 4095 characters fit with the terminator, while a longer
  // path returns 4096 and is refused rather than registered cut short.
  if (length == 0 || length >= 4096) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  CRegObject registrar;
  HRESULT hr = registrar.AddReplacement(L"MODULE", path);
  if (SUCCEEDED(hr)) hr = AddCommonRGSReplacements(&registrar);
  if (FAILED(hr)) return hr;
  // Covers the script run and the copy of its error text, so the text stored belongs to the script
  // that just ran. The returns above leave the previous text in place.
  EnterCriticalSection(&m_csStaticDataInit);
  hr = do_register ? registrar.ResourceRegister(instance_, id, L"REGISTRY")
                   : registrar.ResourceUnregister(instance_, id, L"REGISTRY");
  last_script_error_ = registrar.error_text();
  LeaveCriticalSection(&m_csStaticDataInit);
  return hr;
}

HRESULT CAtlDllModule::UpdateRegistryAppId(BOOL do_register) {
  return UpdateRegistryFromResource(appid_resource_, do_register);
}

HRESULT CAtlDllModule::RegisterServer(BOOL type_library) {
  if (!Usable()) return E_UNEXPECTED;
  for (size_t i = 0; i < count_; ++i) {
    const HRESULT hr = UpdateRegistryFromResource(map_[i].registry_resource, TRUE);
    // With three classes and a failure in the second, the first stays registered and neither the
    // third nor the type library is tried.
    if (FAILED(hr)) return hr;
  }
  return type_library ? AtlRegisterTypeLib(instance_, 1) : S_OK;
}

HRESULT CAtlDllModule::UnregisterServer(BOOL type_library) {
  if (!Usable()) return E_UNEXPECTED;
  for (size_t i = 0; i < count_; ++i) {
    const HRESULT hr = UpdateRegistryFromResource(map_[i].registry_resource, FALSE);
    if (FAILED(hr)) return hr;
  }
  return type_library ? AtlUnRegisterTypeLib(instance_, 1) : S_OK;
}

HRESULT CAtlDllModule::DllRegisterServer(BOOL type_library) {
  const HRESULT hr = UpdateRegistryAppId(TRUE);
  if (FAILED(hr)) return hr;
  return RegisterServer(type_library);
}

HRESULT CAtlDllModule::DllUnregisterServer(BOOL type_library) {
  const HRESULT hr = UnregisterServer(type_library);
  // The AppID keys stay when a class or the type library could not be unregistered.
  if (FAILED(hr)) return hr;
  return UpdateRegistryAppId(FALSE);
}

HRESULT CAtlDllModule::DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!Usable()) return E_UNEXPECTED;
  for (size_t i = 0; i < count_; ++i) {
    if (!IsEqualCLSID(*map_[i].clsid, rclsid)) continue;
    CComClassFactory* factory = CComClassFactory::Create(map_[i].create);
    if (factory == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    // Gives up this function's own reference; after a successful QueryInterface the caller's
    // reference keeps the factory alive.
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CAtlDllModule::DllCanUnloadNow() { return GetLockCount() == 0 ? S_OK : S_FALSE; }

LONG CAtlDllModule::GetLockCount() const { return ModuleLock::GetLockCount(); }

}  // namespace atl
