// Type libraries kept as module resources, and their registration.
//
// A TYPELIB resource holds the library in our own text form (UTF-8), one
// declaration per line, blank-separated, "..." quoting texts:
//
//   library {LIBID} MAJOR.MINOR Name "help string"
//   dual {IID} Name "help string"            (also: dispinterface, interface)
//   coclass {CLSID} Name "help string" DefaultInterfaceName
//
// Lines that are empty or start with "#" are skipped; the library line
// comes first. Members are not described: the dispatch parts of our
// objects carry their own member tables (atl/dispatch.h), and the library
// gives names, help strings and identities.
//
// Registration writes what a registered type library has on Windows, under
// HKEY_CLASSES_ROOT:
//   TypeLib\{LIBID}\M.m              (default) the library's help string
//   TypeLib\{LIBID}\M.m\0\win32|win64 (default) the module's path (\N for a
//                                     TYPELIB resource N other than 1)
//   TypeLib\{LIBID}\M.m\FLAGS        (default) "0"
//   TypeLib\{LIBID}\M.m\HELPDIR      (default) the module's folder
// and for every dual interface and dispinterface:
//   Interface\{IID}                  (default) its name
//   Interface\{IID}\ProxyStubClsid   (default) the automation marshaler
//   Interface\{IID}\ProxyStubClsid32 (default) the automation marshaler
//   Interface\{IID}\TypeLib          (default) {LIBID}, Version "M.m"
// Unregistration removes those Interface keys and the version's key, and
// the library's key when no other version is left under it.
#ifndef ZARAZOD_PORT_ATL_TYPE_LIBRARY_H_
#define ZARAZOD_PORT_ATL_TYPE_LIBRARY_H_

#include <windows.h>
#include <objbase.h>

namespace atl {

// Index 0 means 1, the module's first type library. Results: the
// resource's absence as HRESULT_FROM_WIN32 of FindResourceW's error,
// TYPE_E_CANTLOADLIBRARY for a resource that does not parse, or the
// registry's failure as an HRESULT.
HRESULT AtlRegisterTypeLib(HMODULE module, UINT index);
HRESULT AtlUnRegisterTypeLib(HMODULE module, UINT index);

// The library of the module's TYPELIB resource `index`, parsed once per
// process and kept (a new reference each time).
HRESULT AtlLoadTypeLib(HMODULE module, UINT index, ITypeLib** library);

// As LoadRegTypeLib: the library registered for `libid` and version
// major.minor, loaded from the module the registry names, which must be
// loaded in this process. TYPE_E_LIBNOTREGISTERED when the registry has no
// such library, TYPE_E_CANTLOADLIBRARY when its module is not loaded or
// holds no such library.
HRESULT AtlLoadRegTypeLib(REFGUID libid, WORD major, WORD minor, ITypeLib** library);

}  // namespace atl

#endif  // ZARAZOD_PORT_ATL_TYPE_LIBRARY_H_
