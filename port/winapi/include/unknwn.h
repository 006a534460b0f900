// IUnknown and IClassFactory.
//
// Reference counting follows COM: every interface pointer handed out
// carries one reference that its receiver releases; QueryInterface answers
// E_POINTER for a null out pointer and E_NOINTERFACE (with *ppvObject set
// to NULL) when the object lacks the interface.
#ifndef ZARAZOD_PORT_UNKNWN_H_
#define ZARAZOD_PORT_UNKNWN_H_

#include <basetyps.h>
#include <guiddef.h>
#include <wtypes.h>

DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x46);

struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) PURE;
  STDMETHOD_(ULONG, AddRef)() PURE;
  STDMETHOD_(ULONG, Release)() PURE;
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : public IUnknown {
  // pUnkOuter non-null asks for an aggregated object; then riid must be
  // IID_IUnknown. A class that cannot be aggregated answers
  // CLASS_E_NOAGGREGATION.
  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid,
                            void** ppvObject) PURE;
  STDMETHOD(LockServer)(BOOL fLock) PURE;
};
typedef IClassFactory* LPCLASSFACTORY;

#endif  // ZARAZOD_PORT_UNKNWN_H_
