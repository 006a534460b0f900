// The aggregated form of an object class: made inside an outer object,
// whose IUnknown the class's interfaces use, while the form's own IUnknown
// (handed only to the outer object) owns the count and answers the map.
//
//   IUnknown* inner = nullptr;
//   atl::CComAggObject<Sink>* object = nullptr;
//   HRESULT hr = atl::CComAggObject<Sink>::CreateInstance(outer, &object);
//
// As COM requires, QueryInterface on the inner IUnknown for IID_IUnknown
// gives the inner IUnknown itself; every other interface it gives counts
// on the outer object.
#ifndef ZARAZOD_PORT_ATL_AGGREGATED_OBJECT_H_
#define ZARAZOD_PORT_ATL_AGGREGATED_OBJECT_H_

#include <objbase.h>

#include <new>

#include <atl/com_object.h>
#include <atl/module_lock.h>

namespace atl {

// The class as it lives inside the aggregate: IUnknown goes to the outer
// object.
template <class Base>
class CComContainedObject final : public Base {
 public:
  explicit CComContainedObject(IUnknown* outer) : outer_(outer) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return outer_->QueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return outer_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return outer_->Release(); }

  IUnknown* GetControllingUnknown() const { return outer_; }

 private:
  IUnknown* const outer_;
};

template <class Base>
class CComAggObject final : public IUnknown {
 public:
  explicit CComAggObject(IUnknown* outer) : contained_(outer) { ModuleLock::Lock(); }
  ~CComAggObject() {
    contained_.FinalRelease();
    ModuleLock::Unlock();
  }
  CComAggObject(const CComAggObject&) = delete;
  CComAggObject& operator=(const CComAggObject&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return contained_.InternalQueryInterface(riid, ppv);
  }
  // The contained class's own count is otherwise unused: the aggregate's
  // lifetime is counted there, in the class's thread model.
  STDMETHODIMP_(ULONG) AddRef() override { return contained_.InternalAddRef(); }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = contained_.InternalRelease();
    if (left == 0) delete this;
    return left;
  }

  // The class inside, for the outer object's own use.
  Base* contained() { return &contained_; }

  // A new aggregate with a count of 0 inside `outer` (which must not be
  // NULL) into *pp; E_POINTER for a null pp or outer, E_OUTOFMEMORY, or
  // FinalConstruct's failure, with *pp NULL.
  static HRESULT CreateInstance(IUnknown* outer, CComAggObject** pp) {
    if (pp == nullptr) return E_POINTER;
    *pp = nullptr;
    if (outer == nullptr) return E_POINTER;
    CComAggObject* object = new (std::nothrow) CComAggObject(outer);
    if (object == nullptr) return E_OUTOFMEMORY;
    object->contained_.InternalAddRef();
    const HRESULT hr = object->contained_.FinalConstruct();
    object->contained_.InternalRelease();
    if (FAILED(hr)) {
      delete object;
      return hr;
    }
    *pp = object;
    return hr;
  }

 private:
  CComContainedObject<Base> contained_;
};

}  // namespace atl

#endif  // ZARAZOD_PORT_ATL_AGGREGATED_OBJECT_H_
