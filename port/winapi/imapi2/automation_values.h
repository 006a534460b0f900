// The automation values the disc recording objects hand out: texts as
// BSTRs and lists as SAFEARRAYs of VARIANTs, as the interfaces document
// them. Each returns E_POINTER for a null out pointer and E_OUTOFMEMORY
// when the value cannot be made; the caller owns what it receives.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2_AUTOMATION_VALUES_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2_AUTOMATION_VALUES_H_

#include <objbase.h>

#include <string>
#include <vector>

namespace winapi {
namespace imapi2 {

HRESULT ReturnText(const std::wstring& text, BSTR* out);
// A vector (lower bound 0) of VT_VARIANT elements, each VT_I4; an empty
// list gives an array of no elements, not NULL.
HRESULT ReturnLongs(const std::vector<LONG>& values, SAFEARRAY** out);
// The same with VT_BSTR elements.
HRESULT ReturnTexts(const std::vector<std::wstring>& values, SAFEARRAY** out);
inline VARIANT_BOOL ToVariantBool(bool value) {
  return value ? VARIANT_TRUE : VARIANT_FALSE;
}

}  // namespace imapi2
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2_AUTOMATION_VALUES_H_
