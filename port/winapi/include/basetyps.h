// The macros COM interfaces and their implementations are written with.
// Calling conventions are empty on POSIX (zarazod/wintypes.h); vtables
// follow the C++ ABI, so an interface is a struct of pure virtual methods
// in the documented order.
#ifndef ZARAZOD_PORT_BASETYPS_H_
#define ZARAZOD_PORT_BASETYPS_H_

#include <zarazod/wintypes.h>

#if defined(__cplusplus)
#define EXTERN_C extern "C"
#else
#define EXTERN_C extern
#endif

#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define PURE = 0
#define THIS_
#define THIS void
#define STDAPI EXTERN_C HRESULT STDAPICALLTYPE
#define STDAPI_(type) EXTERN_C type STDAPICALLTYPE

// Attributes MIDL-generated declarations carry; they mean nothing here.
#define DECLSPEC_NOVTABLE
#define DECLSPEC_UUID(x)
#define MIDL_INTERFACE(x) struct DECLSPEC_NOVTABLE

typedef LONG SCODE;
typedef SCODE* PSCODE;

#endif  // ZARAZOD_PORT_BASETYPS_H_
