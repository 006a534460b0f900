// The process's global interface table. Every object here is free-threaded,
// so the table hands out the registered pointer itself (through
// QueryInterface) instead of marshalling it. The one table lives until the
// process ends: references it still holds then are let go with the
// process, since releasing objects during static destruction would run
// their code after their own statics may be gone.
#include <atomic>
#include <map>
#include <mutex>

#include <objbase.h>
#include <winapi/com_classes.h>
#include <winapi/com_ptr.h>

namespace winapi {
namespace {

class GlobalInterfaceTable final : public IGlobalInterfaceTable {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) ||
        IsEqualIID(riid, IID_IGlobalInterfaceTable)) {
      *ppv = static_cast<IGlobalInterfaceTable*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Counted for the callers' sake only: the table is never destroyed.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG refs = refs_.load();
    while (refs > 1 && !refs_.compare_exchange_weak(refs, refs - 1)) {
    }
    return refs > 1 ? refs - 1 : 1;
  }

  STDMETHODIMP RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid,
                                         DWORD* pdwCookie) override {
    if (pdwCookie) *pdwCookie = 0;
    if (!pUnk || !pdwCookie) return E_INVALIDARG;
    ComPtr<IUnknown> held(pUnk);
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.size() >= kMaxEntries) return E_OUTOFMEMORY;
    // Cookies wrap round after 2^32 - 1 registrations; 0 and live cookies
    // are skipped so that a cookie always names one registration.
    DWORD cookie;
    do {
      cookie = next_cookie_++;
    } while (cookie == 0 || entries_.count(cookie));
    entries_.emplace(cookie, Entry{std::move(held), riid});
    *pdwCookie = cookie;
    return S_OK;
  }

  STDMETHODIMP RevokeInterfaceFromGlobal(DWORD dwCookie) override {
    ComPtr<IUnknown> released;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = entries_.find(dwCookie);
      if (it == entries_.end()) return E_INVALIDARG;
      released = std::move(it->second.object);
      entries_.erase(it);
    }
    // Released outside the lock: the object's destructor may use the table.
    return S_OK;
  }

  STDMETHODIMP GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid,
                                      void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    ComPtr<IUnknown> object;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = entries_.find(dwCookie);
      if (it == entries_.end()) return E_INVALIDARG;
      object = it->second.object;
    }
    return object->QueryInterface(riid, ppv);
  }

 private:
  struct Entry {
    ComPtr<IUnknown> object;
    IID iid;  // as registered; kept for diagnostics
  };
  // Far beyond any real use; stops the cookie search from running forever.
  static constexpr size_t kMaxEntries = 1u << 24;

  std::atomic<ULONG> refs_{1};
  std::mutex mutex_;
  DWORD next_cookie_ = 1;
  std::map<DWORD, Entry> entries_;
};

GlobalInterfaceTable* TheTable() {
  static GlobalInterfaceTable* const table = new GlobalInterfaceTable();
  return table;
}

}  // namespace

HRESULT CreateStdGlobalInterfaceTable(IUnknown* outer, REFIID riid,
                                      void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return TheTable()->QueryInterface(riid, ppv);
}

}  // namespace winapi
