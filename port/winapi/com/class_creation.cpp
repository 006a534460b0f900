// CoCreateInstance and CoGetClassObject: the built-in classes first, then
// in-process servers from the registry.
#include <new>

#include <objbase.h>
#include <winapi/com_classes.h>
#include <winapi/com_object.h>

#include "apartment.h"
#include "inproc_servers.h"

namespace winapi {
namespace {

constexpr DWORD kKnownContexts =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |
    CLSCTX_INPROC_SERVER16 | CLSCTX_REMOTE_SERVER | CLSCTX_INPROC_HANDLER16 |
    CLSCTX_NO_CODE_DOWNLOAD | CLSCTX_NO_CUSTOM_MARSHAL |
    CLSCTX_ENABLE_CODE_DOWNLOAD | CLSCTX_NO_FAILURE_LOG | CLSCTX_DISABLE_AAA |
    CLSCTX_ENABLE_AAA | CLSCTX_FROM_DEFAULT_CONTEXT |
    CLSCTX_ACTIVATE_32_BIT_SERVER | CLSCTX_ACTIVATE_64_BIT_SERVER;

// Only in-process servers exist here; a handler context is served by the
// same code, as a class without a handler falls back to its server.
constexpr DWORD kInprocContexts = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

HRESULT CheckContext(DWORD context) {
  if (context == 0 || (context & ~kKnownContexts)) return E_INVALIDARG;
  if (!(context & kInprocContexts)) return REGDB_E_CLASSNOTREG;
  return S_OK;
}

// The class object of a built-in class: CreateInstance applies the row's
// aggregation rule and calls its creator.
class BuiltinClassFactory final
    : public ComObject<IClassFactory, IID_IClassFactory> {
 public:
  explicit BuiltinClassFactory(const BuiltinClass* row) : row_(row) {}

  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                              void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter &&
        (!row_->aggregatable || !IsEqualIID(riid, IID_IUnknown))) {
      return CLASS_E_NOAGGREGATION;
    }
    const HRESULT hr = row_->create(pUnkOuter, riid, ppvObject);
    if (FAILED(hr)) *ppvObject = nullptr;
    return hr;
  }
  // Built-in classes live in this library, which is never unloaded.
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  ~BuiltinClassFactory() override = default;

  const BuiltinClass* const row_;
};

}  // namespace
}  // namespace winapi

extern "C" {

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext,
                         LPVOID pvReserved, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!winapi::com_internal::ThreadInApartment()) return CO_E_NOTINITIALIZED;
  if (pvReserved) return E_INVALIDARG;
  HRESULT hr = winapi::CheckContext(dwClsContext);
  if (FAILED(hr)) return hr;
  if (const winapi::BuiltinClass* row = winapi::FindBuiltinClass(rclsid)) {
    return winapi::HandOut(new (std::nothrow) winapi::BuiltinClassFactory(row),
                           riid, ppv);
  }
  return winapi::com_internal::GetInprocServerClassObject(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter,
                         DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr,
                                IID_IClassFactory,
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

}  // extern "C"
