// Automation's functions: BSTR, VARIANT and SAFEARRAY.
#ifndef ZARAZOD_PORT_OLEAUTO_H_
#define ZARAZOD_PORT_OLEAUTO_H_

#include <oaidl.h>

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

// VariantChangeType flags.
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_LOCALBOOL 0x10

#if defined(__cplusplus)
extern "C" {
#endif

// ---- BSTR (SysAllocString and its kin are in zarazod/wintypes.h) ----------

// Bytes of the text, without the terminator.
UINT SysStringByteLen(BSTR bstr);
// A BSTR holding len bytes of psz (NULL: left zeroed), terminated.
BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
// Replace *pbstr by a copy of psz; FALSE (and *pbstr kept) when out of
// memory. The old string is freed.
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);

// ---- VARIANT ----------------------------------------------------------------

void VariantInit(VARIANTARG* pvarg);
// Frees what the variant owns (BSTR, array, interface reference) and
// leaves it VT_EMPTY. A VT_BYREF variant owns nothing. An unknown type
// gives DISP_E_BADVARTYPE and leaves the variant alone.
HRESULT VariantClear(VARIANTARG* pvarg);
// Clears pvargDest, then copies deeply (new BSTR, copied array, AddRef).
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// As VariantCopy, following one VT_BYREF level.
HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
// Converts between VT_EMPTY, the numbers (VT_I1..VT_UI8, VT_INT, VT_UINT,
// VT_R4, VT_R8, VT_CY, VT_DATE), VT_BOOL and VT_BSTR, and between
// VT_UNKNOWN and VT_DISPATCH (QueryInterface); an object converts to a
// scalar through its DISPID_VALUE property unless VARIANT_NOVALUEPROP.
// A VT_BYREF source is read through. pvargDest may be pvarSrc. Numbers
// outside the target's range give DISP_E_OVERFLOW; fractions round half to
// even; text that is no decimal number gives DISP_E_TYPEMISMATCH, and so
// does any other pair. VT_BOOL is -1 or 0 as a number, "-1"/"0" as text
// unless VARIANT_ALPHABOOL ("True"/"False"); text "True"/"False" (any case)
// or a number converts to VT_BOOL. VT_DATE converts as a day count to and
// from numbers only (no date text). On failure the destination is left as
// it was.
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc,
                          USHORT wFlags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc,
                            LCID lcid, USHORT wFlags, VARTYPE vt);

// ---- SAFEARRAY --------------------------------------------------------------

// Arrays of VT_I1..VT_UI8, VT_INT, VT_UINT, VT_R4, VT_R8, VT_CY, VT_DATE,
// VT_DECIMAL, VT_BOOL, VT_ERROR, VT_BSTR, VT_UNKNOWN, VT_DISPATCH and
// VT_VARIANT.
// Elements start zeroed (empty variants, NULL strings). Another type or
// cDims 0 gives NULL.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
// Frees the elements (strings, references, variants) and the array. A
// locked array gives DISP_E_ARRAYISLOCKED; NULL is S_OK.
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
HRESULT SafeArrayDestroyData(SAFEARRAY* psa);
UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
// nDim counts from 1, the leftmost dimension; out of range gives
// DISP_E_BADINDEX.
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
// rgIndices holds one index per dimension, the leftmost dimension first.
// An index outside the bounds gives DISP_E_BADINDEX. GetElement copies
// out (a new BSTR, an AddRef'd reference, a deep-copied variant), which
// the caller frees; PutElement copies in.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData);
HRESULT SafeArrayLock(SAFEARRAY* psa);
// E_UNEXPECTED when the array is not locked.
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
// Locks the array and gives its data; UnaccessData unlocks it.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);

// ---- Error information --------------------------------------------------

// A new, empty error object (it answers ICreateErrorInfo and IErrorInfo).
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
// Makes perrinfo (AddRef'd; null: none) the calling thread's error object,
// releasing the one before. dwReserved must be 0.
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Hands the calling thread's error object to the caller and clears it:
// S_OK, or S_FALSE and null when there is none. dwReserved must be 0.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // ZARAZOD_PORT_OLEAUTO_H_
