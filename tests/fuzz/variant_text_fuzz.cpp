// Text from outside (registry values, script arguments) reaches the
// automation layer's parsers: GUID strings and VariantChangeType from
// VT_BSTR. Any input must be refused cleanly or convert consistently.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <wchar.h>

#include <string>

#include <objbase.h>

namespace {

void CheckGuidText(const std::wstring& text) {
  CLSID clsid;
  if (FAILED(CLSIDFromString(text.c_str(), &clsid))) return;
  wchar_t again[39];
  if (StringFromGUID2(clsid, again, 39) != 39) abort();
  if (wcscasecmp(again, text.c_str()) != 0) abort();
}

void CheckNumberText(const std::wstring& text) {
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  for (VARTYPE vt : {VT_I4, VT_UI1, VT_I8, VT_R8, VT_BOOL, VT_CY}) {
    VARIANT value;
    VariantInit(&value);
    if (FAILED(VariantChangeType(&value, &source, 0, vt))) continue;
    if (value.vt != vt) abort();
    // A number that came from text goes back to text and to the same
    // number again.
    VARIANT text_again, number_again;
    VariantInit(&text_again);
    VariantInit(&number_again);
    if (vt == VT_I4 || vt == VT_I8 || vt == VT_UI1) {
      if (FAILED(VariantChangeType(&text_again, &value, 0, VT_BSTR))) abort();
      if (FAILED(VariantChangeType(&number_again, &text_again, 0, vt))) abort();
      if (number_again.llVal != value.llVal && vt == VT_I8) abort();
      if (number_again.lVal != value.lVal && vt == VT_I4) abort();
      if (number_again.bVal != value.bVal && vt == VT_UI1) abort();
    }
    VariantClear(&text_again);
    VariantClear(&number_again);
    VariantClear(&value);
  }
  VariantClear(&source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bytes as characters, so that the interesting ones are one byte each;
  // a 0xFF byte stands for a character beyond ASCII.
  std::wstring text;
  for (size_t i = 0; i < size && i < 256; ++i) {
    text.push_back(data[i] == 0xFF ? L'\x00e9' : static_cast<wchar_t>(data[i]));
  }
  CheckGuidText(text);
  CheckNumberText(text);
  return 0;
}
