/*
 * Registers the proxy/stub of one interface in the registry and serves its factory from a static
 * object. PrxNoteModule has to store the module handle first, since registration takes the server
 * path from it and both registry functions refuse without it. The interface's IID serves as the
 * factory's CLSID too, so one GUID text names both registry keys. References handed out by
 * PrxDllGetClassObject are counted in the factory, and PrxDllCanUnloadNow reads that count.
 */
#include "com/zarazod_p.h"

#include <objidl.h>

#include <atomic>
#include <string>

#include "com/zarazodlib.h"

namespace qvlib {
namespace {

std::atomic<HINSTANCE> g_hProxyDll{nullptr};

// IUnknown's three and IDispatch's four: the interface adds none.
const wchar_t kNumMethods[] = L"7";

// A GUID in braces takes 38 characters and its terminator one more, so 39 of the 40 places are
// used.
std::wstring GuidText(REFGUID guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

// Creates the key with any missing parents, or opens it if it exists. A null name writes the key's
// default value.
LSTATUS SetText(const std::wstring& subkey, const wchar_t* name, const std::wstring& text) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, nullptr, 0,
                                   KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  // The registry wants the size in bytes with the terminator: "7" counts as two characters, not
  // one.
  status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status;
}

// The factory is one static object, as generated proxy code has it; its
// count only tells whether someone still holds it.
class CPSFactoryBuffer final : public IPSFactoryBuffer {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPSFactoryBuffer)) {
      *ppv = static_cast<IPSFactoryBuffer*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }

  STDMETHODIMP CreateProxy(IUnknown*, REFIID, IRpcProxyBuffer** ppProxy, void** ppv) override {
    // Both outputs are cleared before the refusal, so a caller that ignores the result finds null
    // and no stale pointer.
    if (ppProxy != nullptr) *ppProxy = nullptr;
    if (ppv != nullptr) *ppv = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP CreateStub(REFIID, IUnknown*, IRpcStubBuffer** ppStub) override {
    if (ppStub != nullptr) *ppStub = nullptr;
    return E_NOTIMPL;
  }

  ULONG references() const { return refs_.load(); }

 private:
  std::atomic<ULONG> refs_{0};
};

CPSFactoryBuffer g_factory;

}  // namespace

void PrxNoteModule(HINSTANCE instance) { g_hProxyDll.store(instance); }

HRESULT PrxDllRegisterServer() {
  const HINSTANCE module = g_hProxyDll.load();
  if (module == nullptr) return E_UNEXPECTED;
  wchar_t path[4096];
  const DWORD length = GetModuleFileNameW(module, path, 4096);
  // A path that does not fit is cut off and the buffer size returned, so 4096 means a truncated
  // path, which must not be registered.
  if (length == 0 || length >= 4096) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  const std::wstring factory = GuidText(IID_IQVFormatDataEvents2);
  const std::wstring interface_key = L"Interface\\" + factory;
  const std::wstring class_key = L"CLSID\\" + factory;
  // Each write runs only if the one before succeeded. A failure leaves the earlier values in
  // place, and running the registration again overwrites them.
  LSTATUS status = SetText(interface_key, nullptr, L"IQVFormatDataEvents2");
  if (status == ERROR_SUCCESS) status = SetText(interface_key + L"\\NumMethods", nullptr, kNumMethods);
  if (status == ERROR_SUCCESS) {
    status = SetText(interface_key + L"\\ProxyStubClsid32", nullptr, factory);
  }
  if (status == ERROR_SUCCESS) status = SetText(class_key, nullptr, L"PSFactoryBuffer");
  if (status == ERROR_SUCCESS) status = SetText(class_key + L"\\InprocServer32", nullptr, path);
  if (status == ERROR_SUCCESS) {
    status = SetText(class_key + L"\\InprocServer32", L"ThreadingModel", L"Both");
  }
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

HRESULT PrxDllUnregisterServer() {
  if (g_hProxyDll.load() == nullptr) return E_UNEXPECTED;
  const std::wstring factory = GuidText(IID_IQVFormatDataEvents2);
  for (const std::wstring& key : {L"Interface\\" + factory, L"CLSID\\" + factory}) {
    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    // A key that is already gone counts as removed, so unregistering twice succeeds. Any other
    // error returns at once, leaving the remaining key untouched.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
      return HRESULT_FROM_WIN32(status);
    }
  }
  return S_OK;
}

HRESULT PrxDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(rclsid, IID_IQVFormatDataEvents2)) return CLASS_E_CLASSNOTAVAILABLE;
  // Success adds a reference, which keeps PrxDllCanUnloadNow at S_FALSE until the caller releases
  // it.
  return g_factory.QueryInterface(riid, ppv);
}

HRESULT PrxDllCanUnloadNow() { return g_factory.references() == 0 ? S_OK : S_FALSE; }

}  // namespace qvlib
