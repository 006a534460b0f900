/*
 * Connects a sink to a source's connection point and takes it off again, looking the point up anew
 * through IConnectionPointContainer on each call, so the cookie is all that links AtlUnadvise to
 * an earlier AtlAdvise on the same source and iid.
 */
#include <atl/advise.h>

#include <winapi/com_ptr.h>

namespace atl {
namespace {

HRESULT FindPoint(IUnknown* source, const IID& iid,
                  winapi::ComPtr<IConnectionPoint>* point) {
  winapi::ComPtr<IConnectionPointContainer> container;
  HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer,
                                      container.GetVoidAddressOf());
  if (FAILED(hr)) return hr;
  if (!container) return E_NOINTERFACE;
  hr = container->FindConnectionPoint(iid, point->GetAddressOf());
  // Success without a point becomes E_FAIL, so both callers can use the point after checking only
  // the HRESULT.
  if (SUCCEEDED(hr) && !*point) return E_FAIL;
  return hr;
}

}  // namespace

HRESULT AtlAdvise(IUnknown* source, IUnknown* sink, const IID& iid,
                  DWORD* cookie) {
  if (source == nullptr) return E_INVALIDARG;
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  winapi::ComPtr<IConnectionPoint> point;
  HRESULT hr = FindPoint(source, iid, &point);
  if (FAILED(hr)) return hr;
  hr = point->Advise(sink, cookie);
  if (FAILED(hr)) *cookie = 0;
  return hr;
}

HRESULT AtlUnadvise(IUnknown* source, const IID& iid, DWORD cookie) {
  if (source == nullptr) return E_INVALIDARG;
  winapi::ComPtr<IConnectionPoint> point;
  HRESULT hr = FindPoint(source, iid, &point);
  if (FAILED(hr)) return hr;
  return point->Unadvise(cookie);
}

}  // namespace atl
