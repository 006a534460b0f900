// The recording and file-system image declarations: both headers compile
// together, identifiers are unique, and the values the library's decisions
// hang on are the published ones.
#include <imapi2.h>
#include <imapi2fs.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Imapi2Declarations, IdentifiersAreUnique) {
  const std::vector<const GUID*> ids = {
      &CLSID_MsftDiscMaster2, &IID_IDiscMaster2, &CLSID_MsftDiscRecorder2,
      &IID_IDiscRecorder2, &IID_DDiscFormat2DataEvents, &LIBID_IMAPILib2,
      &CLSID_MsftDiscFormat2Data, &IID_IDiscFormat2, &IID_IDiscFormat2Data,
      &IID_IWriteEngine2EventArgs, &IID_IDiscFormat2DataEventArgs,
      &CLSID_MsftFileSystemImage, &CLSID_BootOptions, &IID_IFileSystemImage,
      &IID_IFileSystemImageResult, &IID_IFsiItem, &IID_IFsiDirectoryItem,
      &IID_IFsiFileItem, &IID_IBootOptions, &IID_IEnumFsiItems,
      &IID_IProgressItem, &IID_IProgressItems, &IID_IEnumProgressItems,
      &LIBID_IMAPI2FS, &IID_IUnknown, &IID_IDispatch, &IID_IStream};
  for (size_t i = 0; i < ids.size(); ++i) {
    for (size_t j = i + 1; j < ids.size(); ++j) {
      EXPECT_FALSE(IsEqualGUID(*ids[i], *ids[j])) << i << " and " << j;
    }
  }
}

TEST(Imapi2Declarations, ValuesTheLibraryDecidesOn) {
  struct Case {
    long long declared;
    long long published;
  } cases[] = {
      {E_IMAPI_RECORDER_MEDIA_NO_MEDIA, static_cast<HRESULT>(0xC0AA0202)},
      {E_IMAPI_RECORDER_MEDIA_BECOMING_READY, static_cast<HRESULT>(0xC0AA0205)},
      {E_IMAPI_REQUEST_CANCELLED, static_cast<HRESULT>(0xC0AA0002)},
      {E_IMAPI_LOSS_OF_STREAMING, static_cast<HRESULT>(0xC0AA0300)},
      {E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA,
       static_cast<HRESULT>(0xC0AA0404)},
      {E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID,
       static_cast<HRESULT>(0xC0AA0408)},
      {E_IMAPI_ERASE_RECORDER_IN_USE, static_cast<HRESULT>(0x80AA0900)},
      {S_IMAPI_RAW_IMAGE_TRACK_INDEX_ALREADY_EXISTS, 0x00AA0A08},
      {IMAPI_E_DUP_NAME, static_cast<HRESULT>(0xC0AAB112)},
      {IMAPI_E_FILE_SYSTEM_CHANGE_NOT_ALLOWED, static_cast<HRESULT>(0xC0AAB163)},
      {IMAPI_S_IMAGE_FEATURE_NOT_SUPPORTED, 0x00AAB15F},
      {IMAPI_PROFILE_TYPE_NON_STANDARD, 0xFFFF},
      {IMAPI_PROFILE_TYPE_BD_R_SEQUENTIAL, 0x41},
      {IMAPI_FORMAT2_DATA_MEDIA_STATE_UNSUPPORTED_MASK, 0xFC00},
      {IMAPI_FORMAT2_DATA_WRITE_ACTION_FINALIZATION, 5},
      {IMAPI_MEDIA_TYPE_MAX, 0x13},
      {FsiFileSystemISO9660 | FsiFileSystemJoliet, 3},
      {PlatformEFI, 0xEF},
      {EmulationHardDisk, 4},
      {DISPID_DDISCFORMAT2DATAEVENTS_UPDATE, 512},
      {DISPID_IDISCFORMAT2DATAEVENTARGS_CURRENTACTION, 771},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(cases[i].declared, cases[i].published) << "row " << i;
  }
  // Failures are failures, successes successes.
  EXPECT_TRUE(FAILED(E_IMAPI_RECORDER_MEDIA_NO_MEDIA));
  EXPECT_TRUE(SUCCEEDED(S_IMAPI_WRITE_NOT_IN_PROGRESS));
}

}  // namespace
