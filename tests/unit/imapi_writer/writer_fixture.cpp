/*
 * Builds the SAFEARRAYs of VARIANTs that the tests feed to the writer code: a list of profiles
 * made from test data, and a fake recorder's volume paths, handed out as a new array on each call.
 */
#include "writer_fixture.h"

#include <stdlib.h>

#include <objbase.h>

#include "fakes.h"

namespace zzwriter {

SAFEARRAY* MakeProfileArray(const std::vector<ProfileElement>& elements) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0,
                                           static_cast<ULONG>(elements.size()));
  for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i) {
    VARIANT value;
    VariantInit(&value);
    const ProfileElement& element = elements[i];
    if (element.type == VT_BSTR) {
      value.vt = VT_BSTR;
      value.bstrVal = SysAllocString(std::to_wstring(element.value).c_str());
    } else {
      value.vt = element.type;
      value.lVal = element.value;
    }
    // SafeArrayPutElement stores a copy, string included, so the local VARIANT still owns its BSTR
    // and must be cleared before the next round.
    SafeArrayPutElement(array, &i, &value);
    VariantClear(&value);
  }
  return array;
}

STDMETHODIMP FakeRecorder::get_VolumePathNames(SAFEARRAY** value) {
  SAFEARRAY* array = SafeArrayCreateVector(
      VT_VARIANT, 0, static_cast<ULONG>(volume_paths.size()));
  for (LONG i = 0; i < static_cast<LONG>(volume_paths.size()); ++i) {
    VARIANT path;
    VariantInit(&path);
    path.vt = VT_BSTR;
    path.bstrVal = SysAllocString(volume_paths[i].c_str());
    SafeArrayPutElement(array, &i, &path);
    VariantClear(&path);
  }
  *value = array;
  return S_OK;
}

}  // namespace zzwriter
