/*
 * Makes objects for COM clients by passing each request to the creator function the factory was
 * built with. A factory counts in ModuleLock from constructor to destructor, and LockServer moves
 * that same count. Its own reference count is separate and decides only when the factory is
 * deleted.
 */
#include <atl/class_factory.h>

#include <new>

#include <atl/module_lock.h>

namespace atl {

CComClassFactory* CComClassFactory::Create(CreatorFunction creator) {
  return new (std::nothrow) CComClassFactory(creator);
}

CComClassFactory::CComClassFactory(CreatorFunction creator) : creator_(creator) {
  ModuleLock::Lock();
}

CComClassFactory::~CComClassFactory() { ModuleLock::Unlock(); }

STDMETHODIMP CComClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CComClassFactory::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) CComClassFactory::Release() {
  const ULONG left = --refs_;
  // The count is returned from the local copy because refs_ is gone after the delete.
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP CComClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                              void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  // The outer object goes on unchecked, so accepting or refusing aggregation is the creator's
  // decision.
  const HRESULT hr = creator_(pUnkOuter, riid, ppvObject);
  if (FAILED(hr)) *ppvObject = nullptr;
  return hr;
}

STDMETHODIMP CComClassFactory::LockServer(BOOL fLock) {
  if (fLock) {
    ModuleLock::Lock();
  } else {
    ModuleLock::Unlock();
  }
  return S_OK;
}

}  // namespace atl
