// COM objects from plain classes: a reference count, QueryInterface over an
// interface map, and the creatable form that supplies IUnknown.
//
// A class derives from CComObjectRootEx<ThreadModel> and from the
// interfaces it implements, lists them between BEGIN_COM_MAP and
// END_COM_MAP, and is made as CComObject<Class> (CreateInstance). The class
// itself stays abstract: IUnknown's three methods come from the form it is
// made in, so further forms (an aggregated one whose IUnknown delegates to
// an outer object, the class factory's) can be added without touching the
// classes.
//
//   class Sink : public atl::CComObjectRootEx<atl::CComSingleThreadModel>,
//                public IFoo, public IBar {
//    public:
//     BEGIN_COM_MAP(Sink)
//       COM_INTERFACE_ENTRY(IFoo)             // IID_IFoo
//       COM_INTERFACE_ENTRY2(IDispatch, IBar) // IDispatch through IBar
//       COM_INTERFACE_ENTRY_IID(IID_IBar, IBar)
//     END_COM_MAP()
//   };
//   atl::CComObject<Sink>* sink = nullptr;
//   HRESULT hr = atl::CComObject<Sink>::CreateInstance(&sink);  // count 0
//
// IUnknown answers the map's first entry, so every reference to the
// object's identity is the same pointer.
#ifndef ZARAZOD_PORT_ATL_COM_OBJECT_H_
#define ZARAZOD_PORT_ATL_COM_OBJECT_H_

#include <objbase.h>

#include <atomic>
#include <new>

#include <atl/module_lock.h>

namespace atl {

// How a count moves. The single-threaded model is for objects that live in
// one apartment, whose methods are only ever called on its thread; the
// multi-threaded one for objects any thread may reach.
class CComSingleThreadModel {
 public:
  static ULONG Increment(ULONG* value) { return ++*value; }
  static ULONG Decrement(ULONG* value) { return --*value; }
};

class CComMultiThreadModel {
 public:
  static ULONG Increment(ULONG* value) {
    return __atomic_add_fetch(value, 1, __ATOMIC_ACQ_REL);
  }
  static ULONG Decrement(ULONG* value) {
    return __atomic_sub_fetch(value, 1, __ATOMIC_ACQ_REL);
  }
};

// One row of an interface map: the IID and how to reach that interface
// from the object. A row with a null iid ends the map.
struct InterfaceMapEntry {
  const IID* iid;
  IUnknown* (*cast)(void* object);
};

// QueryInterface over `map` for `object` (the class's `this`): the row
// for riid (IID_IUnknown: the first row) gets an AddRef through the
// interface it gives, so the form's count moves. E_POINTER for a null
// ppv; E_NOINTERFACE (and *ppv NULL) for an IID not in the map.
HRESULT QueryInterfaceOverMap(void* object, const InterfaceMapEntry* map,
                              REFIID riid, void** ppv);

// The count and the construction hooks every object class shares.
template <class ThreadModel>
class CComObjectRootEx {
 public:
  CComObjectRootEx() = default;
  CComObjectRootEx(const CComObjectRootEx&) = delete;
  CComObjectRootEx& operator=(const CComObjectRootEx&) = delete;

  ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
  ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }

  // Run by CreateInstance after construction, while the object holds a
  // reference of its own; a failure destroys the object and is returned.
  HRESULT FinalConstruct() { return S_OK; }
  // Run by the form's destructor, before the class's own.
  void FinalRelease() {}

 protected:
  ~CComObjectRootEx() = default;

  ULONG m_dwRef = 0;
};

// The plain creatable form: IUnknown over the class's map and count, and
// one module lock for the object's life.
template <class Base>
class CComObject final : public Base {
 public:
  CComObject() { ModuleLock::Lock(); }
  ~CComObject() {
    this->FinalRelease();
    ModuleLock::Unlock();
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return this->InternalQueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return this->InternalAddRef(); }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = this->InternalRelease();
    if (left == 0) delete this;
    return left;
  }

  // A new object with a count of 0 (the caller takes the first reference)
  // into *pp; E_POINTER for a null pp, E_OUTOFMEMORY, or FinalConstruct's
  // failure, with *pp NULL.
  static HRESULT CreateInstance(CComObject** pp) {
    if (pp == nullptr) return E_POINTER;
    *pp = nullptr;
    CComObject* object = new (std::nothrow) CComObject();
    if (object == nullptr) return E_OUTOFMEMORY;
    // FinalConstruct may hand out and drop references to itself: a
    // reference of its own keeps it alive meanwhile.
    object->InternalAddRef();
    const HRESULT hr = object->FinalConstruct();
    object->InternalRelease();
    if (FAILED(hr)) {
      delete object;
      return hr;
    }
    *pp = object;
    return hr;
  }
};

}  // namespace atl

// The interface map, inside the class's public part. It gives the class
// InternalQueryInterface (used by the forms) and GetUnknown (the identity,
// without an AddRef).
#define BEGIN_COM_MAP(Class)                                            \
  typedef Class ComMapClass_;                                           \
  static const ::atl::InterfaceMapEntry* GetInterfaceMap() {            \
    static const ::atl::InterfaceMapEntry kEntries[] = {
#define COM_INTERFACE_ENTRY_IID(iid, Interface)                         \
  {&(iid), [](void* object) -> IUnknown* {                              \
     return static_cast<Interface*>(static_cast<ComMapClass_*>(object)); \
   }},
// An interface that the class has by two paths, reached through Branch.
#define COM_INTERFACE_ENTRY2(Interface, Branch)                          \
  {&IID_##Interface, [](void* object) -> IUnknown* {                    \
     return static_cast<Interface*>(                                    \
         static_cast<Branch*>(static_cast<ComMapClass_*>(object)));     \
   }},
#define COM_INTERFACE_ENTRY(Interface) \
  COM_INTERFACE_ENTRY_IID(IID_##Interface, Interface)
#define END_COM_MAP()                                                   \
  {nullptr, nullptr}                                                    \
  }                                                                     \
  ;                                                                     \
  return kEntries;                                                      \
  }                                                                     \
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {             \
    return ::atl::QueryInterfaceOverMap(this, GetInterfaceMap(), riid, ppv); \
  }                                                                     \
  IUnknown* GetUnknown() { return GetInterfaceMap()[0].cast(this); }

#endif  // ZARAZOD_PORT_ATL_COM_OBJECT_H_
