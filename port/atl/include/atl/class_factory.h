// The class factory of an object class, and the creators it calls.
#ifndef ZARAZOD_PORT_ATL_CLASS_FACTORY_H_
#define ZARAZOD_PORT_ATL_CLASS_FACTORY_H_

#include <objbase.h>

#include <atomic>

#include <atl/aggregated_object.h>
#include <atl/com_object.h>

namespace atl {

// Makes an object of a class: plain when `outer` is NULL, else aggregated
// inside `outer`. *ppv is NULL on failure.
using CreatorFunction = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

// The creator of a class that may be aggregated. An aggregate is asked for
// IID_IUnknown only (CLASS_E_NOAGGREGATION otherwise), as COM requires: the
// outer object must hold the inner IUnknown.
template <class Base>
HRESULT CreatePlainOrAggregated(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) {
    if (!IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    CComAggObject<Base>* object = nullptr;
    const HRESULT hr = CComAggObject<Base>::CreateInstance(outer, &object);
    if (FAILED(hr)) return hr;
    return object->QueryInterface(IID_IUnknown, ppv);
  }
  CComObject<Base>* object = nullptr;
  HRESULT hr = CComObject<Base>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  // A reference of our own, so a failed QueryInterface frees the object.
  object->AddRef();
  hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

// IClassFactory over a creator. The factory holds a module lock while it
// lives, so a host that keeps it keeps the module loaded; LockServer moves
// the module's count as well. Free-threaded.
class CComClassFactory final : public IClassFactory {
 public:
  // A new factory with one reference, or NULL when out of memory.
  static CComClassFactory* Create(CreatorFunction creator);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // E_POINTER for a null ppvObject; otherwise the creator's answer.
  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
  STDMETHODIMP LockServer(BOOL fLock) override;

 private:
  explicit CComClassFactory(CreatorFunction creator);
  ~CComClassFactory();
  CComClassFactory(const CComClassFactory&) = delete;
  CComClassFactory& operator=(const CComClassFactory&) = delete;

  const CreatorFunction creator_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace atl

#endif  // ZARAZOD_PORT_ATL_CLASS_FACTORY_H_
