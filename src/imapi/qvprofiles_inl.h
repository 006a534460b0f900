// ForEachProfile; part of qvprofiles.h.
#ifndef ZARAZOD_SRC_IMAPI_QVPROFILES_INL_H_
#define ZARAZOD_SRC_IMAPI_QVPROFILES_INL_H_

#include <oleauto.h>

namespace qvlib {

template <class Visit>
void ForEachProfile(SAFEARRAY* profiles, Visit visit) {
  if (profiles == nullptr) return;
  LONG low = 0, high = -1;
  VARTYPE type = VT_EMPTY;
  SafeArrayGetVartype(profiles, &type);
  if (SUCCEEDED(SafeArrayGetLBound(profiles, 1, &low)) &&
      SUCCEEDED(SafeArrayGetUBound(profiles, 1, &high))) {
    for (LONG i = low; i <= high; ++i) {
      // The recorder hands out variants; a plain array of 32-bit values
      // is read as such rather than into a variant it would not fill.
      if (type == VT_I4) {
        LONG value = 0;
        if (SUCCEEDED(SafeArrayGetElement(profiles, &i, &value))) visit(value);
        continue;
      }
      if (type != VT_VARIANT) break;
      VARIANT element;
      VariantInit(&element);
      if (SUCCEEDED(SafeArrayGetElement(profiles, &i, &element)) &&
          element.vt == VT_I4) {
        visit(static_cast<LONG>(element.lVal));
      }
      VariantClear(&element);
    }
  }
  SafeArrayDestroy(profiles);
}

}  // namespace qvlib

#endif  // ZARAZOD_SRC_IMAPI_QVPROFILES_INL_H_
