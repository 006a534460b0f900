// CZARAZODModule: the module object of the COM server, and the module
// entry's COM steps.
#ifndef ZARAZOD_SRC_COM_CZARAZODMODULE_H_
#define ZARAZOD_SRC_COM_CZARAZODMODULE_H_

#include <windows.h>
#include <objbase.h>

#include <atl/dll_module.h>

namespace qvlib {

// One class in its object map, QVFormatDataEvents2 (plain and aggregated);
// AppID {D8E2419D-A2BB-4236-9D63-3067AFEE305F} with script 101.
class CZARAZODModule final : public atl::CAtlDllModule {
 public:
  CZARAZODModule();
};

// The module's one module object, made on first use: the module entry
// runs from the ELF loader's constructors, possibly before this module's
// own static objects are constructed.
CZARAZODModule& ZarazodModule();

// The four exports' work. Each answers E_UNEXPECTED (and *ppv NULL) while
// the module is not attached or its initialisation failed, and logs why.
// Registration and unregistration run with the thread's locale switched
// to LOCALE_SYSTEM_DEFAULT and restored afterwards.
HRESULT ZarazodDllRegisterServer();
HRESULT ZarazodDllUnregisterServer();
HRESULT ZarazodDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
HRESULT ZarazodDllCanUnloadNow();

// The module entry's second COM step, after the log is open: keeps the
// module handle for the module object and puts the module's resources in
// place. FALSE (logged) when the module object failed to initialise: the
// load must be refused.
BOOL AttachComServerModule(HINSTANCE instance);

}  // namespace qvlib

#endif  // ZARAZOD_SRC_COM_CZARAZODMODULE_H_
