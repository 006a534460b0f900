// The verification after a burn: waiting for the drive to answer, then the
// real verifier reading the emulated disc back by drive letter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job_fixture.h"

namespace zztest {
namespace {

using Traces = std::vector<std::string>;

class VerifyJobTest : public BurnJobTest {
 protected:
  void SetUp() override {
    BurnJobTest::SetUp();
    ASSERT_EQ(S_OK, writer_.Burn(Sources(), BurnDestinations(), L"", L"V"));
    events_.Clear();
  }
  uint64_t Elapsed() const { return winapi::clock::MonotonicMilliseconds() - start_; }
  void StartClock() { start_ = winapi::clock::MonotonicMilliseconds(); }

  uint64_t start_ = 0;
};

TEST_F(VerifyJobTest, GoodDiscPassesAfterOneLookAtTheDrive) {
  StartClock();
  ASSERT_EQ(S_OK, writer_.Verify(Sources(), VerifyDestinations()));
  EXPECT_EQ(1000u, Elapsed());  // one readiness check, one second
  EXPECT_EQ(0, OperationState());  // OperationIdleState
  // Each checked file is named (45) just before it is counted.
  EXPECT_EQ((Traces{"18/0@14", "27/1@14", "45/2@14", "27/2@14", "45/2@14", "27/2@14", "45/2@14",
                    "27/2@14", "27/4@14"}),
            events_.Folded());
  EXPECT_EQ(2, events_.Count("18/0"));
  EXPECT_EQ(3, events_.Count("27/2"));  // a.jpg, b.jpg, note.txt
  EXPECT_EQ(3, events_.records.back().nCurrent);
  EXPECT_EQ(3, events_.records.back().nTotal);
}

TEST_F(VerifyJobTest, DriveThatComesBackLateIsWaitedFor) {
  ASSERT_EQ(winapi::optical::DriveResult::kOk, Drive()->Eject());
  int looks = 0;
  events_.hook = [&](int code, const qvlib::WriterEventInfo&) {
    if (code == qvlib::WRITER_EVENT_VERIFY_WAIT_DRIVE && ++looks == 3) Drive()->CloseTray();
  };
  StartClock();
  ASSERT_EQ(S_OK, writer_.Verify(Sources(), VerifyDestinations()));
  EXPECT_EQ(3000u, Elapsed());
  EXPECT_EQ(4, events_.Count("18/0"));  // three looks, then the verification
  EXPECT_EQ(0, OperationState());
}

TEST_F(VerifyJobTest, DriveNeverReadyFailsWithoutVerifying) {
  ASSERT_EQ(winapi::optical::DriveResult::kOk, Drive()->Eject());
  StartClock();
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_READY),
            writer_.Verify(Sources(), VerifyDestinations()));
  EXPECT_EQ(20000u, Elapsed());
  EXPECT_EQ(20, events_.Count("18/0"));
  EXPECT_EQ(20u, events_.codes.size());  // nothing from the verifier
  EXPECT_EQ(15, OperationState());  // OperationVerifyingFailedState
  EXPECT_EQ(1, log_.CountContaining(L"drive E: not ready after 20 attempts"));
}

TEST_F(VerifyJobTest, ChangedSourceFailsTheVerification) {
  WriteFileBytes(dir_.File("src/Photos/Sub/b.jpg"), std::string(5000, 'c'));
  EXPECT_EQ(E_FAIL, writer_.Verify(Sources(), VerifyDestinations()));
  EXPECT_EQ(1, events_.Count("27/6"));
  EXPECT_EQ(15, OperationState());
}

// The verifier looks for a folder under its own name below the given
// destination: handing it the burn's destination misses the files.
TEST_F(VerifyJobTest, FolderDestinationOfTheBurnIsNotTheVerifiersOne) {
  EXPECT_EQ(E_FAIL, writer_.Verify(Sources(), BurnDestinations()));
  EXPECT_EQ(15, OperationState());
}

TEST_F(VerifyJobTest, AbortStopsTheVerification) {
  events_.hook = [this](int code, const qvlib::WriterEventInfo& info) {
    if (code == qvlib::WRITER_EVENT_VERIFY && info.nStatus == qvlib::WRITER_PHASE_BEGIN) {
      writer_.m_bAbort = 1;
    }
  };
  EXPECT_EQ(E_ABORT, writer_.Verify(Sources(), VerifyDestinations()));
  EXPECT_EQ(0, events_.Count("27/2"));
  EXPECT_EQ(15, OperationState());
}

}  // namespace
}  // namespace zztest
