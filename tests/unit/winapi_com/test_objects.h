// Small COM objects the runtime's tests hand around: their reference counts
// can be read, and they record when they go.
#ifndef ZARAZOD_TESTS_UNIT_WINAPI_COM_TEST_OBJECTS_H_
#define ZARAZOD_TESTS_UNIT_WINAPI_COM_TEST_OBJECTS_H_

#include <atomic>
#include <functional>

#include <objbase.h>

namespace comtest {

// An interface of our own, for QueryInterface to find or miss.
DEFINE_GUID(IID_ITestPing, 0x6F1C2A10, 0x3B7D, 0x4E21, 0x9A, 0x55, 0x10, 0x2C,
            0x7E, 0x41, 0x88, 0x01);
struct ITestPing : public IUnknown {
  STDMETHOD(Ping)(LONG value) PURE;
};

// Answers IUnknown, ITestPing and, when asked to, IDispatch (whose
// Invoke calls `on_invoke`). Counts start at 1, owned by the creator.
class Counted final : public ITestPing, public IDispatch {
 public:
  explicit Counted(bool dispatch = false, std::atomic<int>* destroyed = nullptr)
      : dispatch_(dispatch), destroyed_(destroyed) {}

  ULONG refs() const { return refs_.load(); }
  // The object's identity (IUnknown is reached through two bases).
  IUnknown* unknown() { return static_cast<ITestPing*>(this); }
  LONG last_ping() const { return last_ping_; }
  std::function<HRESULT(DISPID, DISPPARAMS*)> on_invoke;
  int invokes = 0;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITestPing)) {
      *ppv = static_cast<ITestPing*>(this);
    } else if (dispatch_ && IsEqualIID(riid, IID_IDispatch)) {
      *ppv = static_cast<IDispatch*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG refs = --refs_;
    if (refs == 0) {
      if (destroyed_) ++*destroyed_;
      delete this;
    }
    return refs;
  }
  STDMETHODIMP Ping(LONG value) override {
    last_ping_ = value;
    return S_OK;
  }

  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params,
                      VARIANT*, EXCEPINFO*, UINT*) override {
    ++invokes;
    return on_invoke ? on_invoke(id, params) : S_OK;
  }

 private:
  ~Counted() = default;

  const bool dispatch_;
  std::atomic<int>* const destroyed_;
  std::atomic<ULONG> refs_{1};
  LONG last_ping_ = 0;
};

// Enters an apartment for the scope of a test.
class Apartment {
 public:
  explicit Apartment(DWORD model = COINIT_APARTMENTTHREADED)
      : hr_(CoInitializeEx(nullptr, model)) {}
  ~Apartment() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  HRESULT hr() const { return hr_; }

 private:
  const HRESULT hr_;
};

}  // namespace comtest

#endif  // ZARAZOD_TESTS_UNIT_WINAPI_COM_TEST_OBJECTS_H_
