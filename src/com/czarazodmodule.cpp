#include "com/czarazodmodule.h"

#include <zarazod/qvlog.h>

#include "com/zarazod_p.h"
#include "com/zarazodlib.h"
#include "imapi/qvhresultname.h"

namespace qvlib {
namespace {

const atl::ObjectMapEntry kObjectMap[] = {
    {&CLSID_QVFormatDataEvents2, IDR_QVFORMATDATAEVENTS2,
     &atl::CreatePlainOrAggregated<CQVFormatDataEvents2>},
};

// The scripts and type library are read the same whatever the user's
// locale is.
class SystemLocaleScope {
 public:
  SystemLocaleScope() : saved_(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
  ~SystemLocaleScope() { SetThreadLocale(saved_); }
  SystemLocaleScope(const SystemLocaleScope&) = delete;
  SystemLocaleScope& operator=(const SystemLocaleScope&) = delete;

 private:
  const LCID saved_;
};

bool Usable(const wchar_t* operation) {
  if (ZarazodModule().m_bInitFailed) {
    CQVLog::GetInstance()->LogError(
        L"CZARAZODModule::%s refused: the module failed to initialise", operation);
    return false;
  }
  if (ZarazodModule().GetInstance() == nullptr) {
    CQVLog::GetInstance()->LogError(L"CZARAZODModule::%s refused: the module is not attached",
                                    operation);
    return false;
  }
  return true;
}

HRESULT Logged(const wchar_t* step, HRESULT hr) {
  if (FAILED(hr)) {
    const std::wstring& why = ZarazodModule().last_script_error();
    CQVLog::GetInstance()->LogError(L"CZARAZODModule %s FAILED - Error:0x%08x -\"%s\" %s", step,
                                    hr, GetHResultName(hr).GetString(), why.c_str());
  }
  return hr;
}

// The module's type library is in a form only our own automation layer
// reads; the system's cannot load it, so on Windows the classes register
// without it (late binding by IDispatch is unaffected).
#if defined(_WIN32)
constexpr BOOL kWithTypeLibrary = FALSE;
#else
constexpr BOOL kWithTypeLibrary = TRUE;
#endif

void NoteTypeLibrary() {
  if (!kWithTypeLibrary) {
    CQVLog::GetInstance()->LogInfo(
        L"CZARAZODModule type library not registered: this system cannot load its form");
  }
}

}  // namespace

CZARAZODModule::CZARAZODModule()
    : atl::CAtlDllModule(kObjectMap, sizeof kObjectMap / sizeof kObjectMap[0],
                         L"{D8E2419D-A2BB-4236-9D63-3067AFEE305F}", IDR_ZARAZOD) {}

CZARAZODModule& ZarazodModule() {
  // Never destroyed: objects of the module may outlive static destruction.
  static CZARAZODModule* module = new CZARAZODModule();
  return *module;
}

HRESULT ZarazodDllRegisterServer() {
  if (!Usable(L"DllRegisterServer")) return E_UNEXPECTED;
  SystemLocaleScope locale;
  HRESULT hr = Logged(L"AppID registration", ZarazodModule().UpdateRegistryAppId(TRUE));
  if (SUCCEEDED(hr)) {
    hr = Logged(L"class registration", ZarazodModule().RegisterServer(kWithTypeLibrary));
  }
  if (SUCCEEDED(hr)) NoteTypeLibrary();
  if (SUCCEEDED(hr)) hr = Logged(L"proxy/stub registration", PrxDllRegisterServer());
  return FAILED(hr) ? hr : S_OK;
}

HRESULT ZarazodDllUnregisterServer() {
  if (!Usable(L"DllUnregisterServer")) return E_UNEXPECTED;
  SystemLocaleScope locale;
  HRESULT hr =
      Logged(L"class unregistration", ZarazodModule().UnregisterServer(kWithTypeLibrary));
  if (SUCCEEDED(hr)) hr = Logged(L"AppID unregistration", ZarazodModule().UpdateRegistryAppId(FALSE));
  // The type library's unregistration removed the interface's key that the
  // proxy/stub shares; registering it again first leaves its own keys
  // whole, so that its unregistration removes exactly them.
  if (SUCCEEDED(hr)) hr = Logged(L"proxy/stub registration", PrxDllRegisterServer());
  if (SUCCEEDED(hr)) hr = Logged(L"proxy/stub unregistration", PrxDllUnregisterServer());
  return FAILED(hr) ? hr : S_OK;
}

HRESULT ZarazodDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv != nullptr) *ppv = nullptr;
  if (!Usable(L"DllGetClassObject")) return E_UNEXPECTED;
  const HRESULT hr = PrxDllGetClassObject(rclsid, riid, ppv);
  if (hr == S_OK) return hr;
  return ZarazodModule().DllGetClassObject(rclsid, riid, ppv);
}

HRESULT ZarazodDllCanUnloadNow() {
  if (!Usable(L"DllCanUnloadNow")) return E_UNEXPECTED;
  const HRESULT hr = PrxDllCanUnloadNow();
  if (hr != S_OK) return hr;
  return ZarazodModule().DllCanUnloadNow();
}

BOOL AttachComServerModule(HINSTANCE instance) {
  if (ZarazodModule().m_bInitFailed) {
    CQVLog::GetInstance()->LogError(
        L"CZARAZODModule initialisation FAILED: its critical section could not be made; "
        L"the module refuses its load and every COM entry answers E_UNEXPECTED");
    return FALSE;
  }
  RegisterZarazodResources(instance);
  ZarazodModule().SetInstance(instance);
  return TRUE;
}

}  // namespace qvlib
