// libburn's remarks (notes, hints, warnings) on their way to the process's
// log, and libburn's failures kept for the failure line beside them. The
// messages are put into libburn's own queue (burn_msgs_submit), which the
// backend drains as it does what libburn itself queues: in the backend's
// paths for a pseudo-drive libburn queues nothing below a failure.
#if ZZ_REAL_DRIVES

#include <imapi2.h>
#include <imapi2drivemessages.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <libburn/libburn.h>
#include <winapi/memory_stream.h>
#include <winapi/optical/drive_messages.h>

#include "burn_library.h"
#include "imapi/qvdrivemessagelog.h"
#include "imapi2_fixture.h"
#include "process_log.h"

namespace zzimapi2 {
namespace {

using optical::BurnRemark;

// libburn's C signature takes plain char pointers, hence the casts. The ASSERT returns only from
// this helper, so a message the queue refuses marks the test failed but lets its body run on.
void Submit(const char* severity, const char* text) {
  ASSERT_EQ(1, burn::burn_msgs_submit(0, const_cast<char*>(text), 0,
                                      const_cast<char*>(severity), nullptr));
}

TEST(BurnRemarkTest, RemarksBelowAFailureAreTheSinksAndEverythingElseAFailure) {
  // UPDATE and DEBUG fold into kNote, so three remark kinds cover five severities. SORRY is the
  // lowest severity that counts as a failure. The empty and the unknown string are failures too: a
  // severity the mapping does not know must not pass as a mere remark.
  const struct {
    const char* severity;
    BurnRemark remark;
  } cases[] = {
      {"WARNING", BurnRemark::kWarning}, {"HINT", BurnRemark::kHint},
      {"NOTE", BurnRemark::kNote},       {"UPDATE", BurnRemark::kNote},
      {"DEBUG", BurnRemark::kNote},      {"SORRY", BurnRemark::kFailure},
      {"MISHAP", BurnRemark::kFailure},  {"FAILURE", BurnRemark::kFailure},
      {"FATAL", BurnRemark::kFailure},   {"ABORT", BurnRemark::kFailure},
      {"", BurnRemark::kFailure},        {"SOMETHING NEW", BurnRemark::kFailure},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(each.remark, optical::BurnRemarkOf(each.severity)) << each.severity;
  }
}

// Copies each message it is given, for the tests to compare afterwards. It is a plain member of
// the fixture, so its reference count is only a number to check: Release reaching zero deletes
// nothing.
class RecordingSink final : public IDriveMessageSink {
 public:
  struct Remark {
    DRIVE_MESSAGE_SEVERITY severity;
    std::wstring origin, drive, text;
  };
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDriveMessageSink)) {
      *ppv = static_cast<IDriveMessageSink*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override { return --references; }
  STDMETHODIMP OnDriveMessage(DRIVE_MESSAGE_SEVERITY severity, LPCWSTR origin,
                              LPCWSTR drive, LPCWSTR text) override {
    // The three strings are copied into std::wstring, so a record outlasts the pointers passed in.
    // None of them may be null, since a wstring cannot be built from a null pointer.
    remarks.push_back({severity, origin, drive, text});
    return S_OK;
  }
  // The initial 1 stands for the fixture's own hold, and TearDown expects to find exactly that
  // again.
  ULONG references = 1;
  std::vector<Remark> remarks;
};

class BurnMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(optical::StartBurnLibrary());
    // Drained before the sink is set, so leftovers in the queue cannot land among the remarks a
    // test counts.
    optical::DrainBurnMessages(L"");  // whatever earlier tests left
    optical::SetDriveMessageSink(&sink_);
  }
  void TearDown() override {
    // Unset first, because sink_ is destroyed with the fixture and must not stay registered beyond
    // it. The count is checked after that: a reference taken for the registration has to be given
    // back by then.
    optical::SetDriveMessageSink(nullptr);
    EXPECT_EQ(1u, sink_.references);
  }
  RecordingSink sink_;
};

TEST_F(BurnMessagesTest, RemarksReachTheSinkOnceInOrderAndFailuresStayNamed) {
  // Remarks and failures alternate here, so that one drain has to sort them into two places while
  // keeping the order within each.
  Submit("NOTE", "a note");
  Submit("SORRY", "cannot do it");
  Submit("WARNING", "a warning\n");
  Submit("SORRY", "cannot do it");
  Submit("HINT", "a hint");
  Submit("FAILURE", "it broke");
  optical::BurnFailure failures;
  optical::DrainBurnMessages(L"G:", &failures);
  // Three failures went in but two texts come out: the second "cannot do it" is already kept and
  // is not added again. The rest are joined by "; " in the order they were queued.
  EXPECT_EQ("cannot do it; it broke", failures.text);
  // Fatal on a mismatch, because the lines below index into the vector.
  ASSERT_EQ(3u, sink_.remarks.size());
  EXPECT_EQ(DRIVE_MESSAGE_NOTE, sink_.remarks[0].severity);
  EXPECT_EQ(L"a note", sink_.remarks[0].text);
  EXPECT_EQ(DRIVE_MESSAGE_WARNING, sink_.remarks[1].severity);
  EXPECT_EQ(L"a warning", sink_.remarks[1].text);  // libburn's line break gone
  EXPECT_EQ(DRIVE_MESSAGE_HINT, sink_.remarks[2].severity);
  for (const auto& remark : sink_.remarks) {
    EXPECT_EQ(L"libburn", remark.origin);
    EXPECT_EQ(L"G:", remark.drive);
  }

  // A later drain repeats nothing, and adds its failures to those kept.
  Submit("SORRY", "again");
  optical::DrainBurnMessages(L"G:", &failures);
  EXPECT_EQ(3u, sink_.remarks.size());
  EXPECT_EQ("cannot do it; it broke; again", failures.text);
}

TEST_F(BurnMessagesTest, WithoutASinkRemarksAreDroppedAndFailuresKept) {
  // With no sink the drain still empties the queue: the warning goes nowhere and the failure comes
  // back in the returned value, here used in place of the out parameter.
  optical::SetDriveMessageSink(nullptr);
  Submit("WARNING", "unheard");
  Submit("SORRY", "heard");
  EXPECT_EQ("heard", optical::DrainBurnMessages(L"G:").text);
  optical::SetDriveMessageSink(&sink_);
  // The sink is back, yet this second drain yields nothing. The warning was consumed by the first
  // one and is not held for a later sink.
  EXPECT_TRUE(optical::DrainBurnMessages(L"G:").text.empty());
  EXPECT_TRUE(sink_.remarks.empty());
}

// The whole way: the library's log takes the disc master's remarks, and a
// write to a pseudo-drive drains them into it at their levels, with the
// drive's letter.
class PseudoDriveLogTest : public Imapi2Test {
 protected:
  void SetUp() override {
    Imapi2Test::SetUp();
    ASSERT_TRUE(optical::StartBurnLibrary());
    optical::DrainBurnMessages(L"");
    optical::DriveDescription bound = optical::DescribeDrive(L'G', dir_.path());
    // The "stdio:" prefix is libburn's address form for a pseudo-drive, which writes to the named
    // file instead of to a device.
    bound.device = "stdio:" + dir_.File("g.iso");
    // The bound drive is installed second, which is why the test below asks for Recorder(1).
    Install({Dvd(L'E'), bound});
    master_ = Master();
    ASSERT_TRUE(master_);
    // S_OK means the log was really attached. A master without remarks answers S_FALSE, which
    // would leave the test with nothing to count.
    ASSERT_EQ(S_OK, qvlib::LogDriveMessagesOf(master_.Get()));
  }
  void TearDown() override {
    optical::SetDriveMessageSink(nullptr);
    master_ = nullptr;
    Imapi2Test::TearDown();
  }
  ComPtr<IDiscMaster2> master_;
  zztest::ProcessLogCapture log_;
};

TEST_F(PseudoDriveLogTest, AWriteLogsLibburnsRemarksAtTheirLevelsWithTheDrive) {
  ComPtr<IDiscRecorder2> recorder = Recorder(1);
  ASSERT_TRUE(recorder);
  ComPtr<IDiscFormat2Data> format = Format(recorder.Get());
  ASSERT_TRUE(format);
  // Queued before the write and not drained here: it is Write that has to fetch them and attach
  // the drive's letter.
  Submit("WARNING", "probe warning");
  Submit("NOTE", "probe note");
  Submit("HINT", "probe hint");
  const std::string bytes = Pattern(64 * 2048);
  ComPtr<IStream> stream;
  ASSERT_EQ(S_OK, winapi::CreateMemoryStream(bytes.data(), bytes.size(),
                                             stream.GetAddressOf()));
  ASSERT_EQ(S_OK, format->Write(stream.Get()));
  // The log has fewer levels than libburn has severities. A hint is logged as Info just like a
  // note, and only the severity word in the text still tells them apart.
  EXPECT_EQ(1, log_.Count(L"Warning: libburn: G: WARNING: probe warning"));
  EXPECT_EQ(1, log_.Count(L"Info:    libburn: G: NOTE: probe note"));
  EXPECT_EQ(1, log_.Count(L"Info:    libburn: G: HINT: probe hint"));
  // The write itself must not have drawn a failure of this severity out of libburn.
  EXPECT_EQ(0, log_.CountContaining(L"SORRY"));
}

TEST(DriveMessageLogTest, AMasterWithoutRemarksIsLeftAlone) {
  // Windows' own disc master has no drive message source.
  class PlainMaster : public winapi::ComObject<IUnknown, IID_IUnknown> {};
  winapi::ComPtr<IUnknown> plain;
  // Attach takes over the reference the new object starts with, without adding one.
  plain.Attach(new PlainMaster());
  // The object implements IUnknown alone, so only QueryInterface, AddRef and Release may be called
  // through the cast pointer. The answer is S_FALSE, a success code: a master with no remarks to
  // give is no error, while a null one is.
  EXPECT_EQ(S_FALSE, qvlib::LogDriveMessagesOf(
                         reinterpret_cast<IDiscMaster2*>(plain.Get())));
  EXPECT_EQ(E_POINTER, qvlib::LogDriveMessagesOf(nullptr));
}

}  // namespace
}  // namespace zzimapi2

#endif  // ZZ_REAL_DRIVES
