// What a proxy/stub module offers COM: its class object is a proxy/stub
// factory. Only the factory's interface is declared; the proxy and stub
// buffers stay opaque, since no call is ever marshalled between
// apartments here (objbase.h).
#ifndef ZARAZOD_PORT_RPCPROXY_H_
#define ZARAZOD_PORT_RPCPROXY_H_

#include <objbase.h>

DEFINE_GUID(IID_IPSFactoryBuffer, 0xD5F569D0, 0x593B, 0x101A, 0xB5, 0x69, 0x08, 0x00, 0x2B,
            0x2D, 0xBF, 0x7A);

struct IRpcProxyBuffer;
struct IRpcStubBuffer;

struct IPSFactoryBuffer : public IUnknown {
  STDMETHOD(CreateProxy)(IUnknown* pUnkOuter, REFIID riid, IRpcProxyBuffer** ppProxy,
                         void** ppv) PURE;
  STDMETHOD(CreateStub)(REFIID riid, IUnknown* pUnkServer, IRpcStubBuffer** ppStub) PURE;
};

#endif  // ZARAZOD_PORT_RPCPROXY_H_
