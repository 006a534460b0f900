// What a proxy/stub module offers COM: its class object is a proxy/stub
// factory, whose interface objidl.h declares, as Windows does.
#ifndef ZARAZOD_PORT_RPCPROXY_H_
#define ZARAZOD_PORT_RPCPROXY_H_

#include <objbase.h>
#include <objidl.h>

#endif  // ZARAZOD_PORT_RPCPROXY_H_
