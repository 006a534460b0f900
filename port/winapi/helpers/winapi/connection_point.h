// A connection point for one outgoing interface, to embed in an object
// that implements IConnectionPointContainer.
//
// The point shares its owner's life: its AddRef and Release are the
// owner's, so a client holding the IConnectionPoint keeps the object alive,
// and the point is destroyed with the object (releasing the sinks still
// connected). All methods are safe from any thread.
#ifndef ZARAZOD_PORT_WINAPI_CONNECTION_POINT_H_
#define ZARAZOD_PORT_WINAPI_CONNECTION_POINT_H_

#include <mutex>
#include <utility>
#include <vector>

#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>
#include <winapi/com_ptr.h>

namespace winapi {

class ConnectionPoint final : public IConnectionPoint {
 public:
  // `owner` is not AddRef'd (the point is part of it). `outgoing` is the
  // event interface; with `dispinterface`, a sink that does not answer
  // `outgoing` is connected through its IDispatch, as script clients of a
  // dispinterface expect.
  ConnectionPoint(IConnectionPointContainer* owner, REFIID outgoing,
                  bool dispinterface);
  ~ConnectionPoint();
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;

  // IUnknown: IUnknown and IConnectionPoint; counts are the owner's.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IConnectionPoint. Advise keeps the reference QueryInterface gave;
  // Unadvise releases it (outside the point's lock, so a sink's destructor
  // may call back). EnumConnections lists the connections of the moment.
  STDMETHODIMP GetConnectionInterface(IID* pIID) override;
  STDMETHODIMP GetConnectionPointContainer(
      IConnectionPointContainer** ppCPC) override;
  STDMETHODIMP Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
  STDMETHODIMP Unadvise(DWORD dwCookie) override;
  STDMETHODIMP EnumConnections(IEnumConnections** ppEnum) override;

  const IID& outgoing() const { return outgoing_; }

  // Calls `call(sink)` for each sink connected when it starts, in the
  // order they were connected, without holding the lock: a sink may
  // Advise or Unadvise (itself or another) while it is called. A sink
  // disconnected before its turn is skipped. `sink` is the pointer
  // QueryInterface gave for the outgoing interface (or for IDispatch), so
  // it may be cast to that interface.
  template <class F>
  void ForEachSink(F&& call) {
    std::vector<std::pair<DWORD, ComPtr<IUnknown>>> sinks = Snapshot();
    for (auto& entry : sinks) {
      if (IsConnected(entry.first)) call(entry.second.Get());
    }
  }
  // IDispatch::Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, params) on
  // every sink as ForEachSink does (for an outgoing interface that is not a
  // dispinterface, on the sinks that answer IDispatch). A sink's failure
  // does not stop the others; the result is S_OK or the first failure.
  HRESULT FireDispatch(DISPID dispid, DISPPARAMS* params);

  size_t connection_count() const;

 private:
  std::vector<std::pair<DWORD, ComPtr<IUnknown>>> Snapshot() const;
  bool IsConnected(DWORD cookie) const;
  bool IsConnectedLocked(DWORD cookie) const;

  IConnectionPointContainer* const owner_;
  const IID outgoing_;
  const bool dispinterface_;
  mutable std::mutex mutex_;
  DWORD next_cookie_ = 1;
  std::vector<std::pair<DWORD, ComPtr<IUnknown>>> sinks_;
};

// IConnectionPointContainer's two methods for an object with one point;
// the object forwards to them. FindConnectionPoint answers
// CONNECT_E_NOCONNECTION for another IID, E_POINTER for a null out.
HRESULT FindConnectionPointOf(ConnectionPoint* point, REFIID riid,
                              IConnectionPoint** ppCP);
HRESULT EnumConnectionPointsOf(ConnectionPoint* point,
                               IEnumConnectionPoints** ppEnum);

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_CONNECTION_POINT_H_
