// Name lookup and Invoke over a type description: the argument checks and
// conversions every dispatch object would otherwise repeat.
#include <winapi/type_description.h>

#include <vector>

#include <winapi/path.h>

namespace winapi {
namespace {

// The kind to run for what the caller asks: callers may offer several
// (scripts call METHOD | PROPERTYGET for "obj.Name"), the method wins.
WORD ChooseKind(WORD asked, WORD offered) {
  static const WORD kOrder[] = {DISPATCH_METHOD, DISPATCH_PROPERTYGET,
                                DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF};
  for (WORD kind : kOrder) {
    if ((asked & kind) && (offered & kind)) return kind;
  }
  return 0;
}

bool IsPut(WORD kind) {
  return kind == DISPATCH_PROPERTYPUT || kind == DISPATCH_PROPERTYPUTREF;
}

// One argument as the member declares it; `converted` owns nothing yet.
HRESULT ConvertArgument(const VARIANT* source, VARTYPE type,
                        VARIANT* converted) {
  VariantInit(converted);
  // Windows' own declarations of the conversions take the source as
  // non-const, though neither changes it.
  VARIANT* from = const_cast<VARIANT*>(source);
  if (type == VT_VARIANT) return VariantCopy(converted, from);
  if (type & VT_BYREF) {
    if (source->vt != type) return DISP_E_TYPEMISMATCH;
    *converted = *source;  // a reference owns nothing to copy
    return S_OK;
  }
  const HRESULT hr = VariantChangeType(converted, from, 0, type);
  return FAILED(hr) ? DISP_E_TYPEMISMATCH : S_OK;
}

}  // namespace

const DispatchMember* TypeDescription::FindName(const wchar_t* name) const {
  if (!name) return nullptr;
  for (size_t i = 0; i < count_; ++i) {
    if (NamesEqualNoCase(members_[i].name, name)) return &members_[i];
  }
  return nullptr;
}

const DispatchMember* TypeDescription::FindId(DISPID dispid) const {
  for (size_t i = 0; i < count_; ++i) {
    if (members_[i].dispid == dispid) return &members_[i];
  }
  return nullptr;
}

HRESULT TypeDescription::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames,
                                       UINT cNames, DISPID* rgDispId) const {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (cNames == 0) return S_OK;
  if (!rgszNames || !rgDispId) return E_INVALIDARG;
  HRESULT hr = S_OK;
  const DispatchMember* member = FindName(rgszNames[0]);
  rgDispId[0] = member ? member->dispid : DISPID_UNKNOWN;
  if (!member) hr = DISP_E_UNKNOWNNAME;
  for (UINT i = 1; i < cNames; ++i) {
    rgDispId[i] = DISPID_UNKNOWN;
    hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT DispatchInvoke(const TypeDescription& description,
                       DispatchTarget* target, DISPID dispIdMember,
                       REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                       VARIANT* pVarResult, EXCEPINFO*, UINT* puArgErr) {
  if (!target) return E_UNEXPECTED;
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  const DispatchMember* member = description.FindId(dispIdMember);
  if (!member) return DISP_E_MEMBERNOTFOUND;
  const WORD kind = ChooseKind(wFlags, member->kinds);
  if (!kind) return DISP_E_MEMBERNOTFOUND;

  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  const DISPPARAMS& params = pDispParams ? *pDispParams : none;
  if (params.cArgs && !params.rgvarg) return E_INVALIDARG;
  if (params.cNamedArgs > params.cArgs ||
      (params.cNamedArgs && !params.rgdispidNamedArgs)) {
    return E_INVALIDARG;
  }
  // The only named argument we take is the value of a put, which callers
  // name DISPID_PROPERTYPUT (some leave it positional; both are accepted).
  if (params.cNamedArgs) {
    if (!IsPut(kind) || params.cNamedArgs != 1 ||
        params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
      return DISP_E_NONAMEDARGS;
    }
  }
  const UINT expected = member->param_count + (IsPut(kind) ? 1 : 0);
  if (params.cArgs != expected) return DISP_E_BADPARAMCOUNT;

  std::vector<VARIANT> args(params.cArgs);
  HRESULT hr = S_OK;
  UINT converted = 0;
  for (; converted < params.cArgs; ++converted) {
    const UINT slot = params.cArgs - 1 - converted;  // rgvarg is last first
    VARTYPE type = VT_VARIANT;
    if (IsPut(kind) && converted == member->param_count) {
      type = member->put_type;
    } else if (member->param_types) {
      type = member->param_types[converted];
    }
    hr = ConvertArgument(&params.rgvarg[slot], type, &args[converted]);
    if (FAILED(hr)) {
      if (puArgErr) *puArgErr = slot;
      break;
    }
  }
  if (SUCCEEDED(hr)) {
    if (pVarResult) VariantInit(pVarResult);
    hr = target->InvokeMember(*member, kind, args.data(), params.cArgs,
                              pVarResult);
  }
  for (UINT i = 0; i < converted; ++i) VariantClear(&args[i]);
  return hr;
}

}  // namespace winapi
