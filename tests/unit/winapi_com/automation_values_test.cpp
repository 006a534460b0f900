// BSTR, SAFEARRAY and VARIANT: ownership and the documented errors.
#include <string.h>

#include <string>

#include <objbase.h>

#include <gtest/gtest.h>

#include "test_objects.h"

namespace {

using comtest::Counted;

TEST(Bstr, LengthsEmbeddedNulsAndReallocation) {
  const wchar_t with_nul[] = {L'a', L'\0', L'b'};
  // The length is given, so the NUL in the middle is copied like any other character. SysStringLen
  // then reports the stored length of 3 instead of stopping at the first NUL.
  BSTR text = SysAllocStringLen(with_nul, 3);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 3u);
  EXPECT_EQ(SysStringByteLen(text), 3 * sizeof(wchar_t));
  // A terminator follows the counted characters and is not part of the length.
  EXPECT_EQ(text[3], L'\0');
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);

  // Reallocation from the string's own characters.
  EXPECT_TRUE(SysReAllocString(&text, text + 2));
  // The source, text + 2, lay inside the old string. The old block may be given up only after its
  // characters have been copied, or this would read freed memory.
  EXPECT_STREQ(text, L"b");
  // Takes the first two characters only, although the source has three.
  EXPECT_TRUE(SysReAllocStringLen(&text, L"xyz", 2));
  EXPECT_EQ(SysStringLen(text), 2u);
  EXPECT_STREQ(text, L"xy");
  EXPECT_FALSE(SysReAllocString(nullptr, L"x"));
  SysFreeString(text);

  // The length is in bytes and is kept exactly, even where it is not a whole number of wide
  // characters.
  BSTR bytes = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(bytes), 3u);
  EXPECT_EQ(memcmp(bytes, "abc", 3), 0);
  SysFreeString(bytes);
  SysFreeString(nullptr);
}

TEST(SafeArray, VectorOfI4BoundsAndIndexErrors) {
  // Four elements from a lower bound of -2 give the indices -2 to 1.
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, -2, 4);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(SafeArrayGetDim(array), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(array), 4u);
  VARTYPE vt = VT_EMPTY;
  EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
  EXPECT_EQ(vt, VT_I4);
  LONG lower = 0, upper = 0;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
  EXPECT_EQ(lower, -2);
  EXPECT_EQ(upper, 1);
  // Dimensions are numbered from 1, so in a vector both 0 and 2 are out of range.
  for (UINT dim : {0u, 2u}) {
    EXPECT_EQ(SafeArrayGetLBound(array, dim, &lower), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(array, dim, &upper), DISP_E_BADINDEX);
  }
  // Stores -20, -10, 0 and 10, so each value tells which index it was written to.
  for (LONG i = -2; i <= 1; ++i) {
    LONG value = i * 10;
    ASSERT_EQ(SafeArrayPutElement(array, &i, &value), S_OK);
  }
  // These are the nearest indices outside the bounds on either side.
  for (LONG outside : {-3, 2}) {
    LONG value = 0;
    EXPECT_EQ(SafeArrayGetElement(array, &outside, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPutElement(array, &outside, &value), DISP_E_BADINDEX);
  }
  LONG index = 1, value = 0;
  EXPECT_EQ(SafeArrayGetElement(array, &index, &value), S_OK);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(SafeArrayGetElement(nullptr, &index, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetElement(array, nullptr, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &lower), E_INVALIDARG);

  // Raw access locks the array against destruction.
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  // Raw access ignores the lower bound: position 0 in memory is index -2.
  EXPECT_EQ(static_cast<LONG*>(data)[0], -20);
  // A refused destroy leaves the array whole, so it can still be unlocked and destroyed below.
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
  // The first call gave back the only lock, so there is none left to release.
  EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArray, BstrElementsAreCopiedInAndOut) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 2);
  ASSERT_NE(array, nullptr);
  LONG index = 0;
  // Holds a value that is no string, so the null seen below must have been written by the call. It
  // also shows that the output is overwritten and not freed first.
  BSTR got = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(SafeArrayGetElement(array, &index, &got), S_OK);
  EXPECT_EQ(got, nullptr) << "elements start as NULL strings";
  BSTR mine = SysAllocString(L"E:\\");
  // For strings the BSTR itself is passed, not its address as with the LONG values above.
  EXPECT_EQ(SafeArrayPutElement(array, &index, mine), S_OK);
  mine[0] = L'F';  // the array holds its own copy
  SysFreeString(mine);
  BSTR next = SysAllocString(L"G:\\");
  EXPECT_EQ(SafeArrayPutElement(array, &index, next), S_OK)
      << "replacing frees the old element";
  SysFreeString(next);
  // The caller receives a copy of its own, which is why it is freed before the array is destroyed.
  EXPECT_EQ(SafeArrayGetElement(array, &index, &got), S_OK);
  EXPECT_STREQ(got, L"G:\\");
  SysFreeString(got);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, VariantAndInterfaceElementsOwnTheirReferences) {
  auto* object = new Counted();
  SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  SAFEARRAY* unknowns = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
  ASSERT_NE(variants, nullptr);
  ASSERT_NE(unknowns, nullptr);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  // The variant only borrows the pointer: no reference is added, so v must not be cleared.
  v.punkVal = object->unknown();
  LONG index = 1;
  EXPECT_EQ(SafeArrayPutElement(variants, &index, &v), S_OK);
  index = 0;
  EXPECT_EQ(SafeArrayPutElement(unknowns, &index, object->unknown()), S_OK);
  // One reference belongs to the test, one to the variant element and one to the interface
  // element.
  EXPECT_EQ(object->refs(), 3u);

  VARIANT out;
  VariantInit(&out);
  index = 1;
  // Reading an element hands out another reference, the fourth, which VariantClear gives back.
  EXPECT_EQ(SafeArrayGetElement(variants, &index, &out), S_OK);
  EXPECT_EQ(out.vt, VT_UNKNOWN);
  EXPECT_EQ(object->refs(), 4u);
  VariantClear(&out);

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(variants, &copy), S_OK);
  // The count was back at 3 after the clear, and the copied array holds a reference of its own.
  EXPECT_EQ(object->refs(), 4u);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
  EXPECT_EQ(SafeArrayDestroy(variants), S_OK);
  EXPECT_EQ(SafeArrayDestroy(unknowns), S_OK);
  // Each of the three arrays released one reference when destroyed: 4 down to 1, which is the
  // test's own.
  EXPECT_EQ(object->refs(), 1u);
  object->Release();
}

TEST(SafeArray, CreationErrorsAndDimensions) {
  SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 0}};  // [1..2][0..2]
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, bounds), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, bounds), nullptr);
  // A reference type owns nothing and cannot be an element type.
  EXPECT_EQ(SafeArrayCreate(VT_I4 | VT_BYREF, 1, bounds), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
  SAFEARRAY* empty = SafeArrayCreateVector(VT_BSTR, 0, 0);
  ASSERT_NE(empty, nullptr);
  LONG upper = 0;
  EXPECT_EQ(SafeArrayGetUBound(empty, 1, &upper), S_OK);
  // The upper bound is lower + count - 1, so an empty array starting at 0 ends at -1. A loop from
  // lower to upper then runs zero times.
  EXPECT_EQ(upper, -1);
  SafeArrayDestroy(empty);

  SAFEARRAY* grid = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(grid, nullptr);
  LONG lower = 0;
  EXPECT_EQ(SafeArrayGetLBound(grid, 1, &lower), S_OK);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(SafeArrayGetUBound(grid, 2, &upper), S_OK);
  EXPECT_EQ(upper, 2);
  // The indices are given leftmost dimension first. The offset is (2 - 1) + (2 - 0) * 2 = 5, the
  // last of 2 * 3 elements.
  LONG at[2] = {2, 2};
  LONG value = 5;
  EXPECT_EQ(SafeArrayPutElement(grid, at, &value), S_OK);
  // The leftmost dimension varies fastest: [2][2] is the last element.
  EXPECT_EQ(static_cast<LONG*>(grid->pvData)[5], 5);
  // The first index is valid and the second is one too high, so each dimension has to be checked
  // against its own bounds.
  LONG beyond[2] = {1, 3};
  EXPECT_EQ(SafeArrayGetElement(grid, beyond, &value), DISP_E_BADINDEX);
  SafeArrayDestroy(grid);
}

TEST(Variant, ClearAndCopyOwnership) {
  auto* object = new Counted();
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  a.vt = VT_UNKNOWN;
  a.punkVal = object->unknown();
  // Gives the variant a reference of its own, because clearing it later releases one. That makes
  // two, and the copy adds the third.
  object->AddRef();
  EXPECT_EQ(VariantCopy(&b, &a), S_OK);
  EXPECT_EQ(object->refs(), 3u);
  EXPECT_EQ(VariantClear(&a), S_OK);
  EXPECT_EQ(a.vt, VT_EMPTY);
  EXPECT_EQ(object->refs(), 2u);

  // A reference owns nothing; CopyInd follows it.
  BSTR text = SysAllocString(L"abc");
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &text;
  // Copies the string the reference points to, so b owns separate text and must be cleared.
  EXPECT_EQ(VariantCopyInd(&b, &ref), S_OK);  // also clears b's reference
  EXPECT_EQ(object->refs(), 1u);
  EXPECT_EQ(b.vt, VT_BSTR);
  EXPECT_NE(b.bstrVal, text);
  EXPECT_STREQ(b.bstrVal, L"abc");
  EXPECT_EQ(VariantClear(&ref), S_OK);
  EXPECT_STREQ(text, L"abc") << "clearing a reference frees nothing";
  SysFreeString(text);
  VariantClear(&b);

  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 0x7F;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  // The source type is checked as well, not only the type of the variant being replaced.
  EXPECT_EQ(VariantCopy(&b, &bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
  object->Release();
}

VARIANT I4(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}
VARIANT R8(double value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = value;
  return v;
}
VARIANT Bool(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  // VARIANT_TRUE is -1 and not 1, so a C++ bool cannot simply be assigned.
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// The value as text, for comparing results of any type.
std::wstring Text(const VARIANT& v) {
  // Types without a case of their own become their number, so an unexpected result type shows up
  // as a mismatch instead of being read through the wrong member.
  switch (v.vt) {
    case VT_I4: return std::to_wstring(v.lVal);
    case VT_UI4: return std::to_wstring(v.ulVal);
    case VT_I2: return std::to_wstring(v.iVal);
    case VT_UI1: return std::to_wstring(v.bVal);
    case VT_I8: return std::to_wstring(v.llVal);
    // Only the two defined values count; a true stored as 1 appears as "?" and fails the
    // comparison.
    case VT_BOOL: return v.boolVal == VARIANT_TRUE ? L"true"
                         : v.boolVal == VARIANT_FALSE ? L"false" : L"?";
    case VT_BSTR: return v.bstrVal ? v.bstrVal : L"(null)";
    case VT_EMPTY: return L"(empty)";
    default: return L"(vt " + std::to_wstring(v.vt) + L")";
  }
}

TEST(Variant, ChangeTypeTable) {
  struct Case {
    VARIANT from;
    USHORT flags;
    VARTYPE to;
    HRESULT expected;
    std::wstring value;  // of the result, when it succeeds
  };
  VARIANT empty;
  VariantInit(&empty);
  // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. True becomes
  // -1 as a number and also as text unless the alphabetic flag is set. Values that do not fit,
  // such as 300 in a byte or -1 in an unsigned type, overflow instead of being cut off.
  std::vector<Case> cases = {
      {I4(-5), 0, VT_BSTR, S_OK, L"-5"},
      {I4(300), 0, VT_UI1, DISP_E_OVERFLOW, L""},
      {I4(-1), 0, VT_UI4, DISP_E_OVERFLOW, L""},
      {I4(2), 0, VT_BOOL, S_OK, L"true"},
      {I4(0), 0, VT_BOOL, S_OK, L"false"},
      {R8(2.5), 0, VT_I4, S_OK, L"2"},
      {R8(3.5), 0, VT_I4, S_OK, L"4"},
      {R8(-2.5), 0, VT_I2, S_OK, L"-2"},
      {R8(3e10), 0, VT_I4, DISP_E_OVERFLOW, L""},
      {R8(0.1), 0, VT_BSTR, S_OK, L"0.1"},
      {Bool(true), 0, VT_I4, S_OK, L"-1"},
      {Bool(true), 0, VT_BSTR, S_OK, L"-1"},
      {Bool(false), VARIANT_ALPHABOOL, VT_BSTR, S_OK, L"False"},
      {empty, 0, VT_I4, S_OK, L"0"},
      {empty, 0, VT_BSTR, S_OK, L""},
      {I4(7), 0, VT_EMPTY, S_OK, L"(empty)"},
      {I4(7), 0, VT_I8, S_OK, L"7"},
  };
  // Kept apart from Case because a BSTR has to be allocated first; the loop below turns each row
  // into a Case.
  struct TextCase {
    const wchar_t* text;
    VARTYPE to;
    HRESULT expected;
    std::wstring value;
  } texts[] = {
      {L" 42 ", VT_I4, S_OK, L"42"},
      {L"-2147483648", VT_I4, S_OK, L"-2147483648"},
      {L"2147483648", VT_I4, DISP_E_OVERFLOW, L""},
      {L"1e3", VT_I4, S_OK, L"1000"},
      {L"4.5", VT_I4, S_OK, L"4"},
      {L"0x10", VT_I4, DISP_E_TYPEMISMATCH, L""},
      {L"forty", VT_I4, DISP_E_TYPEMISMATCH, L""},
      {L"", VT_I4, DISP_E_TYPEMISMATCH, L""},
      {L"true", VT_BOOL, S_OK, L"true"},
      {L"FALSE", VT_BOOL, S_OK, L"false"},
      {L"0", VT_BOOL, S_OK, L"false"},
      {L"yes", VT_BOOL, DISP_E_TYPEMISMATCH, L""},
      {L"18446744073709551615", VT_I8, DISP_E_OVERFLOW, L""},
      {L"9223372036854775807", VT_I8, S_OK, L"9223372036854775807"},
  };
  VARIANT date;
  VariantInit(&date);
  date.vt = VT_DATE;
  date.date = 2.75;  // a day count has no text of its own here
  cases.push_back({date, 0, VT_BSTR, DISP_E_TYPEMISMATCH, L""});
  // As a number the date is its day count, so 2.75 rounds to 3.
  cases.push_back({date, 0, VT_I4, S_OK, L"3"});
  for (const TextCase& t : texts) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(t.text);
    cases.push_back({v, 0, t.to, t.expected, t.value});
  }
  // The reference is not const because each source is cleared at the end of its turn, which frees
  // the strings allocated above.
  for (Case& c : cases) {
    VARIANT result = I4(12345);  // left alone on failure
    const HRESULT hr = VariantChangeType(&result, &c.from, c.flags, c.to);
    // Built before the checks so a failure names the value and the target type. Copying wide
    // characters into a narrow string works because these texts are plain ASCII.
    const std::wstring what = Text(c.from) + L" -> vt " + std::to_wstring(c.to);
    EXPECT_EQ(hr, c.expected) << std::string(what.begin(), what.end());
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(result.vt, c.to);
      EXPECT_EQ(Text(result), c.value) << std::string(what.begin(), what.end());
    } else {
      // Both type and value must survive, so a failed conversion may not clear the destination
      // before it knows the outcome.
      EXPECT_EQ(result.vt, VT_I4);
      EXPECT_EQ(result.lVal, 12345);
    }
    VariantClear(&result);
    VariantClear(&c.from);
  }
}

TEST(Variant, ChangeTypeInPlaceAndThroughReferences) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(L"17");
  // Source and destination are the same variant, so the number must be worked out before the text
  // is freed.
  EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);  // frees the text
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 17);
  // A number has no conversion to an interface. The failure must leave the value in place, which
  // matters most here, since the destination is also the source.
  EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(v.lVal, 17) << "unchanged on failure";

  LONG target = 9;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &target;
  VARIANT text;
  VariantInit(&text);
  // The conversion follows the reference and reads the 9 from target; the resulting string belongs
  // to text.
  EXPECT_EQ(VariantChangeType(&text, &ref, 0, VT_BSTR), S_OK);
  EXPECT_STREQ(text.bstrVal, L"9");
  VariantClear(&text);

  // Interfaces convert by QueryInterface; a missing one is reported.
  auto* object = new Counted(/*dispatch=*/false);
  VARIANT unknown;
  VariantInit(&unknown);
  unknown.vt = VT_UNKNOWN;
  unknown.punkVal = object->unknown();
  VARIANT dispatch;
  VariantInit(&dispatch);
  EXPECT_EQ(VariantChangeType(&dispatch, &unknown, 0, VT_DISPATCH),
            E_NOINTERFACE);
  // The destination stays empty, and the object's count below stays at 1, so the failed query left
  // no reference behind.
  EXPECT_EQ(dispatch.vt, VT_EMPTY);
  EXPECT_EQ(object->refs(), 1u);
  object->Release();
  // An unknown target type is reported differently from a known type that the value cannot be
  // converted to.
  EXPECT_EQ(VariantChangeType(&v, &v, 0, 0x7F), DISP_E_BADVARTYPE);
}

}  // namespace
