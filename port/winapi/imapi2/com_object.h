// What the disc recording objects share as COM objects: a thread-safe
// reference count and the creator's "make, ask for the interface, drop the
// maker's reference" step.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2_COM_OBJECT_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2_COM_OBJECT_H_

#include <objbase.h>

#include <atomic>
#include <new>

namespace winapi {
namespace imapi2 {

// Starts at 1: the reference of whoever made the object.
class RefCount {
 public:
  ULONG Increment() { return ++count_; }
  ULONG Decrement() { return --count_; }

 private:
  std::atomic<ULONG> count_{1};
};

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

}  // namespace imapi2
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2_COM_OBJECT_H_
