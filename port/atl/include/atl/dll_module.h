// The module object of an in-process COM server: its object map, its
// registration through the registrar and the type library, its class
// objects and the answer to "may the module be unloaded".
//
// A server defines one module object, derived from CAtlDllModule, gives it
// its object map and AppID, and forwards the four standard exports to it.
// The module's lock count is atl::ModuleLock's: every object made from the
// map, every class factory and every LockServer(TRUE) holds it.
#ifndef ZARAZOD_PORT_ATL_DLL_MODULE_H_
#define ZARAZOD_PORT_ATL_DLL_MODULE_H_

#include <windows.h>
#include <objbase.h>

#include <stddef.h>

#include <string>

#include <atl/class_factory.h>
#include <atl/registrar.h>

namespace atl {

// One creatable class: its CLSID, the REGISTRY resource of its class
// script, and its creator.
struct ObjectMapEntry {
  const CLSID* clsid;
  UINT registry_resource;
  CreatorFunction create;
};

class CAtlDllModule {
 public:
  // `map` (static data) holds `count` classes. `appid` is the AppID text
  // ("{...}") given to every script as %APPID%, and `appid_resource` the
  // REGISTRY resource of the AppID script. The module's critical section is
  // made here; a failure shows in m_bInitFailed.
  CAtlDllModule(const ObjectMapEntry* map, size_t count, const wchar_t* appid,
                UINT appid_resource);
  virtual ~CAtlDllModule();
  CAtlDllModule(const CAtlDllModule&) = delete;
  CAtlDllModule& operator=(const CAtlDllModule&) = delete;

  // Set when the module's initialisation failed: a module in that state
  // must not serve anything.
  bool m_bInitFailed = false;

  // The module whose resources and path registration uses; NULL until
  // set (then every operation below answers E_UNEXPECTED).
  void SetInstance(HINSTANCE instance) { instance_ = instance; }
  HINSTANCE GetInstance() const { return instance_; }

  // Runs REGISTRY resource `id` with %MODULE% (the module's full path),
  // %APPID% and the subclass's replacements.
  HRESULT UpdateRegistryFromResource(UINT id, BOOL do_register);
  HRESULT UpdateRegistryAppId(BOOL do_register);

  // Each class's script, then (with `type_library`) the module's TYPELIB
  // resource 1; stops at the first failure and returns it.
  HRESULT RegisterServer(BOOL type_library);
  HRESULT UnregisterServer(BOOL type_library);

  // The standard exports' work, as ATL's module does it: the AppID script
  // first and the classes after at registration, the reverse at
  // unregistration.
  HRESULT DllRegisterServer(BOOL type_library = TRUE);
  HRESULT DllUnregisterServer(BOOL type_library = TRUE);
  // A class factory of a class in the map; CLASS_E_CLASSNOTAVAILABLE for
  // any other CLSID, E_POINTER for a null ppv.
  HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
  // S_OK when the lock count is 0, else S_FALSE.
  HRESULT DllCanUnloadNow();

  LONG GetLockCount() const;

  // Why the last script failed, for the log.
  const std::wstring& last_script_error() const { return last_script_error_; }

 protected:
  // More replacements for every script.
  virtual HRESULT AddCommonRGSReplacements(CRegObject* registrar);

  CRITICAL_SECTION m_csStaticDataInit;

 private:
  bool Usable() const { return !m_bInitFailed && instance_ != nullptr; }

  const ObjectMapEntry* const map_;
  const size_t count_;
  const wchar_t* const appid_;
  const UINT appid_resource_;
  HINSTANCE instance_ = nullptr;
  bool lock_made_ = false;
  std::wstring last_script_error_;
};

}  // namespace atl

#endif  // ZARAZOD_PORT_ATL_DLL_MODULE_H_
