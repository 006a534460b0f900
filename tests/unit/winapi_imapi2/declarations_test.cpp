// The recording and file-system image declarations: both headers compile
// together, identifiers are unique, and the values the library's decisions
// hang on are the published ones.
#include <imapi2.h>
#include <imapi2fs.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Imapi2Declarations, IdentifiersAreUnique) {
  // Both families of declarations are in one list, together with the base interfaces they build
  // on, so a clash between the two headers shows up as well as one inside either.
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
    // Starting at i + 1 compares each pair once and no identifier with itself: the 27 entries make
    // 351 comparisons. A failure prints the two positions in the list, counted from 0.
    for (size_t j = i + 1; j < ids.size(); ++j) {
      EXPECT_FALSE(IsEqualGUID(*ids[i], *ids[j])) << i << " and " << j;
    }
  }
}

// A host built against the system's own declarations must reach our
// objects, and ours the system's, so every identifier with a published
// value carries it.
TEST(Imapi2Declarations, IdentifiersArePublishedValues) {
  // The published value is kept as text, so that a row can be compared by eye with the registry
  // form of the identifier.
  struct Case {
    const GUID* declared;
    const wchar_t* published;
  } cases[] = {
      {&CLSID_MsftDiscMaster2, L"{2735412E-7F64-5B0F-8F00-5D77AFBE261E}"},
      {&IID_IDiscMaster2, L"{27354130-7F64-5B0F-8F00-5D77AFBE261E}"},
      {&CLSID_MsftDiscRecorder2, L"{2735412D-7F64-5B0F-8F00-5D77AFBE261E}"},
      {&IID_IDiscRecorder2, L"{27354133-7F64-5B0F-8F00-5D77AFBE261E}"},
      {&CLSID_MsftDiscFormat2Data, L"{2735412A-7F64-5B0F-8F00-5D77AFBE261E}"},
      {&IID_IDiscFormat2Data, L"{27354153-9F64-5B0F-8F00-5D77AFBE261E}"},
      {&IID_IDiscFormat2, L"{27354152-8F64-5B0F-8F00-5D77AFBE261E}"},
      {&IID_IDiscFormat2DataEventArgs, L"{2735413D-7F64-5B0F-8F00-5D77AFBE261E}"},
      {&IID_IWriteEngine2EventArgs, L"{27354136-7F64-5B0F-8F00-5D77AFBE261E}"},
      {&IID_DDiscFormat2DataEvents, L"{2735413C-7F64-5B0F-8F00-5D77AFBE261E}"},
      {&LIBID_IMAPILib2, L"{2735412F-7F64-5B0F-8F00-5D77AFBE261E}"},
      {&CLSID_MsftFileSystemImage, L"{2C941FC5-975B-59BE-A960-9A2A262853A5}"},
      {&IID_IFileSystemImage, L"{2C941FE1-975B-59BE-A960-9A2A262853A5}"},
      {&IID_IFileSystemImageResult, L"{2C941FD8-975B-59BE-A960-9A2A262853A5}"},
      {&IID_IFsiItem, L"{2C941FD9-975B-59BE-A960-9A2A262853A5}"},
      {&IID_IFsiDirectoryItem, L"{2C941FDC-975B-59BE-A960-9A2A262853A5}"},
      {&IID_IFsiFileItem, L"{2C941FDB-975B-59BE-A960-9A2A262853A5}"},
      {&CLSID_BootOptions, L"{2C941FCE-975B-59BE-A960-9A2A262853A5}"},
      {&IID_IBootOptions, L"{2C941FD4-975B-59BE-A960-9A2A262853A5}"},
  };
  for (const Case& c : cases) {
    // The registry form has 38 characters: 32 hex digits, four hyphens and two braces. With the
    // terminator that makes 39, which is also what StringFromGUID2 returns on success; it returns
    // 0 when the buffer is too small.
    wchar_t text[39] = {};
    ASSERT_EQ(StringFromGUID2(*c.declared, text, 39), 39);
    // The comparison heeds case and StringFromGUID2 writes capital hex digits, so a row added to
    // the table has to use capitals too.
    EXPECT_STREQ(text, c.published);
  }
}

TEST(Imapi2Declarations, ValuesTheLibraryDecidesOn) {
  // Both columns are long long so that status codes, enumerators and dispatch ids fit one table.
  // Failure codes need the cast to HRESULT: 0xC0AA0202 as a plain literal is 3232367106, while the
  // declared code is negative and widens to -1062600190. Success codes such as 0x00AA0A08 lie
  // below 0x80000000 and compare equal without it. The event argument ids run on from 0x300, which
  // is 768, to 769, 770 and 771.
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
      {DISPID_IDISCFORMAT2DATAEVENTARGS_ELAPSEDTIME, 0x300},
      {DISPID_IDISCFORMAT2DATAEVENTARGS_ESTIMATEDREMAININGTIME, 769},
      {DISPID_IDISCFORMAT2DATAEVENTARGS_ESTIMATEDTOTALTIME, 770},
      {DISPID_IDISCFORMAT2DATAEVENTARGS_CURRENTACTION, 771},
  };
  // Counted by index rather than by range, so that a mismatch can name its row. Rows count from 0
  // and new ones shift those after them.
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(cases[i].declared, cases[i].published) << "row " << i;
  }
  // Failures are failures, successes successes.
  EXPECT_TRUE(FAILED(E_IMAPI_RECORDER_MEDIA_NO_MEDIA));
  // SUCCEEDED looks only at the sign of the code, so an S_ code other than S_OK still passes. A
  // caller that compares with S_OK would take it for something else.
  EXPECT_TRUE(SUCCEEDED(S_IMAPI_WRITE_NOT_IN_PROGRESS));
}

}  // namespace
