// Connection points: the sinks of one outgoing interface, by cookie.
#include <winapi/connection_point.h>

#include <new>

#include <winapi/com_object.h>

namespace winapi {
namespace {

// Enumerators over a list taken when they are made: COM's enumerators
// need not follow later changes, and a copy keeps them safe from them.
template <class Interface, class Item, const IID& kIid>
class ListEnumerator final : public ComObject<Interface, kIid> {
 public:
  // Takes over one reference for each item, which the destructor gives back. Clone passes its own
  // position so that the copy carries on from the same item.
  explicit ListEnumerator(std::vector<Item> items, size_t position = 0)
      : items_(std::move(items)), position_(position) {}

  STDMETHODIMP Next(ULONG count, Item* out, ULONG* fetched) override {
    // A null `fetched` is allowed only when at most one item is asked for, as S_OK or S_FALSE then
    // tells the whole count.
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    ULONG n = 0;
    for (; n < count && position_ < items_.size(); ++n, ++position_) {
      out[n] = Hand(items_[position_]);
    }
    if (fetched) *fetched = n;
    // S_FALSE marks a short batch, not an error. With 3 items and position 2, Next(2) hands out
    // one item, sets `fetched` to 1 and leaves the position at 3.
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t left = items_.size() - position_;
    // Comparing with what is left keeps the position from passing the end, which the subtraction
    // above relies on. With 5 items and position 3, Skip(4) finds 2 left, stops at 5 and returns
    // S_FALSE.
    if (count > left) {
      position_ = items_.size();
      return S_FALSE;
    }
    position_ += count;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    std::lock_guard<std::mutex> lock(mutex_);
    position_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(Interface** out) override {
    if (!out) return E_POINTER;
    std::vector<Item> copy;
    size_t position;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      copy = items_;
      position = position_;
    }
    // The vector copy duplicates bare pointers, so each needs a reference of its own. This can run
    // outside the lock because `items_` never changes after construction and still holds its own
    // references.
    for (Item& item : copy) AddRefItem(item);
    *out = new (std::nothrow) ListEnumerator(std::move(copy), position);
    // No enumerator was made to take over the copy, so the references added above are given back
    // here.
    if (!*out) {
      for (Item& item : copy) ReleaseItem(item);
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

 private:
  ~ListEnumerator() override {
    for (Item& item : items_) ReleaseItem(item);
  }

  static void AddRefItem(IConnectionPoint* item) { item->AddRef(); }
  static void AddRefItem(CONNECTDATA& item) { item.pUnk->AddRef(); }
  static void ReleaseItem(IConnectionPoint* item) { item->Release(); }
  static void ReleaseItem(CONNECTDATA& item) { item.pUnk->Release(); }
  // A new reference for the caller.
  static IConnectionPoint* Hand(IConnectionPoint* item) {
    item->AddRef();
    return item;
  }
  // The structure is returned by value, but the reference inside it belongs to the caller, who
  // must release `pUnk`.
  static CONNECTDATA Hand(const CONNECTDATA& item) {
    item.pUnk->AddRef();
    return item;
  }

  std::vector<Item> items_;  // each holds one reference
  std::mutex mutex_;
  size_t position_;
};

using ConnectionsEnumerator =
    ListEnumerator<IEnumConnections, CONNECTDATA, IID_IEnumConnections>;
using PointsEnumerator = ListEnumerator<IEnumConnectionPoints,
                                        IConnectionPoint*,
                                        IID_IEnumConnectionPoints>;

}  // namespace

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* owner,
                                 REFIID outgoing, bool dispinterface)
    : owner_(owner), outgoing_(outgoing), dispinterface_(dispinterface) {}

ConnectionPoint::~ConnectionPoint() = default;

// Answers for the point's own two interfaces only. The container's interfaces are reached through
// GetConnectionPointContainer.
STDMETHODIMP ConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// The point keeps no count of its own: a reference to it is a reference to the owner, so whoever
// holds the point keeps its container alive too.
STDMETHODIMP_(ULONG) ConnectionPoint::AddRef() { return owner_->AddRef(); }

STDMETHODIMP_(ULONG) ConnectionPoint::Release() { return owner_->Release(); }

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* pIID) {
  if (!pIID) return E_POINTER;
  *pIID = outgoing_;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(
    IConnectionPointContainer** ppCPC) {
  if (!ppCPC) return E_POINTER;
  owner_->AddRef();
  *ppCPC = owner_;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  // The cookie is cleared first, so every failure leaves 0, a value that is never given to a
  // connection.
  if (pdwCookie) *pdwCookie = 0;
  if (!pUnkSink || !pdwCookie) return E_POINTER;
  ComPtr<IUnknown> sink;
  // The pointer kept is the one the sink returns for the outgoing interface, though it is stored
  // as IUnknown. These calls run the sink's code, so they are made before the lock is taken.
  HRESULT hr = pUnkSink->QueryInterface(outgoing_, sink.GetVoidAddressOf());
  // A sink of a dispinterface may know only IDispatch and not the outgoing IID, so that is
  // accepted as well.
  if (FAILED(hr) && dispinterface_) {
    hr = pUnkSink->QueryInterface(IID_IDispatch, sink.GetVoidAddressOf());
  }
  if (FAILED(hr) || !sink) return CONNECT_E_CANNOTCONNECT;
  std::lock_guard<std::mutex> lock(mutex_);
  DWORD cookie;
  // After the counter wraps round, 0 and cookies still in use are passed over, so a cookie names
  // one live connection. The Locked form is needed because `mutex_` is already held and a
  // std::mutex cannot be taken twice by one thread.
  do {
    cookie = next_cookie_++;
  } while (cookie == 0 || IsConnectedLocked(cookie));
  sinks_.emplace_back(cookie, std::move(sink));
  *pdwCookie = cookie;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD dwCookie) {
  ComPtr<IUnknown> released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->first == dwCookie) {
        // The reference is moved out before the erase, so that erasing the entry does not release
        // the sink under the lock.
        released = std::move(it->second);
        sinks_.erase(it);
        break;
      }
    }
  }
  // `released` lets the sink go here, outside the lock.
  return released ? S_OK : CONNECT_E_NOCONNECTION;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  std::vector<CONNECTDATA> list;
  // Snapshot returns copies with their own references. Detach passes each one to the list without
  // releasing it, and the enumerator's destructor releases it in the end.
  for (auto& entry : Snapshot()) {
    list.push_back(CONNECTDATA{entry.second.Detach(), entry.first});
  }
  *ppEnum = new (std::nothrow) ConnectionsEnumerator(std::move(list));
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

// Calls the method on the sinks and returns the first failure, or S_OK when none failed. Null
// `params` stands for a call without arguments.
HRESULT ConnectionPoint::FireDispatch(DISPID dispid, DISPPARAMS* params) {
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  HRESULT first_failure = S_OK;
  ForEachSink([&](IUnknown* sink) {
    // Sinks of a dispinterface were connected as IDispatch; those of
    // another interface are asked, and skipped when they are not dual.
    ComPtr<IDispatch> dispatch;
    if (dispinterface_) {
      // The cast needs no query because Advise stored a pointer obtained for the dispinterface or
      // for IDispatch itself.
      dispatch = ComPtr<IDispatch>(static_cast<IDispatch*>(sink));
    } else if (FAILED(sink->QueryInterface(IID_IDispatch,
                                           dispatch.GetVoidAddressOf()))) {
      return;
    }
    const HRESULT hr = dispatch->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD,
                                        params ? params : &none, nullptr,
                                        nullptr, nullptr);
    // A failure is only recorded, and later sinks are still called. Results of S_OK, E_FAIL and
    // E_POINTER, in that order, give E_FAIL.
    if (FAILED(hr) && SUCCEEDED(first_failure)) first_failure = hr;
  });
  return first_failure;
}

size_t ConnectionPoint::connection_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sinks_.size();
}

// The copied ComPtrs hold references of their own, so a caller can use the sinks without the lock,
// even if one is disconnected meanwhile.
std::vector<std::pair<DWORD, ComPtr<IUnknown>>> ConnectionPoint::Snapshot()
    const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sinks_;
}

bool ConnectionPoint::IsConnected(DWORD cookie) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return IsConnectedLocked(cookie);
}

// The caller must hold `mutex_`; IsConnected is the form that takes it.
bool ConnectionPoint::IsConnectedLocked(DWORD cookie) const {
  for (const auto& entry : sinks_) {
    if (entry.first == cookie) return true;
  }
  return false;
}

// FindConnectionPoint for a container with at most one point. A null `point` is answered like an
// unknown interface, with CONNECT_E_NOCONNECTION.
HRESULT FindConnectionPointOf(ConnectionPoint* point, REFIID riid,
                              IConnectionPoint** ppCP) {
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  if (!point || !IsEqualIID(riid, point->outgoing())) {
    return CONNECT_E_NOCONNECTION;
  }
  point->AddRef();
  *ppCP = point;
  return S_OK;
}

HRESULT EnumConnectionPointsOf(ConnectionPoint* point,
                               IEnumConnectionPoints** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  std::vector<IConnectionPoint*> list;
  if (point) {
    // This reference belongs to the list and passes to the enumerator. If that cannot be
    // allocated, it is given back below. A null `point` gives an empty enumeration, not an error.
    point->AddRef();
    list.push_back(point);
  }
  *ppEnum = new (std::nothrow) PointsEnumerator(std::move(list));
  if (!*ppEnum && point) point->Release();
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

}  // namespace winapi
