// A small owning pointer to a COM interface, for port/ and tools/.
//
// It holds one reference and releases it when it goes; copies AddRef.
// Not thread-safe itself (like a shared_ptr object); the interface it points
// to may be.
#ifndef ZARAZOD_PORT_WINAPI_COM_PTR_H_
#define ZARAZOD_PORT_WINAPI_COM_PTR_H_

#include <stddef.h>

#include <utility>

#include <unknwn.h>

namespace winapi {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference to `p` (use Attach to adopt one).
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& other) {
    ComPtr(other).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(std::move(other)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // For out parameters: the pointer must be empty (use
  // ReleaseAndGetAddressOf otherwise).
  T** GetAddressOf() { return &p_; }
  T** ReleaseAndGetAddressOf() {
    Reset();
    return &p_;
  }
  // void** view of the same slot, for QueryInterface-shaped calls.
  void** GetVoidAddressOf() { return reinterpret_cast<void**>(&p_); }

  // Drops the held reference.
  void Reset() {
    T* old = p_;
    p_ = nullptr;
    if (old) old->Release();
  }
  // Adopts a reference the caller owned.
  void Attach(T* p) {
    Reset();
    p_ = p;
  }
  // Gives the held reference to the caller.
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  void Swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

  // A new reference for an out parameter; E_POINTER for NULL.
  HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }
  // QueryInterface for iid into `out` (emptied first). E_POINTER when this
  // pointer is empty.
  template <class U>
  HRESULT As(REFIID iid, ComPtr<U>* out) const {
    if (!out) return E_POINTER;
    out->Reset();
    if (!p_) return E_POINTER;
    return p_->QueryInterface(iid, out->GetVoidAddressOf());
  }
  HRESULT CopyTo(REFIID iid, void** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!p_) return E_POINTER;
    return p_->QueryInterface(iid, out);
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) {
    return a.p_ == b.p_;
  }
  friend bool operator!=(const ComPtr& a, const ComPtr& b) {
    return a.p_ != b.p_;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_COM_PTR_H_
