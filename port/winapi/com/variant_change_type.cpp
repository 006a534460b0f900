// VariantChangeType between the scalar types, text and interfaces, with
// OLE's rules: numbers out of the target's range overflow, fractions round
// half to even, booleans are -1 and 0, text is parsed in the invariant
// locale (the only one here).
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include <limits>
#include <string>

#include <oleauto.h>
#include <winerror.h>

#include "variant_types.h"

namespace {

// A number on its way between two types: integers exactly, the rest as
// doubles.
struct Number {
  // Says which one of s, u and r holds the value; the others stay 0. A default Number is a signed
  // zero, which Convert uses as the value of VT_EMPTY.
  enum Kind { kSigned, kUnsigned, kReal } kind = kSigned;
  int64_t s = 0;
  uint64_t u = 0;
  double r = 0;
};

// VT_DECIMAL is absent, so Convert ends in DISP_E_TYPEMISMATCH for a decimal source and
// IsTargetType refuses it as a target.
bool IsNumericType(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4:
    case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
    case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BOOL:
      return true;
    default:
      return false;
  }
}

Number NumberOf(const VARIANT& v) {
  Number n;
  switch (v.vt) {
    case VT_I1: n.s = v.cVal; break;
    case VT_I2: n.s = v.iVal; break;
    case VT_I4: n.s = v.lVal; break;
    case VT_INT: n.s = v.intVal; break;
    case VT_I8: n.s = v.llVal; break;
    // Any nonzero boolVal is normalised to -1, so a true boolean becomes -1 as VT_I2 and "-1" as
    // plain text.
    case VT_BOOL: n.s = v.boolVal ? -1 : 0; break;
    case VT_UI1: n.kind = Number::kUnsigned; n.u = v.bVal; break;
    case VT_UI2: n.kind = Number::kUnsigned; n.u = v.uiVal; break;
    case VT_UI4: n.kind = Number::kUnsigned; n.u = v.ulVal; break;
    case VT_UINT: n.kind = Number::kUnsigned; n.u = v.uintVal; break;
    case VT_UI8: n.kind = Number::kUnsigned; n.u = v.ullVal; break;
    case VT_R4: n.kind = Number::kReal; n.r = v.fltVal; break;
    case VT_R8: n.kind = Number::kReal; n.r = v.dblVal; break;
    case VT_DATE: n.kind = Number::kReal; n.r = v.date; break;
    case VT_CY:
      n.kind = Number::kReal;
      // Currency is an integer count of ten-thousandths: 12345 stands for 1.2345.
      n.r = static_cast<double>(v.cyVal.int64) / 10000.0;
      break;
    default: break;
  }
  return n;
}

// The integer a number stands for, rounded half to even; false when it is
// not finite or outside [lo, hi].
bool ToSigned(const Number& n, int64_t lo, int64_t hi, int64_t* out) {
  if (n.kind == Number::kSigned) {
    if (n.s < lo || n.s > hi) return false;
    *out = n.s;
    return true;
  }
  if (n.kind == Number::kUnsigned) {
    // Every caller passes a non-negative hi, so the cast is exact, and an unsigned value cannot
    // fall below lo.
    if (n.u > static_cast<uint64_t>(hi)) return false;
    *out = static_cast<int64_t>(n.u);
    return true;
  }
  if (!isfinite(n.r)) return false;
  const double rounded = nearbyint(n.r);  // default mode: half to even
  // The upper test uses -lo because INT64_MAX has no exact double and would round up to 2^63. For
  // VT_I1 the bounds are -128 and 128: 127.4 rounds to 127 and passes, 127.5 rounds to 128 and is
  // refused.
  if (rounded < static_cast<double>(lo) || rounded >= -static_cast<double>(lo)) {
    return false;
  }
  const int64_t value = static_cast<int64_t>(rounded);
  // This compares exactly in integers, after the test above has made the cast to int64_t well
  // defined.
  if (value < lo || value > hi) return false;
  *out = value;
  return true;
}

bool ToUnsigned(const Number& n, uint64_t hi, uint64_t* out) {
  if (n.kind == Number::kUnsigned) {
    if (n.u > hi) return false;
    *out = n.u;
    return true;
  }
  if (n.kind == Number::kSigned) {
    if (n.s < 0 || static_cast<uint64_t>(n.s) > hi) return false;
    *out = static_cast<uint64_t>(n.s);
    return true;
  }
  if (!isfinite(n.r)) return false;
  const double rounded = nearbyint(n.r);
  // The bound is 2^64, the first double too large for uint64_t. The test follows rounding, so -0.5
  // becomes negative zero and is accepted as 0, while -0.6 becomes -1 and is refused.
  if (rounded < 0 || rounded >= 18446744073709551616.0) return false;
  const uint64_t value = static_cast<uint64_t>(rounded);
  if (value > hi) return false;
  *out = value;
  return true;
}

double ToReal(const Number& n) {
  switch (n.kind) {
    case Number::kSigned: return static_cast<double>(n.s);
    case Number::kUnsigned: return static_cast<double>(n.u);
    default: return n.r;
  }
}

bool IsZero(const Number& n) {
  switch (n.kind) {
    case Number::kSigned: return n.s == 0;
    case Number::kUnsigned: return n.u == 0;
    default: return n.r == 0;
  }
}

// Stores n as type vt. out->vt is set only at the end, so on every failure *out is still VT_EMPTY
// and owns nothing.
HRESULT NumberToType(const Number& n, VARTYPE vt, VARIANT* out) {
  int64_t s;
  uint64_t u;
  VariantInit(out);
  switch (vt) {
    case VT_I1:
      if (!ToSigned(n, INT8_MIN, INT8_MAX, &s)) return DISP_E_OVERFLOW;
      out->cVal = static_cast<CHAR>(s);
      break;
    case VT_I2:
      if (!ToSigned(n, INT16_MIN, INT16_MAX, &s)) return DISP_E_OVERFLOW;
      out->iVal = static_cast<SHORT>(s);
      break;
    case VT_I4:
    case VT_INT:
      if (!ToSigned(n, INT32_MIN, INT32_MAX, &s)) return DISP_E_OVERFLOW;
      // VT_INT shares this case because lVal and intVal occupy the same 32 bits of the union.
      out->lVal = static_cast<LONG>(s);
      break;
    case VT_I8:
      if (!ToSigned(n, INT64_MIN, INT64_MAX, &s)) return DISP_E_OVERFLOW;
      out->llVal = s;
      break;
    case VT_UI1:
      if (!ToUnsigned(n, UINT8_MAX, &u)) return DISP_E_OVERFLOW;
      out->bVal = static_cast<BYTE>(u);
      break;
    case VT_UI2:
      if (!ToUnsigned(n, UINT16_MAX, &u)) return DISP_E_OVERFLOW;
      out->uiVal = static_cast<USHORT>(u);
      break;
    case VT_UI4:
    case VT_UINT:
      if (!ToUnsigned(n, UINT32_MAX, &u)) return DISP_E_OVERFLOW;
      out->ulVal = static_cast<ULONG>(u);
      break;
    case VT_UI8:
      if (!ToUnsigned(n, UINT64_MAX, &u)) return DISP_E_OVERFLOW;
      out->ullVal = u;
      break;
    case VT_R4: {
      const double r = ToReal(n);
      // Only finite values can overflow; infinities and NaN pass through to the float unchanged.
      if (isfinite(r) && fabs(r) > std::numeric_limits<float>::max()) {
        return DISP_E_OVERFLOW;
      }
      out->fltVal = static_cast<float>(r);
      break;
    }
    case VT_R8:
    case VT_DATE:
      // A date is stored as a double in the same place in the union, so one assignment serves both
      // types.
      out->dblVal = ToReal(n);
      break;
    case VT_CY: {
      // Rounding happens after scaling, so four decimals are kept: 1.23456 becomes 12345.6, then
      // 12346, which is 1.2346.
      const double scaled = nearbyint(ToReal(n) * 10000.0);
      // The limit is 2^63, beyond which the cast to a 64-bit integer would be undefined.
      if (!isfinite(scaled) || fabs(scaled) >= 9.2233720368547758e18) {
        return DISP_E_OVERFLOW;
      }
      out->cyVal.int64 = static_cast<LONGLONG>(scaled);
      break;
    }
    case VT_BOOL:
      // Any value other than zero is true, including fractions such as 0.4 that would round to 0
      // as an integer.
      out->boolVal = IsZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
      break;
    default:
      return DISP_E_TYPEMISMATCH;
  }
  out->vt = vt;
  return S_OK;
}

// Works for plain ASCII only, which is what the formats in NumberText produce.
std::wstring Widen(const char* ascii) {
  std::wstring text;
  for (const char* p = ascii; *p; ++p) text.push_back(static_cast<wchar_t>(*p));
  return text;
}

// Numbers as VarBstrFromXxx writes them: integers in full, reals with up
// to 15 significant digits (7 for VT_R4) and an exponent only when needed.
std::wstring NumberText(const VARIANT& v) {
  char buffer[64];
  const Number n = NumberOf(v);
  if (v.vt == VT_R4 || v.vt == VT_R8 || v.vt == VT_CY) {
    // Seven digits hide the noise of widening a float: 0.1 held as VT_R4 prints as 0.1, where 15
    // digits would print 0.100000001490116.
    snprintf(buffer, sizeof buffer, v.vt == VT_R4 ? "%.7G" : "%.15G", n.r);
  } else if (n.kind == Number::kUnsigned) {
    snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(n.u));
  } else {
    // Booleans reach this branch when no flag asked for words, and print as -1 or 0.
    snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(n.s));
  }
  return Widen(buffer);
}

bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
  return wcscasecmp(a.c_str(), b) == 0;
}

std::wstring Trimmed(const OLECHAR* text, UINT length) {
  UINT begin = 0;
  while (begin < length && iswspace(text[begin])) ++begin;
  while (length > begin && iswspace(text[length - 1])) --length;
  return std::wstring(text + begin, length - begin);
}

// A decimal number: sign, digits with at most one point, an optional
// exponent. Hex, "inf" and "nan" are not numbers to OLE.
bool ParseNumber(const std::wstring& text, Number* out) {
  size_t i = 0;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
  size_t digits = 0;
  bool point = false;
  bool integral = true;
  for (; i < text.size(); ++i) {
    // The range test keeps out digits of other scripts that iswdigit might accept, which could not
    // be narrowed to char below.
    if (iswdigit(text[i]) && text[i] < 0x80) {
      ++digits;
    } else if (text[i] == L'.' && !point) {
      point = true;
      integral = false;
    } else {
      break;
    }
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, "." and "-" do
  // not.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
    integral = false;
    ++i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
    size_t exponent_digits = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
      ++i;
      ++exponent_digits;
    }
    if (exponent_digits == 0) return false;
  }
  // Anything left over, such as the x in "0x10" or a second point, makes the whole text invalid.
  if (i != text.size()) return false;
  // Every character has been checked to be ASCII by now, so narrowing loses nothing.
  std::string narrow(text.begin(), text.end());
  if (integral) {
    errno = 0;
    char* end = nullptr;
    // Negative text is read as signed and the rest as unsigned, so both -9223372036854775808 and
    // 18446744073709551615 stay exact.
    if (narrow[0] == '-') {
      const long long s = strtoll(narrow.c_str(), &end, 10);
      if (errno == 0) {
        out->kind = Number::kSigned;
        out->s = s;
        return true;
      }
    } else {
      const unsigned long long u = strtoull(narrow.c_str(), &end, 10);
      if (errno == 0) {
        out->kind = Number::kUnsigned;
        out->u = u;
        return true;
      }
    }
  }
  // Reached by fractions, exponents and integers too long for 64 bits. 18446744073709551616 thus
  // converts to VT_R8, yet overflows as VT_UI8.
  out->kind = Number::kReal;
  out->r = strtod(narrow.c_str(), nullptr);
  return true;
}

HRESULT FromText(BSTR bstr, VARTYPE vt, VARIANT* out) {
  if (vt == VT_DATE) return DISP_E_TYPEMISMATCH;
  // A NULL BSTR is an empty text, for which SysStringLen gives 0; it contains no digits and so
  // ends as a type mismatch.
  const std::wstring text = Trimmed(bstr ? bstr : L"", SysStringLen(bstr));
  if (vt == VT_BOOL) {
    VariantInit(out);
    out->vt = VT_BOOL;
    if (EqualsNoCase(text, L"True") || EqualsNoCase(text, L"#TRUE#")) {
      out->boolVal = VARIANT_TRUE;
      return S_OK;
    }
    if (EqualsNoCase(text, L"False") || EqualsNoCase(text, L"#FALSE#")) {
      out->boolVal = VARIANT_FALSE;
      return S_OK;
    }
  }
  // Text that is none of the boolean words is still tried as a number, so "0" gives false and "2"
  // gives true.
  Number n;
  if (!ParseNumber(text, &n)) return DISP_E_TYPEMISMATCH;
  return NumberToType(n, vt, out);
}

HRESULT ToText(const VARIANT& v, USHORT flags, VARIANT* out) {
  std::wstring text;
  if (v.vt == VT_EMPTY) {
    // an empty string
  } else if (v.vt == VT_BOOL && (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))) {
    text = v.boolVal ? L"True" : L"False";
  } else if (IsNumericType(v.vt) && v.vt != VT_DATE) {
    // Dates have their own text, which nothing here needs; a day count
    // would be mistaken for one.
    text = NumberText(v);
  } else {
    return DISP_E_TYPEMISMATCH;
  }
  VariantInit(out);
  // The length is passed explicitly, and vt becomes VT_BSTR only after the allocation succeeded,
  // so a failure leaves *out empty.
  out->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!out->bstrVal) return E_OUTOFMEMORY;
  out->vt = VT_BSTR;
  return S_OK;
}

HRESULT ToInterface(const VARIANT& v, VARTYPE vt, VARIANT* out) {
  VariantInit(out);
  if (v.vt != VT_UNKNOWN && v.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
  // A NULL interface converts to a NULL of the other kind, as there is no object to query.
  if (!v.punkVal) {
    out->vt = vt;
    return S_OK;
  }
  void* p = nullptr;
  const HRESULT hr = v.punkVal->QueryInterface(
      vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
  if (FAILED(hr)) return hr;
  // QueryInterface has already added the reference that *out now owns, so no AddRef is needed.
  out->punkVal = static_cast<IUnknown*>(p);
  out->vt = vt;
  return S_OK;
}

HRESULT Convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out);

// An object's value: its DISPID_VALUE property, unless the caller says no.
HRESULT ValueOf(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out) {
  // A VT_UNKNOWN source is refused even when non-NULL, because its pointer is not known to be an
  // IDispatch.
  if ((flags & VARIANT_NOVALUEPROP) || !src.pdispVal || src.vt != VT_DISPATCH) {
    return DISP_E_TYPEMISMATCH;
  }
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = src.pdispVal->Invoke(DISPID_VALUE, IID_NULL, 0,
                                    DISPATCH_PROPERTYGET, &none, &value,
                                    nullptr, nullptr);
  if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
  if (value.vt == VT_DISPATCH) {
    hr = DISP_E_TYPEMISMATCH;  // no chains of default values
  } else {
    // The added flag keeps the nested Convert from asking yet another object for its value, so the
    // recursion ends after one step.
    hr = Convert(value, flags | VARIANT_NOVALUEPROP, vt, out);
  }
  // The fetched value is owned here and is released whether or not the conversion succeeded.
  VariantClear(&value);
  return hr;
}

// The order of the tests matters: equal types are copied before null, error and array types are
// refused, so an array converts to its own type only. The source must not be VT_BYREF, which
// VariantChangeTypeEx ensures by copying through VariantCopyInd.
HRESULT Convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out) {
  if (src.vt == vt) return VariantCopy(out, &src);
  if (vt == VT_EMPTY) {
    VariantInit(out);
    return S_OK;
  }
  if (vt == VT_NULL || src.vt == VT_NULL || src.vt == VT_ERROR ||
      vt == VT_ERROR || (src.vt & VT_ARRAY) || (vt & VT_ARRAY)) {
    return DISP_E_TYPEMISMATCH;
  }
  // Interface targets come before the object's value is consulted, so asking for VT_UNKNOWN yields
  // the object itself and not its default property.
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return ToInterface(src, vt, out);
  if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) {
    return ValueOf(src, flags, vt, out);
  }
  if (vt == VT_BSTR) return ToText(src, flags, out);
  if (src.vt == VT_BSTR) return FromText(src.bstrVal, vt, out);
  if (src.vt == VT_EMPTY) return NumberToType(Number(), vt, out);
  if (IsNumericType(src.vt)) return NumberToType(NumberOf(src), vt, out);
  return DISP_E_TYPEMISMATCH;
}

// Targets outside this set, such as VT_VARIANT, are reported as DISP_E_BADVARTYPE, whereas a known
// target that the source cannot reach gives DISP_E_TYPEMISMATCH.
bool IsTargetType(VARTYPE vt) {
  return vt == VT_EMPTY || vt == VT_NULL || vt == VT_BSTR ||
         vt == VT_UNKNOWN || vt == VT_DISPATCH || vt == VT_ERROR ||
         IsNumericType(vt) ||
         ((vt & VT_ARRAY) && winapi::com_internal::IsValidVariantType(vt));
}

}  // namespace

extern "C" {

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc,
                            LCID, USHORT wFlags, VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!winapi::com_internal::IsValidVariantType(pvarSrc->vt) ||
      !IsTargetType(vt)) {
    return DISP_E_BADVARTYPE;
  }
  // The source is read through a private copy, so the destination may be
  // the source, and is only replaced once the conversion has succeeded.
  VARIANT source;
  VariantInit(&source);
  // This also follows a VT_BYREF source, so Convert sees the referenced value.
  HRESULT hr = VariantCopyInd(&source, pvarSrc);
  if (FAILED(hr)) return hr;
  VARIANT result;
  VariantInit(&result);
  hr = Convert(source, wFlags, vt, &result);
  VariantClear(&source);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  // Clearing can fail, for instance when the destination holds a locked array. The result is then
  // released and the destination keeps its value.
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc,
                          USHORT wFlags, VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, 0, wFlags, vt);
}

}  // extern "C"
