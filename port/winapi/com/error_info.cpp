// The thread's error object: words a failing call leaves for its caller.
//
// Each thread has its own, as a call and its caller's look at the result
// run on one thread; taking it (GetErrorInfo) empties the slot, so words
// are never read twice or mistaken for those of a later failure.
#include <oleauto.h>

#include <new>
#include <string>

#include <winapi/com_ptr.h>
#include <winapi/com_object.h>

namespace winapi {
namespace {

thread_local ComPtr<IErrorInfo> thread_error;

// A text as the getters hand it out: a copy, null when never set.
HRESULT CopyOut(const std::wstring& text, bool set, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!set) return S_OK;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

class Text {
 public:
  HRESULT Set(LPOLESTR text) {
    set_ = text != nullptr;
    text_ = set_ ? std::wstring(text) : std::wstring();
    return S_OK;
  }
  HRESULT Get(BSTR* out) const { return CopyOut(text_, set_, out); }

 private:
  std::wstring text_;
  bool set_ = false;
};

// One object, two faces: the maker fills it through ICreateErrorInfo, the
// caller reads it through IErrorInfo.
class ErrorObject final : public ICreateErrorInfo, public IErrorInfo {
 public:
  ErrorObject() = default;
  ErrorObject(const ErrorObject&) = delete;
  ErrorObject& operator=(const ErrorObject&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) ||
        IsEqualIID(riid, IID_ICreateErrorInfo)) {
      *ppv = static_cast<ICreateErrorInfo*>(this);
    } else if (IsEqualIID(riid, IID_IErrorInfo)) {
      *ppv = static_cast<IErrorInfo*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return references_.Increment(); }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = references_.Decrement();
    if (left == 0) delete this;
    return left;
  }

  STDMETHODIMP SetGUID(REFGUID rguid) override {
    guid_ = rguid;
    return S_OK;
  }
  STDMETHODIMP SetSource(LPOLESTR text) override { return source_.Set(text); }
  STDMETHODIMP SetDescription(LPOLESTR text) override {
    return description_.Set(text);
  }
  STDMETHODIMP SetHelpFile(LPOLESTR text) override {
    return help_file_.Set(text);
  }
  STDMETHODIMP SetHelpContext(DWORD context) override {
    help_context_ = context;
    return S_OK;
  }

  STDMETHODIMP GetGUID(GUID* guid) override {
    if (guid == nullptr) return E_POINTER;
    *guid = guid_;
    return S_OK;
  }
  STDMETHODIMP GetSource(BSTR* out) override { return source_.Get(out); }
  STDMETHODIMP GetDescription(BSTR* out) override {
    return description_.Get(out);
  }
  STDMETHODIMP GetHelpFile(BSTR* out) override { return help_file_.Get(out); }
  STDMETHODIMP GetHelpContext(DWORD* context) override {
    if (context == nullptr) return E_POINTER;
    *context = help_context_;
    return S_OK;
  }

 private:
  ~ErrorObject() = default;

  RefCount references_;
  GUID guid_ = GUID_NULL;
  Text source_;
  Text description_;
  Text help_file_;
  DWORD help_context_ = 0;
};

}  // namespace
}  // namespace winapi

extern "C" {

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (pperrinfo == nullptr) return E_INVALIDARG;
  *pperrinfo = new (std::nothrow) winapi::ErrorObject();
  return *pperrinfo != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
  if (dwReserved != 0) return E_INVALIDARG;
  // The slot takes its own reference; the one it held goes with `kept`.
  winapi::ComPtr<IErrorInfo> kept(perrinfo);
  kept.Swap(winapi::thread_error);
  return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
  if (pperrinfo == nullptr) return E_INVALIDARG;
  *pperrinfo = nullptr;
  if (dwReserved != 0) return E_INVALIDARG;
  *pperrinfo = winapi::thread_error.Detach();
  return *pperrinfo != nullptr ? S_OK : S_FALSE;
}

}  // extern "C"
