// IDispatch for a dual or dispatch interface, from a type library.
//
// On POSIX a type library is static data: its identity (LIBID and version)
// and the descriptions of its interfaces (winapi/type_description.h). An
// object class derives from IDispatchImpl once per dispatch interface it
// answers; each part finds its interface in its library when it is first
// used and keeps that type information for the process.
//
// Calls that reach a member land in the class's InvokeDispatchMember with
// the part's IID, so one override serves every part of the class:
//
//   HRESULT InvokeDispatchMember(REFIID part, const DispatchMember& member,
//                                WORD kind, VARIANT* args, UINT count,
//                                VARIANT* result) override;
#ifndef ZARAZOD_PORT_ATL_DISPATCH_H_
#define ZARAZOD_PORT_ATL_DISPATCH_H_

#include <stddef.h>

#include <oaidl.h>
#include <oleauto.h>

#include <winapi/type_description.h>

namespace atl {

// The type descriptions the dispatch parts are built from, under the names
// library code uses on every system.
using winapi::DispatchMember;
using winapi::TypeDescription;

struct TypeLibrary {
  const GUID* libid;
  WORD major;
  WORD minor;
  const winapi::TypeDescription* const* interfaces;
  size_t count;
};

// The description of `iid` in `library`, or NULL.
const winapi::TypeDescription* FindTypeDescription(const TypeLibrary& library,
                                                   REFIID iid);

// The process's type information for `iid` of `library`, made on the first
// call and the same object afterwards (a new reference each time).
// TYPE_E_ELEMENTNOTFOUND when the library does not describe the interface,
// E_POINTER for a null out. Safe from any thread.
HRESULT LoadTypeInfo(const TypeLibrary& library, REFIID iid,
                     ITypeInfo** ppTInfo);

// IDispatch's four methods of `Interface` over the part `piid` of
// `library`. Invoke checks the arguments against the description and
// converts them before InvokeDispatchMember sees them.
template <class Interface, const IID* piid, const TypeLibrary* library>
class IDispatchImpl : public Interface {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
    if (pctinfo == nullptr) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo == nullptr) return E_POINTER;
    *ppTInfo = nullptr;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    return LoadTypeInfo(*library, *piid, ppTInfo);
  }
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                             LCID lcid, DISPID* rgDispId) override {
    ITypeInfo* info = nullptr;
    HRESULT hr = LoadTypeInfo(*library, *piid, &info);
    if (FAILED(hr)) return hr;
    // The type information answers for IID_NULL only; the dispatch
    // interface checks riid itself.
    if (!IsEqualIID(riid, IID_NULL)) {
      info->Release();
      return DISP_E_UNKNOWNINTERFACE;
    }
    hr = info->GetIDsOfNames(rgszNames, cNames, rgDispId);
    (void)lcid;
    info->Release();
    return hr;
  }
  STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid,
                      WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                      EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    const winapi::TypeDescription* description =
        FindTypeDescription(*library, *piid);
    if (description == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    Target target(this);
    return winapi::DispatchInvoke(*description, &target, dispIdMember, riid,
                                  lcid, wFlags, pDispParams, pVarResult,
                                  pExcepInfo, puArgErr);
  }

  // A described member was called with checked arguments. The default:
  // the class implements no member of this part.
  virtual HRESULT InvokeDispatchMember(REFIID part,
                                       const winapi::DispatchMember& member,
                                       WORD kind, VARIANT* args, UINT count,
                                       VARIANT* result) {
    (void)part, (void)member, (void)kind, (void)args, (void)count,
        (void)result;
    return DISP_E_MEMBERNOTFOUND;
  }

 protected:
  ~IDispatchImpl() = default;

 private:
  class Target final : public winapi::DispatchTarget {
   public:
    explicit Target(IDispatchImpl* part) : part_(part) {}
    HRESULT InvokeMember(const winapi::DispatchMember& member, WORD kind,
                         VARIANT* args, UINT count, VARIANT* result) override {
      return part_->InvokeDispatchMember(*piid, member, kind, args, count,
                                         result);
    }

   private:
    IDispatchImpl* const part_;
  };
};

}  // namespace atl

#endif  // ZARAZOD_PORT_ATL_DISPATCH_H_
