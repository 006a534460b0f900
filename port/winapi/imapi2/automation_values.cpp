/*
 * Turns C++ texts and vectors into the BSTRs and SAFEARRAYs that automation callers receive. The
 * two list functions each pass a small filler to one shared template, which makes the array,
 * stores the elements and destroys the array when an element fails. A caller therefore gets a
 * complete list, or a null pointer and an error code.
 */
#include "automation_values.h"

namespace winapi {
namespace imapi2 {

namespace {

// Fills element i of a fresh VT_VARIANT vector; `fill` sets up `value`.
template <class Fill>
HRESULT ReturnVariants(size_t count, Fill fill, SAFEARRAY** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  SAFEARRAY* array =
      SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
  if (array == nullptr) return E_OUTOFMEMORY;
  for (size_t i = 0; i < count; ++i) {
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = fill(i, &value);
    if (SUCCEEDED(hr)) {
      LONG index = static_cast<LONG>(i);
      hr = SafeArrayPutElement(array, &index, &value);
    }
    // SafeArrayPutElement stores its own copy of a BSTR, so the local value is cleared after
    // success as well as after failure; without this each text would leak.
    VariantClear(&value);
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return hr;
    }
  }
  *out = array;
  return S_OK;
}

}  // namespace

HRESULT ReturnText(const std::wstring& text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT ReturnLongs(const std::vector<LONG>& values, SAFEARRAY** out) {
  return ReturnVariants(
      values.size(),
      [&](size_t i, VARIANT* value) {
        value->vt = VT_I4;
        value->lVal = values[i];
        return S_OK;
      },
      out);
}

HRESULT ReturnTexts(const std::vector<std::wstring>& values, SAFEARRAY** out) {
  return ReturnVariants(
      values.size(),
      [&](size_t i, VARIANT* value) {
        value->vt = VT_BSTR;
        return ReturnText(values[i], &value->bstrVal);
      },
      out);
}

}  // namespace imapi2
}  // namespace winapi
