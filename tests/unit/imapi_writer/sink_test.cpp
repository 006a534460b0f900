// The progress sink: what each report sends, the cancel, its COM face and
// its connection helpers.
#include <objbase.h>
#include <olectl.h>

#include <atl/module_lock.h>
#include <winapi/com_ptr.h>

#include "fakes.h"
#include "imapi/qvformatdataevents2.h"
#include "writer_fixture.h"

namespace zzwriter {
namespace {

using qvlib::CQVFormatDataEvents2;
using qvlib::CQVFormatDataEvents2Object;
using winapi::ComPtr;

constexpr auto kWriting = IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA;
constexpr auto kFinalizing = IMAPI_FORMAT2_DATA_WRITE_ACTION_FINALIZATION;
constexpr auto kValidating = IMAPI_FORMAT2_DATA_WRITE_ACTION_VALIDATING_MEDIA;

// Drives one sink by calling Update directly, with no connection point in between, and compares
// the cancels counted by the format with the events recorded by the callback.
class SinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CQVFormatDataEvents2Object::CreateInstance(&sink_));
    sink_->AddRef();
    // The sink gets the address of a fixture member. TearDown releases the sink before the
    // fixture's members are destroyed, so the pointer stays valid while the sink can use it.
    sink_->m_pWriterCallBack = &callback_;
    format_ = new FakeFormat;
  }
  void TearDown() override {
    format_->Release();
    sink_->Release();
  }
  // One report through the sink's vtable.
  HRESULT Report(IMAPI_FORMAT2_DATA_WRITE_ACTION action, LONG start,
                 LONG count, LONG last, LONG remaining = 0, LONG total = 0) {
    FakeArgs* args = new FakeArgs(action, start, count, last, remaining, total);
    const HRESULT hr = sink_->Update(format_, args);
    EXPECT_EQ(1u, args->references());  // every reference given back
    args->Release();
    return hr;
  }
  // "status:current:remaining:total" of each event 23.
  std::vector<std::string> Progress() const {
    std::vector<std::string> out;
    // The checks sit in the loop so that the fields with one fixed value need no place in the
    // strings. "2:49:1:10" then reads as status 2, 49 percent, 1 remaining and 10 in total.
    for (const auto& event : callback_.events) {
      EXPECT_EQ(qvlib::WRITER_EVENT_WRITE_PROGRESS, event.code);
      EXPECT_EQ(nullptr, event.info.pWriter);
      EXPECT_EQ(100, event.info.nTotal);
      out.push_back(std::to_string(event.info.nStatus) + ":" +
                    std::to_string(event.info.nCurrent) + ":" +
                    std::to_string(event.info.nRemainingTime) + ":" +
                    std::to_string(event.info.nTotalTime));
    }
    return out;
  }

  CQVFormatDataEvents2Object* sink_ = nullptr;
  FakeFormat* format_ = nullptr;
  RecordingCallBack callback_;
};

// The percentage is (last - start) * 100 / count, cut to a whole number and sent when it exceeds
// m_lastPercent. That starts at 0, so the first writing report sends nothing. The report at 103
// gives 300 / 200 = 1, the one at 101 gives 100 / 200 = 0 and is dropped, and a count of 0 must
// not reach the division.
TEST_F(SinkTest, WritingReportsSendOnlyRisingPercentages) {
  EXPECT_EQ(S_OK, Report(kValidating, 0, 0, 0));   // nothing for other steps
  EXPECT_EQ(S_OK, Report(kWriting, 100, 200, 100, 9, 10));  // 0 %
  EXPECT_EQ(S_OK, Report(kWriting, 100, 200, 103, 8, 10));  // 1 %
  EXPECT_EQ(S_OK, Report(kWriting, 100, 200, 103, 8, 10));  // equal: dropped
  EXPECT_EQ(S_OK, Report(kWriting, 100, 200, 101, 8, 10));  // lower: dropped
  EXPECT_EQ(S_OK, Report(kWriting, 100, 0, 150, 7, 10));    // no sectors
  EXPECT_EQ(S_OK, Report(kWriting, 100, 200, 199, 1, 10));  // 49.5 -> 49
  EXPECT_EQ(S_OK, Report(kWriting, 100, 200, 300, 0, 10));  // 100 %
  // Finalization does not follow the rising rule: both reports send status 3 at 100 percent, and
  // the times of 5 passed in come out as 0.
  EXPECT_EQ(S_OK, Report(kFinalizing, 100, 200, 300, 5, 5));
  EXPECT_EQ(S_OK, Report(kFinalizing, 100, 200, 300, 5, 5));
  EXPECT_EQ(S_OK, Report(IMAPI_FORMAT2_DATA_WRITE_ACTION_COMPLETED, 0, 0, 0));
  EXPECT_EQ((std::vector<std::string>{"2:1:8:10", "2:49:1:10", "2:100:0:10",
                                      "3:100:0:0", "3:100:0:0"}),
            Progress());
  EXPECT_EQ(100, sink_->m_lastPercent);
  EXPECT_EQ(0, format_->cancels);
}

TEST_F(SinkTest, LargeMediaDoNotOverflowThePercentage) {
  // A dual-layer BD: (LBA - start) * 100 is beyond 32 bits.
  EXPECT_EQ(S_OK, Report(kWriting, 0, 24000000, 23000000));
  // 23000000 * 100 is 2300000000, above the signed 32-bit limit of 2147483647. Divided by 24000000
  // it gives 95.8, cut to 95; a product wrapped to a negative number would not exceed the last
  // percentage.
  EXPECT_EQ((std::vector<std::string>{"2:95:0:0"}), Progress());
}

// An abort event has status 5 and repeats the last writing percentage: 30 for the validating
// report, then 40 once the second writing report has raised it. Finalization sends its own 100
// without touching that value, so the last abort still says 40. The three reports after the flag
// is set account for the three cancels.
TEST_F(SinkTest, AfterACancelEveryReportCancelsAndSendsAborted) {
  Report(kWriting, 0, 100, 30, 7, 9);
  sink_->m_bCancel = 1;
  Report(kValidating, 0, 0, 0);
  Report(kWriting, 0, 100, 40, 6, 9);  // 40 % still sent, then the abort
  Report(kFinalizing, 0, 100, 100);
  EXPECT_EQ(3, format_->cancels);
  EXPECT_EQ((std::vector<std::string>{"2:30:7:9", "5:30:0:0", "2:40:6:9",
                                      "5:40:6:9", "3:100:0:0", "5:40:0:0"}),
            Progress());
}

TEST_F(SinkTest, ReportsOfTheWrongObjectsSendNothing) {
  // The last argument makes this fake refuse its interface, and FakeFormat(false) below does the
  // same for the format. Update must return E_NOINTERFACE without sending anything, though 5 of 10
  // sectors would give 50 percent.
  FakeArgs* not_args = new FakeArgs(kWriting, 0, 10, 5, 0, 0, false);
  EXPECT_EQ(E_NOINTERFACE, sink_->Update(format_, not_args));
  FakeArgs* args = new FakeArgs(kWriting, 0, 10, 5);
  FakeFormat* not_format = new FakeFormat(false);
  sink_->m_bCancel = 1;
  EXPECT_EQ(E_NOINTERFACE, sink_->Update(not_format, args));
  EXPECT_EQ(0, not_format->cancels);
  EXPECT_EQ(1u, args->references());
  EXPECT_EQ(E_POINTER, sink_->Update(nullptr, args));
  EXPECT_TRUE(callback_.events.empty());
  not_args->Release();
  args->Release();
  not_format->Release();
}

TEST_F(SinkTest, ComFaceAnswersBothDispatchParts) {
  ComPtr<IUnknown> unknown;
  ComPtr<IQVFormatDataEvents2> own;
  ComPtr<IDispatch> dispatch;
  ComPtr<DDiscFormat2DataEvents> events;
  ASSERT_EQ(S_OK, sink_->QueryInterface(IID_IUnknown, unknown.GetVoidAddressOf()));
  ASSERT_EQ(S_OK, sink_->QueryInterface(IID_IQVFormatDataEvents2,
                                        own.GetVoidAddressOf()));
  ASSERT_EQ(S_OK, sink_->QueryInterface(IID_IDispatch, dispatch.GetVoidAddressOf()));
  ASSERT_EQ(S_OK, sink_->QueryInterface(IID_DDiscFormat2DataEvents,
                                        events.GetVoidAddressOf()));
  // The sink has two interfaces derived from IDispatch, so the choice of base pointer matters. It
  // is fixed here: IUnknown comes from the sink's own interface and IDispatch from the event
  // interface, which is the one that can dispatch Update.
  EXPECT_EQ(static_cast<IUnknown*>(own.Get()), unknown.Get());
  EXPECT_EQ(static_cast<IDispatch*>(events.Get()), dispatch.Get());

  // A dispatched Update lands in the method, the progress object last.
  LPOLESTR name = const_cast<LPOLESTR>(L"update");
  DISPID dispid = 0;
  ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &dispid));
  EXPECT_EQ(DISPID_DDISCFORMAT2DATAEVENTS_UPDATE, dispid);
  FakeArgs* args = new FakeArgs(kWriting, 0, 10, 5);
  VARIANT arguments[2];
  VariantInit(&arguments[0]);
  VariantInit(&arguments[1]);
  // DISPPARAMS holds arguments from right to left, so index 0 is Update's last parameter and index
  // 1 its first. The variants borrow both pointers and are not cleared, because VariantClear would
  // release references the test still gives back itself.
  arguments[0].vt = VT_DISPATCH;
  arguments[0].pdispVal = args;
  arguments[1].vt = VT_DISPATCH;
  arguments[1].pdispVal = format_;
  DISPPARAMS params = {arguments, nullptr, 2, 0};
  EXPECT_EQ(S_OK, dispatch->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD,
                                   &params, nullptr, nullptr, nullptr));
  EXPECT_EQ((std::vector<std::string>{"2:50:0:0"}), Progress());
  args->Release();

  ComPtr<ITypeInfo> info, again;
  EXPECT_EQ(S_OK, own->GetTypeInfo(0, 0, info.GetAddressOf()));
  EXPECT_EQ(S_OK, own->GetTypeInfo(0, 0, again.GetAddressOf()));
  EXPECT_EQ(info.Get(), again.Get());
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
  EXPECT_TRUE(IsEqualIID(IID_IQVFormatDataEvents2, attributes->guid));
  EXPECT_EQ(0, attributes->cFuncs);
  info->ReleaseTypeAttr(attributes);
  // The type information of this interface lists no functions, so the same id and arguments that
  // worked through the event interface find no member here.
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND,
            own->Invoke(DISPID_DDISCFORMAT2DATAEVENTS_UPDATE, IID_NULL, 0,
                        DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
}

class SinkConnectionTest : public WriterTest {};

TEST_F(SinkConnectionTest, AdviseConnectsAndFreeObjectReleasesTheFormat) {
  Detect({});
  IDiscFormat2Data* format = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr,
                                   CLSCTX_ALL, IID_IDiscFormat2Data,
                                   reinterpret_cast<void**>(&format)));
  const LONG locks = atl::ModuleLock::GetLockCount();
  DWORD cookie = 0;
  CQVFormatDataEvents2* sink = nullptr;
  ASSERT_EQ(S_OK, qvlib::AdviseProgressSink(format, &cookie, &sink));
  ASSERT_NE(nullptr, sink);
  EXPECT_NE(0u, cookie);
  EXPECT_EQ(locks + 1, atl::ModuleLock::GetLockCount());
  EXPECT_EQ(0, sink->m_bCancel.load());
  EXPECT_EQ(0, sink->m_lastPercent);
  EXPECT_EQ(nullptr, sink->m_pWriterCallBack);

  format->AddRef();  // FreeObject takes one
  EXPECT_EQ(S_OK, qvlib::FreeObject(format, cookie));
  // A second disconnection fails, is logged, and still releases.
  format->AddRef();
  // The cookie was used up by the first call. The format's count goes from 1 to 2 with AddRef and
  // back to 1, since FreeObject releases on failure too; that is why the final Release returns 0.
  EXPECT_EQ(CONNECT_E_NOCONNECTION, qvlib::FreeObject(format, cookie));
  EXPECT_EQ(1, log_.CountContaining(
                   L"Warning: Unable to Initialize AtlUnadvise - Error:0x80040200"));
  EXPECT_EQ(0u, format->Release());
  // The connection's reference is gone: the caller's is the last.
  EXPECT_EQ(0u, sink->GetUnknown()->Release());
  EXPECT_EQ(locks, atl::ModuleLock::GetLockCount());
}

TEST_F(SinkConnectionTest, SinkThatCannotConnectIsDiscarded) {
  const LONG locks = atl::ModuleLock::GetLockCount();
  FakeFormat* no_points = new FakeFormat;
  // Both outputs start with values that a failure must overwrite, so a call that returned early
  // without touching them would show up as 5 or the bogus pointer.
  DWORD cookie = 5;
  CQVFormatDataEvents2* sink = reinterpret_cast<CQVFormatDataEvents2*>(1);
  EXPECT_EQ(E_NOINTERFACE, qvlib::AdviseProgressSink(no_points, &cookie, &sink));
  EXPECT_EQ(nullptr, sink);
  EXPECT_EQ(0u, cookie);
  EXPECT_EQ(locks, atl::ModuleLock::GetLockCount());
  EXPECT_EQ(1, log_.Count(L"Warning: Unable to Initialize AtlAdvise - "
                          L"Error:0x80004002 -\"Unknown error\""));
  no_points->Release();
}

}  // namespace
}  // namespace zzwriter
