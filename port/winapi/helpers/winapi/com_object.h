// What the port's COM objects share: a thread-safe reference count, the
// IUnknown of an object that answers one interface (and those it derives
// from), and the creator's "make, ask for the interface, drop the maker's
// reference" step.
#ifndef ZARAZOD_PORT_WINAPI_COM_OBJECT_H_
#define ZARAZOD_PORT_WINAPI_COM_OBJECT_H_

#include <objbase.h>

#include <atomic>
#include <new>

namespace winapi {

// Starts at 1: the reference of whoever made the object.
class RefCount {
 public:
  ULONG Increment() { return ++count_; }
  ULONG Decrement() { return --count_; }

 private:
  std::atomic<ULONG> count_{1};
};

// True when `riid` is IUnknown or one of `kIids`.
template <const IID&... kIids>
bool IsUnknownOrAnyOf(REFIID riid) {
  return IsEqualIID(riid, IID_IUnknown) || (IsEqualIID(riid, kIids) || ...);
}

// IUnknown for an object reached through one vtable, `Interface`: it
// answers IUnknown and every IID in `kIids` (the interface's own and those
// of its bases) with that pointer, and deletes itself on its last Release.
// `Base` is `Interface` itself or a class that implements part of it (such
// as DispatchImpl<Interface>); its constructors are inherited.
//
// The object starts with one reference, its maker's. Derived classes keep
// their destructor private or protected so that only Release ends them.
template <class Base, class Interface, const IID&... kIids>
class ComObjectOn : public Base {
 public:
  using Base::Base;
  ComObjectOn(const ComObjectOn&) = delete;
  ComObjectOn& operator=(const ComObjectOn&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsUnknownOrAnyOf<kIids...>(riid)) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return references_.Increment(); }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = references_.Decrement();
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObjectOn() = default;
  virtual ~ComObjectOn() = default;

 private:
  RefCount references_;
};

// The common case: the object implements `Interface` directly.
template <class Interface, const IID&... kIids>
using ComObject = ComObjectOn<Interface, Interface, kIids...>;

// `object` (just made, one reference) answers QueryInterface(riid, ppv);
// the maker's reference is dropped either way. A null `object` is an
// allocation that failed.
template <class T>
HRESULT HandOut(T* object, REFIID riid, void** ppv) {
  if (ppv == nullptr) {
    if (object != nullptr) object->Release();
    return E_POINTER;
  }
  *ppv = nullptr;
  if (object == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_COM_OBJECT_H_
