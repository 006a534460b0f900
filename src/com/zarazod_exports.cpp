// The COM server's standard exports, undecorated C names.
#include <windows.h>
#include <objbase.h>

#include <zarazod/export.h>

#include "com/czarazodmodule.h"

// Registration stops at the first step that fails and returns that step's error.
ZARAZOD_EXTERN_C ZARAZOD_API HRESULT STDAPICALLTYPE DllRegisterServer(void) {
  return qvlib::ZarazodDllRegisterServer();
}

ZARAZOD_EXTERN_C ZARAZOD_API HRESULT STDAPICALLTYPE DllUnregisterServer(void) {
  return qvlib::ZarazodDllUnregisterServer();
}

// The proxy/stub factory is asked first; the module's own object map is tried when that does not
// answer S_OK.
ZARAZOD_EXTERN_C ZARAZOD_API HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid,
                                                                      REFIID riid, LPVOID* ppv) {
  return qvlib::ZarazodDllGetClassObject(rclsid, riid, ppv);
}

// The module object is asked only once the proxy/stub factory has answered S_OK.
ZARAZOD_EXTERN_C ZARAZOD_API HRESULT STDAPICALLTYPE DllCanUnloadNow(void) {
  return qvlib::ZarazodDllCanUnloadNow();
}
