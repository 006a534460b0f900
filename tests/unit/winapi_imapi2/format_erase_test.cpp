// The eraser: its checks in order, what it leaves of a rewritable medium,
// and its progress through the event interface.
#include <imapi2.h>

#include <gtest/gtest.h>

#include <winapi/connection_point.h>

#include "imapi2_fixture.h"

namespace zzimapi2 {
namespace {

// Records every Update: seconds so far and seconds expected.
class EraseSink final : public winapi::ComObject<IDispatch, IID_IDispatch> {
 public:
  // Each pair keeps the order of the event's arguments, elapsed first and expected second, so (5,
  // 10) means five of ten seconds are gone.
  std::vector<std::pair<LONG, LONG>> updates;
  int malformed = 0;

  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  // Automation passes arguments last to first, so rgvarg[2] is the object that raised the event,
  // rgvarg[1] the elapsed seconds and rgvarg[0] the expected seconds.
  STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                      EXCEPINFO*, UINT*) override {
    if (dispid != DISPID_IDISCFORMAT2ERASEEVENTS_UPDATE || params->cArgs != 3 ||
        params->rgvarg[2].vt != VT_DISPATCH || params->rgvarg[1].vt != VT_I4 ||
        params->rgvarg[0].vt != VT_I4) {
      // A call of the wrong shape is only counted and still answered with S_OK, so the erase runs
      // on and the test finds the count afterwards.
      ++malformed;
      return S_OK;
    }
    updates.push_back({params->rgvarg[1].lVal, params->rgvarg[0].lVal});
    return S_OK;
  }
};

class FormatEraseTest : public Imapi2Test {
 protected:
  ComPtr<IDiscFormat2Erase> Eraser() {
    ComPtr<IDiscFormat2Erase> eraser;
    EXPECT_EQ(CoCreateInstance(CLSID_MsftDiscFormat2Erase, nullptr, CLSCTX_ALL,
                               IID_IDiscFormat2Erase, eraser.GetVoidAddressOf()),
              S_OK);
    return eraser;
  }
  // Hands back the result of put_ClientName unchecked, because tests use this for refused names
  // too; the BSTR stays ours and is freed either way.
  static HRESULT Name(IDiscFormat2Erase* eraser, const wchar_t* name) {
    BSTR text = SysAllocString(name);
    const HRESULT hr = eraser->put_ClientName(text);
    SysFreeString(text);
    return hr;
  }
  // Subscribes `sink` to the erase events through the eraser's connection point. The cookie is
  // needed only to unsubscribe early.
  static DWORD Advise(IDiscFormat2Erase* eraser, IUnknown* sink) {
    ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(eraser->QueryInterface(IID_IConnectionPointContainer,
                                     container.GetVoidAddressOf()),
              S_OK);
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(IID_DDiscFormat2EraseEvents, point.GetAddressOf()),
              S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
    return cookie;
  }
  // A written medium of `profile` at E: whose image is `image` in dir_.
  optical::DriveDescription Written(optical::Profile profile, const std::string& image) {
    optical::DriveDescription drive = Dvd();
    drive.medium = profile;
    drive.state = optical::MediumState::kClosed;
    drive.image = dir_.File(image);
    // Forty sectors of 'd', 81920 bytes, let a test tell an untouched image from an erased one.
    zztest::WriteFileBytes(drive.image, std::string(40 * 2048, 'd'));
    return drive;
  }
};

// EraseMedia is called again after each missing piece is supplied. Each new error therefore shows
// that the check before it has passed: recorder first, then client name, then medium.
TEST_F(FormatEraseTest, ChecksComeInOrderAndWriteOnceMediaAreRefused) {
  optical::DriveDescription once = Written(optical::kProfileDvdDashRecordable, "once.iso");
  optical::DriveDescription empty = Dvd(L'F');
  empty.medium = optical::kProfileNone;
  Install({once, empty});
  ComPtr<IDiscFormat2Erase> eraser = Eraser();
  EXPECT_EQ(eraser->EraseMedia(), E_IMAPI_RECORDER_REQUIRED);
  EXPECT_EQ(eraser->put_Recorder(nullptr), E_IMAPI_ERASE_RECORDER_NOT_SUPPORTED);
  ASSERT_EQ(eraser->put_Recorder(Recorder(0).Get()), S_OK);
  EXPECT_EQ(eraser->EraseMedia(), E_IMAPI_ERASE_CLIENT_NAME_IS_NOT_VALID);
  // An empty name is refused with the same code that EraseMedia gives when no name was set.
  EXPECT_EQ(Name(eraser.Get(), L""), E_IMAPI_ERASE_CLIENT_NAME_IS_NOT_VALID);
  ASSERT_EQ(Name(eraser.Get(), L"Tests"), S_OK);

  // Starts out true, so the false expected below can only come from the call.
  VARIANT_BOOL flag = VARIANT_TRUE;
  ASSERT_EQ(eraser->IsCurrentMediaSupported(Recorder(0).Get(), &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(eraser->EraseMedia(), E_IMAPI_ERASE_MEDIA_IS_NOT_ERASABLE);
  // The refused erase must not have touched the image: all 81920 bytes are still there.
  EXPECT_EQ(zztest::ReadFileBytes(once.image), std::string(40 * 2048, 'd'));

  // Index 1 is F:, the drive without a medium. The same eraser takes the new recorder and keeps
  // its client name, or the next call would stop at the name check.
  ASSERT_EQ(eraser->put_Recorder(Recorder(1).Get()), S_OK);
  EXPECT_EQ(eraser->EraseMedia(), E_IMAPI_RECORDER_MEDIA_NO_MEDIA);
  IMAPI_MEDIA_PHYSICAL_TYPE type;
  EXPECT_EQ(eraser->get_CurrentPhysicalMediaType(&type), E_IMAPI_RECORDER_MEDIA_NO_MEDIA);
}

// Every rewritable kind, quick and full: the medium is blank for this
// process and, through its saved state, for the next; a full erase of a
// throttled drive takes the time of writing the whole medium.
TEST_F(FormatEraseTest, ARewritableMediumIsLeftBlankAndTheEraseReportsItsProgress) {
  for (optical::Profile profile : {optical::kProfileCdRewritable, optical::kProfileDvdDashRewritable,
                                   optical::kProfileDvdPlusRw, optical::kProfileBdRewritable}) {
    for (bool full : {false, true}) {
      SCOPED_TRACE(testing::Message() << std::hex << profile << (full ? " full" : " quick"));
      // Runs on every pass and writes the image file afresh, so the full erase does not start from
      // what the quick one left behind.
      optical::DriveDescription drive = Written(profile, "rw.iso");
      drive.capacity = 10000;
      drive.speed = 1000;  // 10 s for the whole medium
      Install({drive});
      ComPtr<IDiscFormat2Erase> eraser = Eraser();
      ASSERT_EQ(eraser->put_Recorder(Recorder().Get()), S_OK);
      ASSERT_EQ(Name(eraser.Get(), L"Tests"), S_OK);
      ASSERT_EQ(eraser->put_FullErase(full ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
      EraseSink* sink = new EraseSink();  // one reference, ours
      Advise(eraser.Get(), sink);
      // SetUp put the process on virtual time, which is why exact durations can be expected below
      // instead of ranges.
      const uint64_t before = winapi::clock::MonotonicMilliseconds();
      ASSERT_EQ(eraser->EraseMedia(), S_OK);
      const uint64_t took = winapi::clock::MonotonicMilliseconds() - before;

      EXPECT_EQ(sink->malformed, 0);
      ASSERT_FALSE(sink->updates.empty());
      // The first report comes before any time has passed and before there is an estimate, hence 0
      // of 0.
      EXPECT_EQ(sink->updates.front(), (std::pair<LONG, LONG>(0, 0)));
      if (full) {
        EXPECT_EQ(took, 10000u);
        // The 10 s erase reports at 0, 1, 2 and so on up to 10 s, so the index in `updates` equals
        // the elapsed seconds.
        EXPECT_EQ(sink->updates.size(), 11u);  // the start, each tenth, the end
        EXPECT_EQ(sink->updates[5], (std::pair<LONG, LONG>(5, 10)));
        EXPECT_EQ(sink->updates.back(), (std::pair<LONG, LONG>(10, 10)));
      } else {
        EXPECT_EQ(took, 0u);
        // A quick erase takes no virtual time and reports just its start and its end.
        EXPECT_EQ(sink->updates.size(), 2u);
      }
      VARIANT_BOOL blank = VARIANT_FALSE;
      ASSERT_EQ(eraser->get_MediaPhysicallyBlank(&blank), S_OK);
      EXPECT_EQ(blank, VARIANT_TRUE);
      EXPECT_EQ(zztest::ReadFileBytes(drive.image), "");
      // What a later process finds: the same drive made anew.
      Install({drive});
      // The description in `drive` still says kClosed, so a blank answer here must come from the
      // state saved by the erase. The recorder is fetched again because Install has replaced the
      // drives.
      ComPtr<IDiscFormat2Data> format = Format(Recorder().Get());
      ASSERT_EQ(format->get_MediaPhysicallyBlank(&blank), S_OK);
      EXPECT_EQ(blank, VARIANT_TRUE);
      eraser = nullptr;
      // Gives up the reference from `new`; the sink may be gone after this, so all reads of its
      // records come earlier.
      sink->Release();
    }
  }
}

}  // namespace
}  // namespace zzimapi2
