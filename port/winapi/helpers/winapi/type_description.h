// IDispatch over a small type description: the members of a dispatch (or
// dual) interface by name and DISPID, and the checks and conversions
// Invoke does before an object's own code sees the arguments.
//
// Descriptions are static data: a table of DispatchMember rows and a
// TypeDescription over it, defined once per interface and never freed.
#ifndef ZARAZOD_PORT_WINAPI_TYPE_DESCRIPTION_H_
#define ZARAZOD_PORT_WINAPI_TYPE_DESCRIPTION_H_

#include <stddef.h>

#include <windows.h>
#include <oleauto.h>
#include <winerror.h>

namespace winapi {

struct DispatchMember {
  const wchar_t* name;
  DISPID dispid;
  // The DISPATCH_* kinds it answers: DISPATCH_METHOD, DISPATCH_PROPERTYGET,
  // DISPATCH_PROPERTYPUT (a read-write property has GET | PUT).
  WORD kinds;
  // Positional arguments of a method or get. A put takes these and then
  // its value, so param_count + 1 in all.
  UINT param_count;
  // param_count types each argument is converted to (VT_VARIANT: taken as
  // it comes; a VT_BYREF type: must be passed with exactly that type). NULL
  // means all VT_VARIANT.
  const VARTYPE* param_types;
  // The type a put's value is converted to (VT_VARIANT: as it comes).
  VARTYPE put_type;
};

class TypeDescription {
 public:
  // `members` must outlive the description (static tables).
  constexpr TypeDescription(const IID& iid, const wchar_t* name,
                            const DispatchMember* members, size_t count)
      : iid_(iid), name_(name), members_(members), count_(count) {}

  const IID& iid() const { return iid_; }
  const wchar_t* name() const { return name_; }
  size_t size() const { return count_; }
  const DispatchMember& member(size_t i) const { return members_[i]; }

  // Case-insensitive (ASCII and Latin letters alike, as OLE compares).
  const DispatchMember* FindName(const wchar_t* name) const;
  const DispatchMember* FindId(DISPID dispid) const;

  // IDispatch::GetIDsOfNames: rgszNames[0] is a member; further names
  // would be its parameters, which are not described, so they get
  // DISPID_UNKNOWN and the call DISP_E_UNKNOWNNAME. riid other than
  // IID_NULL: DISP_E_UNKNOWNINTERFACE. Null arrays with cNames > 0:
  // E_INVALIDARG.
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                        DISPID* rgDispId) const;

 private:
  const IID& iid_;
  const wchar_t* name_;
  const DispatchMember* members_;
  size_t count_;
};

// The object's side of Invoke, called once the arguments are checked.
class DispatchTarget {
 public:
  // `kind` is the one DISPATCH_* kind chosen; args holds `count` converted
  // arguments in declaration order (first argument first), owned by the
  // caller and cleared after the call; `result` is NULL when the caller
  // wants none, else VT_EMPTY.
  virtual HRESULT InvokeMember(const DispatchMember& member, WORD kind,
                               VARIANT* args, UINT count, VARIANT* result) = 0;

 protected:
  ~DispatchTarget() = default;
};

// IDispatch::Invoke over a description. Checks, in order: riid is IID_NULL
// (DISP_E_UNKNOWNINTERFACE); the DISPID is a member (DISP_E_MEMBERNOTFOUND);
// wFlags asks for a kind it answers (DISP_E_MEMBERNOTFOUND; METHOD|GET, as
// scripts ask, picks the method when there is one); named arguments only as
// the DISPID_PROPERTYPUT value of a put (DISP_E_NONAMEDARGS); the argument
// count (DISP_E_BADPARAMCOUNT); each argument converts to its type
// (DISP_E_TYPEMISMATCH, with *puArgErr its index in rgvarg). A NULL
// pDispParams counts as no arguments. Otherwise the target's result.
HRESULT DispatchInvoke(const TypeDescription& description,
                       DispatchTarget* target, DISPID dispIdMember,
                       REFIID riid, LCID lcid, WORD wFlags,
                       DISPPARAMS* pDispParams, VARIANT* pVarResult,
                       EXCEPINFO* pExcepInfo, UINT* puArgErr);

// An ITypeInfo over a description (which must outlive it): GetTypeAttr
// (guid, TKIND_DISPATCH, cFuncs), GetIDsOfNames, GetNames, GetDocumentation
// (the member's or, for MEMBERID_NIL, the interface's name) and Invoke
// (through pvInstance taken as the object's IDispatch, so an Invoke that
// itself calls ITypeInfo::Invoke gets E_NOTIMPL there instead of recursing);
// the rest answers E_NOTIMPL.
HRESULT CreateTypeInfo(const TypeDescription* description, ITypeInfo** ppTInfo);

#define MEMBERID_NIL DISPID_UNKNOWN

// Implements IDispatch's four methods for `Interface` (IDispatch or an
// interface derived from it) over a description; the class still provides
// IUnknown and InvokeMember.
template <class Interface>
class DispatchImpl : public Interface, public DispatchTarget {
 public:
  explicit DispatchImpl(const TypeDescription& description)
      : description_(description) {}

  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    return CreateTypeInfo(&description_, ppTInfo);
  }
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                             LCID, DISPID* rgDispId) override {
    return description_.GetIDsOfNames(riid, rgszNames, cNames, rgDispId);
  }
  STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                      DISPPARAMS* pDispParams, VARIANT* pVarResult,
                      EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    return DispatchInvoke(description_, this, dispIdMember, riid, lcid, wFlags,
                          pDispParams, pVarResult, pExcepInfo, puArgErr);
  }

 protected:
  const TypeDescription& description() const { return description_; }

 private:
  const TypeDescription& description_;
};

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_TYPE_DESCRIPTION_H_
