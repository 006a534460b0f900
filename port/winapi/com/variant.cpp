// VARIANT lifetime: what a variant owns (a BSTR, an array, an interface
// reference) is freed by VariantClear and duplicated by VariantCopy; a
// VT_BYREF variant owns nothing.
#include <string.h>

#include <oleauto.h>
#include <winerror.h>

#include "variant_types.h"

namespace winapi {
namespace com_internal {

size_t ElementSize(VARTYPE base) {
  switch (base) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return sizeof(void*);
    case VT_DECIMAL:
      return sizeof(DECIMAL);
    case VT_VARIANT:
      return sizeof(VARIANT);
    default:
      return 0;
  }
}

bool IsValidVariantType(VARTYPE vt) {
  if (vt & (VT_VECTOR | VT_RESERVED)) return false;
  const VARTYPE base = vt & VT_TYPEMASK;
  const bool array = (vt & VT_ARRAY) != 0;
  const bool byref = (vt & VT_BYREF) != 0;
  if (base == VT_EMPTY || base == VT_NULL) return !array && !byref;
  if (base == VT_VARIANT) return array || byref;
  return ElementSize(base) != 0;
}

}  // namespace com_internal
}  // namespace winapi

namespace {

using winapi::com_internal::ElementSize;
using winapi::com_internal::IsValidVariantType;

// A deep copy of src into *out (which owns nothing yet); *out is VT_EMPTY
// on failure.
HRESULT CopyInto(VARIANT* out, const VARIANT* src) {
  VARIANT copy = *src;
  const VARTYPE vt = src->vt;
  if (vt & VT_BYREF) {
    // shares the referenced value, as VT_BYREF variants own nothing
  } else if (vt & VT_ARRAY) {
    copy.parray = nullptr;
    if (src->parray) {
      const HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
      if (FAILED(hr)) return hr;
    }
  } else if (vt == VT_BSTR) {
    if (src->bstrVal) {
      copy.bstrVal = SysAllocStringByteLen(
          reinterpret_cast<LPCSTR>(src->bstrVal), SysStringByteLen(src->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    }
  } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    if (src->punkVal) src->punkVal->AddRef();
  }
  *out = copy;
  return S_OK;
}

// The value a VT_BYREF variant points at, as a variant of the base type
// that shares it (the caller copies it).
HRESULT Dereference(const VARIANT* src, VARIANT* shallow) {
  const VARTYPE base = src->vt & ~VT_BYREF;
  if (!src->byref) return E_INVALIDARG;
  if (base == VT_VARIANT) {
    // One level only: a reference to a reference is refused, as Windows
    // does.
    if (src->pvarVal->vt & VT_BYREF) return E_INVALIDARG;
    *shallow = *src->pvarVal;
    return S_OK;
  }
  VariantInit(shallow);
  if (base & VT_ARRAY) {
    shallow->parray = *src->pparray;
  } else if (base == VT_DECIMAL) {
    shallow->decVal = *src->pdecVal;
  } else {
    memcpy(&shallow->llVal, src->byref, ElementSize(base));
  }
  shallow->vt = base;
  return S_OK;
}

}  // namespace

extern "C" {

void VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  memset(pvarg, 0, sizeof *pvarg);
  pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  const VARTYPE vt = pvarg->vt;
  if (!IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      const HRESULT hr = SafeArrayDestroy(pvarg->parray);
      if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
      if (pvarg->punkVal) pvarg->punkVal->Release();
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  // Copied before the destination is cleared, so that a source owned by
  // the destination (an element of its array, say) is still there.
  VARIANT copy;
  HRESULT hr = CopyInto(&copy, pvargSrc);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (!(pvargSrc->vt & VT_BYREF)) {
    return pvarDest == pvargSrc ? S_OK : VariantCopy(pvarDest, pvargSrc);
  }
  VARIANT shallow;
  HRESULT hr = Dereference(pvargSrc, &shallow);
  if (FAILED(hr)) return hr;
  VARIANT copy;
  hr = CopyInto(&copy, &shallow);
  if (FAILED(hr)) return hr;
  // A VT_BYREF destination owns nothing, so clearing it cannot free the
  // value just copied.
  hr = VariantClear(pvarDest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvarDest = copy;
  return S_OK;
}

}  // extern "C"
