// The data writer's settings and its view of the drive and medium: the
// recorder and client name it needs, the medium state bits per kind and
// state, and the errors before a recorder or a medium is there.
#include <imapi2.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include "imapi2_fixture.h"

namespace zzimapi2 {
namespace {

using FormatDataTest = Imapi2Test;

TEST_F(FormatDataTest, NeedsARecorderOfOursThatCanWrite) {
  optical::DriveDescription reader = Dvd(L'F');
  // A drive whose profiles are all read-only, with a pressed DVD in it: it is refused as a
  // recorder, and its medium is refused as well.
  reader.profiles = {0x08, 0x10};  // CD-ROM and DVD-ROM only
  reader.medium = 0x10;
  Install({Dvd(L'E'), reader});
  ComPtr<IDiscRecorder2> writer = Recorder(0);
  ComPtr<IDiscRecorder2> rom = Recorder(1);
  ComPtr<IDiscFormat2Data> format;
  // Created directly instead of through the fixture's Format, because the first checks need a
  // writer that has no recorder yet.
  ASSERT_EQ(CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, CLSCTX_ALL,
                             IID_IDiscFormat2Data, format.GetVoidAddressOf()),
            S_OK);

  VARIANT_BOOL flag = VARIANT_TRUE;
  IMAPI_FORMAT2_DATA_MEDIA_STATE state;
  IDiscRecorder2* none = nullptr;
  EXPECT_EQ(format->get_Recorder(&none), E_IMAPI_RECORDER_REQUIRED);
  EXPECT_EQ(format->get_CurrentMediaStatus(&state), E_IMAPI_RECORDER_REQUIRED);
  EXPECT_EQ(format->get_MediaPhysicallyBlank(&flag), E_IMAPI_RECORDER_REQUIRED);
  // Null gets the same answer as a drive that cannot write, not E_POINTER. Neither refused call
  // sets a recorder.
  EXPECT_EQ(format->put_Recorder(nullptr),
            E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED);
  EXPECT_EQ(format->put_Recorder(rom.Get()),
            E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED);

  // These questions are about the recorder passed in, so they work while the writer still has none
  // of its own. "No" is an answer and not an error: the call returns S_OK and the flag says
  // VARIANT_FALSE.
  ASSERT_EQ(format->IsRecorderSupported(rom.Get(), &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  ASSERT_EQ(format->IsRecorderSupported(writer.Get(), &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  ASSERT_EQ(format->IsCurrentMediaSupported(rom.Get(), &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);  // a pressed DVD
  ASSERT_EQ(format->IsCurrentMediaSupported(writer.Get(), &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);

  ASSERT_EQ(format->put_Recorder(writer.Get()), S_OK);
  IDiscRecorder2* back = nullptr;
  ASSERT_EQ(format->get_Recorder(&back), S_OK);
  // The very same object comes back, not a second one for the same drive. The getter hands out a
  // reference of its own, which the raw pointer has to release.
  EXPECT_EQ(back, writer.Get());
  back->Release();
}

TEST_F(FormatDataTest, ClientNameMustBeAPlainNonEmptyName) {
  Install({Dvd()});
  ComPtr<IDiscFormat2Data> format = Format(Recorder().Get());
  // The order of the rows matters: both accepted names come first, so that every later row is a
  // refusal and the check after the loop knows which name must have survived.
  struct Case {
    const wchar_t* name;
    HRESULT expected;
  } cases[] = {
      {L"ZARAZOD", S_OK},
      {L"My Burner (2.0)_x-y.z", S_OK},
      {nullptr, E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID},
      {L"", E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID},
      {L"tab\there", E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID},
      {L"a/b", E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID},
      {L"\u00e9t\u00e9", E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID},
      {L"0123456789012345678901234567890123456789012345678901234567890123",
       E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID},  // 64 characters
  };
  for (const Case& c : cases) {
    // A null BSTR and an empty one are different inputs, since SysAllocString(L"") gives a real
    // string of length zero. Both are refused. SysFreeString accepts null, so no row needs a
    // special case.
    BSTR name = c.name ? SysAllocString(c.name) : nullptr;
    EXPECT_EQ(format->put_ClientName(name), c.expected)
        << (c.name ? zztest::Utf8(c.name) : "(null)");
    SysFreeString(name);
  }
  // A refused name leaves the last good one.
  BSTR name = nullptr;
  ASSERT_EQ(format->get_ClientName(&name), S_OK);
  EXPECT_EQ(Take(name), L"My Burner (2.0)_x-y.z");
}

TEST_F(FormatDataTest, MediaStateFollowsTheKindAndWhatIsRecorded) {
  // The expected state is a set of bits. A blank DVD+RW gives 0x0003, which is the 0x0002 of a
  // blank DVD-R together with the 0x0001 that a closed DVD+RW gives alone. Blankness is asked for
  // separately and follows the recorded state only: the pressed DVD-ROM described as blank reports
  // VARIANT_TRUE although its state is 0x8000.
  struct Case {
    optical::Profile medium;
    optical::MediumState state;
    int expected_state;
    VARIANT_BOOL blank;
    IMAPI_MEDIA_PHYSICAL_TYPE type;
  } cases[] = {
      {0x11, optical::MediumState::kBlank, 0x0002, VARIANT_TRUE,
       IMAPI_MEDIA_TYPE_DVDDASHR},
      {0x11, optical::MediumState::kAppendable, 0x0004, VARIANT_FALSE,
       IMAPI_MEDIA_TYPE_DVDDASHR},
      {0x11, optical::MediumState::kClosed, 0x4000, VARIANT_FALSE,
       IMAPI_MEDIA_TYPE_DVDDASHR},
      {0x09, optical::MediumState::kClosed, 0x4000, VARIANT_FALSE,
       IMAPI_MEDIA_TYPE_CDR},
      // Rewritten in place: overwrite-only whether written or not.
      {0x1A, optical::MediumState::kBlank, 0x0003, VARIANT_TRUE,
       IMAPI_MEDIA_TYPE_DVDPLUSRW},
      {0x1A, optical::MediumState::kClosed, 0x0001, VARIANT_FALSE,
       IMAPI_MEDIA_TYPE_DVDPLUSRW},
      {0x43, optical::MediumState::kAppendable, 0x0001, VARIANT_FALSE,
       IMAPI_MEDIA_TYPE_BDRE},
      // Rewritable only by erasing: a closed CD-RW is finalized.
      {0x0A, optical::MediumState::kClosed, 0x4000, VARIANT_FALSE,
       IMAPI_MEDIA_TYPE_CDRW},
      // Pressed: nothing to write on.
      {0x10, optical::MediumState::kBlank, 0x8000, VARIANT_TRUE,
       IMAPI_MEDIA_TYPE_DVDROM},
  };
  for (const Case& c : cases) {
    // The rows have no names, so profile and state identify the one that failed. The state is a
    // scoped enum and needs the cast to be printed.
    SCOPED_TRACE(testing::Message() << "profile " << c.medium << " state "
                                    << static_cast<int>(c.state));
    optical::DriveDescription e = Dvd();
    e.medium = c.medium;
    e.state = c.state;
    e.image.clear();  // data in memory: the state stands as described
    Install({e});
    // The recorder is a temporary that is gone after this statement, so the writer has to hold on
    // to whatever it needs of it for the queries below.
    ComPtr<IDiscFormat2Data> format = Format(Recorder().Get());
    ASSERT_TRUE(format);
    IMAPI_FORMAT2_DATA_MEDIA_STATE state;
    ASSERT_EQ(format->get_CurrentMediaStatus(&state), S_OK);
    EXPECT_EQ(state, c.expected_state);
    VARIANT_BOOL blank;
    ASSERT_EQ(format->get_MediaPhysicallyBlank(&blank), S_OK);
    EXPECT_EQ(blank, c.blank);
    IMAPI_MEDIA_PHYSICAL_TYPE type;
    ASSERT_EQ(format->get_CurrentPhysicalMediaType(&type), S_OK);
    EXPECT_EQ(type, c.type);
    // Each row installs a drive of its own; clearing here keeps the next row's Recorder() from
    // finding this one.
    optical::Machine::Get().Clear();
  }
}

TEST_F(FormatDataTest, WithoutAMediumTheMediumQueriesSaySo) {
  optical::DriveDescription empty = Dvd();
  empty.medium = optical::kProfileNone;
  Install({empty});
  ComPtr<IDiscRecorder2> recorder = Recorder();
  ComPtr<IDiscFormat2Data> format = Format(recorder.Get());
  IMAPI_FORMAT2_DATA_MEDIA_STATE state;
  // Preset to VARIANT_TRUE, so that the VARIANT_FALSE expected further down must have been written
  // by a call.
  VARIANT_BOOL flag = VARIANT_TRUE;
  IMAPI_MEDIA_PHYSICAL_TYPE type;
  LONG sectors;
  EXPECT_EQ(format->get_CurrentMediaStatus(&state),
            E_IMAPI_RECORDER_MEDIA_NO_MEDIA);
  EXPECT_EQ(format->get_MediaPhysicallyBlank(&flag),
            E_IMAPI_RECORDER_MEDIA_NO_MEDIA);
  EXPECT_EQ(format->get_CurrentPhysicalMediaType(&type),
            E_IMAPI_RECORDER_MEDIA_NO_MEDIA);
  EXPECT_EQ(format->get_FreeSectorsOnMedia(&sectors),
            E_IMAPI_RECORDER_MEDIA_NO_MEDIA);
  // The one medium question that does not fail on an empty drive: no medium is simply not a
  // supported one.
  ASSERT_EQ(format->IsCurrentMediaSupported(recorder.Get(), &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  // The drive is still there: its media types do not need a medium.
  SAFEARRAY* types = nullptr;
  ASSERT_EQ(format->get_SupportedMediaTypes(&types), S_OK);
  EXPECT_FALSE(Longs(types).empty());
}

TEST_F(FormatDataTest, FreeSectorsAreWhatAWriteMayUse) {
  optical::DriveDescription rw = Dvd();
  rw.medium = 0x1A;  // DVD+RW
  rw.state = optical::MediumState::kClosed;
  rw.capacity = 5000;
  rw.image.clear();
  Install({rw});
  ComPtr<IDiscFormat2Data> format = Format(Recorder().Get());
  // The start values differ from the first expected ones, so a getter that returned S_OK without
  // writing its result would be noticed.
  LONG total = 0, free_sectors = -1;
  ASSERT_EQ(format->get_TotalSectorsOnMedia(&total), S_OK);
  EXPECT_EQ(total, 5000);
  ASSERT_EQ(format->get_FreeSectorsOnMedia(&free_sectors), S_OK);
  EXPECT_EQ(free_sectors, 0);
  // A closed DVD+RW offers no free sectors until overwriting is allowed; then all 5000 count as
  // free. The setting takes effect on the next query, without setting the recorder again.
  ASSERT_EQ(format->put_ForceOverwrite(VARIANT_TRUE), S_OK);
  ASSERT_EQ(format->get_FreeSectorsOnMedia(&free_sectors), S_OK);
  EXPECT_EQ(free_sectors, 5000);
}

TEST_F(FormatDataTest, SupportedMediaTypesAreTheWritableKindsOfTheDrive) {
  optical::DriveDescription e = Dvd();
  // Eight profiles give five media types. 0x08 and 0x10 are read-only kinds and drop out, and 0x13
  // and 0x14 are two recording modes of DVD-RW, which is listed once. The comparison below is of
  // ordered vectors, so the order of the types is checked too.
  e.profiles = {0x08, 0x09, 0x0A, 0x10, 0x11, 0x13, 0x14, 0x1B};
  Install({e});
  ComPtr<IDiscFormat2Data> format = Format(Recorder().Get());
  SAFEARRAY* types = nullptr;
  ASSERT_EQ(format->get_SupportedMediaTypes(&types), S_OK);
  EXPECT_EQ(Longs(types),
            std::vector<LONG>({IMAPI_MEDIA_TYPE_CDR, IMAPI_MEDIA_TYPE_CDRW,
                               IMAPI_MEDIA_TYPE_DVDDASHR,
                               IMAPI_MEDIA_TYPE_DVDDASHRW,
                               IMAPI_MEDIA_TYPE_DVDPLUSR}));
}

TEST_F(FormatDataTest, CancelWithoutAWriteIsRefused) {
  Install({Dvd()});
  ComPtr<IDiscFormat2Data> format = Format(Recorder().Get());
  // Cancelling an idle writer is an error and not a silent success, so a caller whose cancel comes
  // after the write has ended must expect this code.
  EXPECT_EQ(format->CancelWrite(), E_IMAPI_DF2DATA_WRITE_NOT_IN_PROGRESS);
}

TEST_F(FormatDataTest, TheEventPointIsTheOnlyOne) {
  Install({Dvd()});
  ComPtr<IDiscFormat2Data> format = Format(Recorder().Get());
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(format->QueryInterface(IID_IConnectionPointContainer,
                                   container.GetVoidAddressOf()),
            S_OK);
  ComPtr<IConnectionPoint> point;
  // The events are delivered through a dispatch interface, yet asking for plain IDispatch finds
  // nothing: a host has to name the events interface itself.
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, point.GetAddressOf()),
            CONNECT_E_NOCONNECTION);
  ASSERT_EQ(container->FindConnectionPoint(IID_DDiscFormat2DataEvents,
                                           point.GetAddressOf()),
            S_OK);
  IID iid;
  // The point must report the identifier it was found by, which lets a host that was handed only
  // the point learn what sink it expects.
  ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_TRUE(IsEqualIID(iid, IID_DDiscFormat2DataEvents));
}

}  // namespace
}  // namespace zzimapi2
