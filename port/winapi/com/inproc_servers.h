// Classes served by in-process server modules named in the registry.
#ifndef ZARAZOD_PORT_WINAPI_COM_INPROC_SERVERS_H_
#define ZARAZOD_PORT_WINAPI_COM_INPROC_SERVERS_H_

#include <string>

#include <objbase.h>
#include <winapi/com_testing.h>

namespace winapi {
namespace com_internal {

// The class object (riid) of a class registered under
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32. REGDB_E_CLASSNOTREG when
// the class has no such registration, CO_E_DLLNOTFOUND when its module
// cannot be loaded, CO_E_ERRORINDLL when the module has no
// DllGetClassObject; otherwise what DllGetClassObject answers.
HRESULT GetInprocServerClassObject(REFCLSID clsid, REFIID riid, void** ppv);

// The module path (Windows form) registered for a class, or false.
using InprocServerLookup = InprocServerLookupForTesting;

}  // namespace com_internal
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_COM_INPROC_SERVERS_H_
