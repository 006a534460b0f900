// The merged proxy/stub of IQVFormatDataEvents2: its registration and its
// class object, a proxy/stub factory.
//
// Calls never cross apartments on POSIX, so there is nothing to marshal:
// the factory exists and answers for its CLSID (the interface's IID, as a
// merged proxy/stub names its factory), and its proxies and stubs are
// reported as not available.
#ifndef ZARAZOD_SRC_COM_ZARAZOD_P_H_
#define ZARAZOD_SRC_COM_ZARAZOD_P_H_

#include <windows.h>
#include <objbase.h>

namespace qvlib {

// Notes the module's handle, for the path the registration writes. Run
// first at process attach.
void PrxNoteModule(HINSTANCE instance);

// Writes, under HKEY_CLASSES_ROOT:
//   Interface\{IID}                   (default) "IQVFormatDataEvents2"
//   Interface\{IID}\NumMethods        (default) "7"
//   Interface\{IID}\ProxyStubClsid32  (default) the factory's CLSID
//   CLSID\{factory}                   (default) "PSFactoryBuffer"
//   CLSID\{factory}\InprocServer32    (default) the module's path,
//                                     ThreadingModel "Both"
// E_UNEXPECTED before PrxNoteModule; a registry failure as an HRESULT.
HRESULT PrxDllRegisterServer();
// Removes those two keys with everything below them.
HRESULT PrxDllUnregisterServer();
// The factory for its CLSID; CLASS_E_CLASSNOTAVAILABLE for any other.
HRESULT PrxDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
// S_FALSE while a reference to the factory is held, else S_OK.
HRESULT PrxDllCanUnloadNow();

}  // namespace qvlib

#endif  // ZARAZOD_SRC_COM_ZARAZOD_P_H_
