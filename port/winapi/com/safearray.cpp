// SAFEARRAY: a descriptor (with the element type stored just before it, as
// FADF_HAVEVARTYPE promises) and a separate block of zeroed elements.
// Elements are laid out with the leftmost dimension varying fastest, as
// OLE lays them out; the descriptor keeps its bounds last dimension first.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <oleauto.h>
#include <winerror.h>

#include "variant_types.h"

namespace {

using winapi::com_internal::ElementSize;

// The element type sits in the 16 bytes before the descriptor, keeping the
// descriptor as aligned as malloc's blocks.
constexpr size_t kPrefix = 16;
// SafeArrayLock fails with E_UNEXPECTED once the count has reached this value, so cLocks stays
// within 16 bits although its field is wider.
constexpr ULONG kMaxLocks = 65535;
// Larger arrays are refused rather than risk an overflowing size.
constexpr uint64_t kMaxDataBytes = uint64_t{1} << 40;

// The ownership bits chosen here steer ClearElements and CopyElement. A type that gets none of
// them is treated as plain bytes: copied with memcpy and dropped without releasing anything.
USHORT FeaturesOf(VARTYPE vt) {
  USHORT features = FADF_HAVEVARTYPE;
  switch (vt) {
    case VT_BSTR: features |= FADF_BSTR; break;
    case VT_UNKNOWN: features |= FADF_UNKNOWN; break;
    case VT_DISPATCH: features |= FADF_DISPATCH; break;
    case VT_VARIANT: features |= FADF_VARIANT; break;
    default: break;
  }
  return features;
}

// A type carrying VT_ARRAY or VT_BYREF is refused too, because ElementSize switches on the whole
// value and gives 0 for such combinations.
bool IsElementType(VARTYPE vt) {
  return vt != VT_EMPTY && vt != VT_NULL && ElementSize(vt) != 0;
}

// The prefix may be read only when the flag promises it is there. Without it the type is deduced
// from the ownership bits, and VT_EMPTY means the type cannot be told, as for a plain numeric
// array.
VARTYPE StoredType(const SAFEARRAY* psa) {
  if (psa->fFeatures & FADF_HAVEVARTYPE) {
    VARTYPE vt;
    memcpy(&vt, reinterpret_cast<const char*>(psa) - kPrefix, sizeof vt);
    return vt;
  }
  if (psa->fFeatures & FADF_BSTR) return VT_BSTR;
  if (psa->fFeatures & FADF_UNKNOWN) return VT_UNKNOWN;
  if (psa->fFeatures & FADF_DISPATCH) return VT_DISPATCH;
  if (psa->fFeatures & FADF_VARIANT) return VT_VARIANT;
  return VT_EMPTY;
}

uint64_t ElementCount(const SAFEARRAY* psa) {
  uint64_t count = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) {
    count *= psa->rgsabound[i].cElements;
    // The result one above the limit is a marker, not a count. SafeArrayCreate refuses it because
    // it exceeds any quotient it compares against.
    if (count > kMaxDataBytes) return kMaxDataBytes + 1;
  }
  return count;
}

// The bounds of dimension nDim (1 = leftmost).
const SAFEARRAYBOUND& Bound(const SAFEARRAY* psa, UINT nDim) {
  // With three dimensions, nDim 1 reads slot 2 and nDim 3 reads slot 0. Callers must have checked
  // that nDim lies in 1..cDims, as nothing here does.
  return psa->rgsabound[psa->cDims - nDim];
}

// Turns indices, leftmost first, into an address by summing position times stride. In a 2 by 3
// array with lower bounds 0, indices {1, 2} give 1*1 + 2*2 = 5, the last of the six elements. On
// failure *address is left unwritten.
HRESULT ElementAddress(SAFEARRAY* psa, const LONG* indices, void** address) {
  uint64_t offset = 0;
  uint64_t stride = 1;
  for (UINT dim = 1; dim <= psa->cDims; ++dim) {
    const SAFEARRAYBOUND& bound = Bound(psa, dim);
    // The subtraction is done in 64 bits because an index near the top of LONG minus a negative
    // lower bound would not fit in 32.
    const int64_t position =
        static_cast<int64_t>(indices[dim - 1]) - bound.lLbound;
    if (position < 0 || position >= static_cast<int64_t>(bound.cElements)) {
      return DISP_E_BADINDEX;
    }
    offset += static_cast<uint64_t>(position) * stride;
    stride *= bound.cElements;
  }
  // The data pointer is NULL after SafeArrayDestroyData, which leaves the descriptor and its
  // bounds in place.
  if (!psa->pvData) return DISP_E_BADINDEX;
  *address = static_cast<char*>(psa->pvData) + offset * psa->cbElements;
  return S_OK;
}

// Releases what the elements own and leaves each owning slot empty, so a second pass, as when
// SafeArrayDestroy follows SafeArrayDestroyData on storage that is not freed, releases nothing
// twice.
void ClearElements(SAFEARRAY* psa) {
  if (!psa->pvData) return;
  const uint64_t count = ElementCount(psa);
  char* data = static_cast<char*>(psa->pvData);
  for (uint64_t i = 0; i < count; ++i) {
    void* element = data + i * psa->cbElements;
    if (psa->fFeatures & FADF_BSTR) {
      BSTR* text = static_cast<BSTR*>(element);
      SysFreeString(*text);
      *text = nullptr;
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
      IUnknown** unknown = static_cast<IUnknown**>(element);
      if (*unknown) (*unknown)->Release();
      *unknown = nullptr;
    } else if (psa->fFeatures & FADF_VARIANT) {
      VariantClear(static_cast<VARIANT*>(element));
    }
  }
}

// Arrays flagged as automatic, static or embedded live in storage that did not come from the heap,
// so the destroy functions still clear their elements but free neither data nor descriptor.
bool OwnsData(const SAFEARRAY* psa) {
  return !(psa->fFeatures & (FADF_AUTO | FADF_STATIC | FADF_EMBEDDED));
}

// Copies an element value `from` (in the array's representation) to `to`,
// duplicating what it owns. `to` owns nothing yet.
HRESULT CopyElement(const SAFEARRAY* psa, const void* from, void* to) {
  if (psa->fFeatures & FADF_BSTR) {
    BSTR text = *static_cast<const BSTR*>(from);
    BSTR copy = nullptr;
    if (text) {
      // Copying by byte length keeps embedded zeros and an odd trailing byte, which a copy up to
      // the terminator would lose. A NULL string stays NULL.
      copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text),
                                   SysStringByteLen(text));
      if (!copy) return E_OUTOFMEMORY;
    }
    *static_cast<BSTR*>(to) = copy;
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown* unknown = *static_cast<IUnknown* const*>(from);
    if (unknown) unknown->AddRef();
    *static_cast<IUnknown**>(to) = unknown;
  } else if (psa->fFeatures & FADF_VARIANT) {
    VARIANT* target = static_cast<VARIANT*>(to);
    // VariantCopy clears its destination first, so the raw target memory has to be a valid empty
    // variant before the call.
    VariantInit(target);
    return VariantCopy(target, static_cast<const VARIANT*>(from));
  } else {
    memcpy(to, from, psa->cbElements);
  }
  return S_OK;
}

}  // namespace

extern "C" {

// All failures return NULL, so a caller cannot tell a bad argument from lack of memory. The cDims
// limit lets the count fit the descriptor's USHORT field.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  if (!IsElementType(vt) || cDims == 0 || cDims > 0xFFFF || !rgsabound) {
    return nullptr;
  }
  // SAFEARRAY already contains one bound, so only cDims - 1 more are added.
  const size_t descriptor =
      sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
  char* block = static_cast<char*>(calloc(1, kPrefix + descriptor));
  if (!block) return nullptr;
  memcpy(block, &vt, sizeof vt);
  SAFEARRAY* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
  psa->cDims = static_cast<USHORT>(cDims);
  psa->fFeatures = FeaturesOf(vt);
  psa->cbElements = static_cast<ULONG>(ElementSize(vt));
  // Callers pass the leftmost dimension first and the descriptor stores it last, which is the
  // order Bound relies on.
  for (UINT i = 0; i < cDims; ++i) psa->rgsabound[i] = rgsabound[cDims - 1 - i];
  const uint64_t count = ElementCount(psa);
  // Dividing the limit avoids forming the byte size before it is known to be acceptable: with
  // 8-byte elements, up to 2^37 elements pass.
  if (count > kMaxDataBytes / psa->cbElements) {
    free(block);
    return nullptr;
  }
  // An empty array still gets a block, so that pvData is never NULL for a
  // live array.
  const size_t bytes = static_cast<size_t>(count * psa->cbElements);
  // Zeroed memory is a valid initial value for the owning types: a NULL string, a NULL interface
  // or a VT_EMPTY variant. ClearElements can therefore run on an array that was never filled.
  psa->pvData = calloc(1, bytes ? bytes : 1);
  if (!psa->pvData) {
    free(block);
    return nullptr;
  }
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND bound = {cElements, lLbound};
  return SafeArrayCreate(vt, 1, &bound);
}

// The lock check comes before any clearing, so a locked array is left untouched.
HRESULT SafeArrayDestroyData(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  ClearElements(psa);
  if (OwnsData(psa)) {
    free(psa->pvData);
    psa->pvData = nullptr;
  }
  return S_OK;
}

// If the array is locked, the error is passed on and the descriptor survives. Otherwise the block
// freed starts kPrefix bytes before psa, where SafeArrayCreate's allocation began.
HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  const HRESULT hr = SafeArrayDestroyData(psa);
  if (FAILED(hr)) return hr;
  if (OwnsData(psa)) free(reinterpret_cast<char*>(psa) - kPrefix);
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  *pvt = StoredType(psa);
  return *pvt == VT_EMPTY ? E_INVALIDARG : S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = Bound(psa, nDim).lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  // Lower bound 1 with 3 elements gives 3, and lower bound 0 with no elements gives -1.
  const SAFEARRAYBOUND& bound = Bound(psa, nDim);
  // An empty dimension has its upper bound below its lower bound.
  *plUbound = static_cast<LONG>(static_cast<int64_t>(bound.lLbound) +
                                static_cast<int64_t>(bound.cElements) - 1);
  return S_OK;
}

// Takes no lock: the result points into the array's own data, so the caller should hold a lock for
// as long as it uses the pointer.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
  if (!psa || !rgIndices || !ppvData) return E_INVALIDARG;
  return ElementAddress(psa, rgIndices, ppvData);
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  // A failed exchange reloads `locks`, so each retry tests the limit against the current count.
  // The weak form may also fail without a change, which the loop absorbs.
  ULONG locks = __atomic_load_n(&psa->cLocks, __ATOMIC_ACQUIRE);
  do {
    if (locks >= kMaxLocks) return E_UNEXPECTED;
  } while (!__atomic_compare_exchange_n(&psa->cLocks, &locks, locks + 1, true,
                                        __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  ULONG locks = __atomic_load_n(&psa->cLocks, __ATOMIC_ACQUIRE);
  do {
    // An unlock without a matching lock is refused; otherwise the unsigned count would wrap and
    // the array could not be destroyed.
    if (locks == 0) return E_UNEXPECTED;
  } while (!__atomic_compare_exchange_n(&psa->cLocks, &locks, locks - 1, true,
                                        __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
  return S_OK;
}

// Each success must be paired with SafeArrayUnaccessData, since the lock stays held. On failure no
// lock is held and *ppvData is unchanged.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  const HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// The caller owns the copy written to pv, whose previous contents are overwritten without being
// released. The lock makes SafeArrayDestroyData refuse while the element is being copied.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices || !pv) return E_INVALIDARG;
  void* element;
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  hr = ElementAddress(psa, rgIndices, &element);
  if (SUCCEEDED(hr)) hr = CopyElement(psa, element, pv);
  SafeArrayUnlock(psa);
  return hr;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices) return E_INVALIDARG;
  // Strings and interfaces are passed as themselves (NULL allowed), other
  // values by address.
  const bool by_value = (psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN |
                                           FADF_DISPATCH)) != 0;
  if (!by_value && !pv) return E_INVALIDARG;
  void* element;
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  hr = ElementAddress(psa, rgIndices, &element);
  if (SUCCEEDED(hr)) {
    if (psa->fFeatures & FADF_VARIANT) {
      hr = VariantCopy(static_cast<VARIANT*>(element),
                       static_cast<const VARIANT*>(pv));
    } else if (by_value) {
      void* fresh = nullptr;
      // CopyElement wants the address of a slot holding the pointer, hence &pv. The new value is
      // secured before the old one is released, so a failure keeps the element and storing the
      // value already there works.
      hr = CopyElement(psa, &pv, &fresh);
      if (SUCCEEDED(hr)) {
        void* old = *static_cast<void**>(element);
        *static_cast<void**>(element) = fresh;
        if (psa->fFeatures & FADF_BSTR) {
          SysFreeString(static_cast<BSTR>(old));
        } else if (old) {
          static_cast<IUnknown*>(old)->Release();
        }
      }
    } else {
      memcpy(element, pv, psa->cbElements);
    }
  }
  SafeArrayUnlock(psa);
  return hr;
}

// The copy has its own elements and starts unlocked, whatever the source's lock count is.
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return E_INVALIDARG;
  const VARTYPE vt = StoredType(psa);
  if (!IsElementType(vt) || ElementSize(vt) != psa->cbElements) {
    return E_INVALIDARG;
  }
  SAFEARRAYBOUND bounds[64];
  if (psa->cDims == 0 || psa->cDims > 64) return E_INVALIDARG;
  // The bounds are handed over leftmost first because SafeArrayCreate reverses them again.
  for (UINT dim = 1; dim <= psa->cDims; ++dim) bounds[dim - 1] = Bound(psa, dim);
  SAFEARRAY* copy = SafeArrayCreate(vt, psa->cDims, bounds);
  if (!copy) return E_OUTOFMEMORY;
  const uint64_t count = ElementCount(psa);
  if (psa->pvData) {
    // One linear walk is enough for any number of dimensions, as both arrays share the same bounds
    // and layout.
    for (uint64_t i = 0; i < count; ++i) {
      const HRESULT hr = CopyElement(
          psa, static_cast<const char*>(psa->pvData) + i * psa->cbElements,
          static_cast<char*>(copy->pvData) + i * copy->cbElements);
      if (FAILED(hr)) {
        // Elements not reached yet are still zeroed, so destroying the partial copy releases only
        // what was duplicated.
        SafeArrayDestroy(copy);
        return hr;
      }
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

}  // extern "C"
