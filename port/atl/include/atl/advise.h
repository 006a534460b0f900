// Joining and leaving an object's connection point.
#ifndef ZARAZOD_PORT_ATL_ADVISE_H_
#define ZARAZOD_PORT_ATL_ADVISE_H_

#include <ocidl.h>

namespace atl {

// Connects `sink` to the connection point for `iid` of `source` (asked for
// IConnectionPointContainer) and puts the cookie into *cookie. Results:
// E_INVALIDARG for a null source, E_POINTER for a null cookie, otherwise
// the first failure of QueryInterface, FindConnectionPoint and Advise
// (*cookie is then 0), or Advise's success.
HRESULT AtlAdvise(IUnknown* source, IUnknown* sink, const IID& iid,
                  DWORD* cookie);

// Disconnects the connection `cookie` of the point for `iid` of `source`:
// E_INVALIDARG for a null source, otherwise the first failure of the same
// three steps, or Unadvise's result.
HRESULT AtlUnadvise(IUnknown* source, const IID& iid, DWORD cookie);

}  // namespace atl

#endif  // ZARAZOD_PORT_ATL_ADVISE_H_
