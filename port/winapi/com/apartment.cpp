// Apartments are per thread and only counted: no object here needs its
// calls marshalled, so entering an apartment is bookkeeping that keeps the
// results callers test for (S_FALSE, RPC_E_CHANGED_MODE) and the balance
// of CoUninitialize exact.
#include "apartment.h"

#include <objbase.h>

namespace {

constexpr DWORD kKnownFlags = COINIT_APARTMENTTHREADED |
                              COINIT_DISABLE_OLE1DDE |
                              COINIT_SPEED_OVER_MEMORY;

struct ThreadApartment {
  unsigned entries = 0;
  bool single_threaded = false;
};

thread_local ThreadApartment tls_apartment;

}  // namespace

namespace winapi {
namespace com_internal {

bool ThreadInApartment() { return tls_apartment.entries > 0; }

}  // namespace com_internal
}  // namespace winapi

extern "C" {

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved || (dwCoInit & ~kKnownFlags)) return E_INVALIDARG;
  const bool single_threaded = (dwCoInit & COINIT_APARTMENTTHREADED) != 0;
  ThreadApartment& apartment = tls_apartment;
  if (apartment.entries == 0) {
    apartment.single_threaded = single_threaded;
    apartment.entries = 1;
    return S_OK;
  }
  // A change of model is refused and not counted: the caller must not
  // balance it with CoUninitialize.
  if (apartment.single_threaded != single_threaded) return RPC_E_CHANGED_MODE;
  ++apartment.entries;
  return S_FALSE;
}

HRESULT CoInitialize(LPVOID pvReserved) {
  return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize(void) {
  ThreadApartment& apartment = tls_apartment;
  if (apartment.entries > 0) --apartment.entries;
}

}  // extern "C"
