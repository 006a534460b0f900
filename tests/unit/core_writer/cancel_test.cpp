// A host cancels from another thread while a long back-end call blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/qvwriter_relays.h"
#include "scripted_writer.h"

namespace zztest {
namespace {

// The back-end call signals that it runs, then blocks until the host thread
// has sent its cancellation; the order of the two threads is fixed by the
// promises, not by timing.
class CancelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_.File("image.iso"), "iso");
    image_ = dir_.WinPath("image.iso");
    writer_.m_pCallBack = &callback_;
  }

  // Runs in the host's second thread once the back end blocks.
  void CancelFromHost(bool user_cancel, bool abort) {
    running_.get_future().wait();
    seen_state_ = writer_.m_pOperationState->m_nId;
    if (user_cancel) cancel_result_ = writer_.UserCancel();
    if (abort) writer_.m_bAbort = 1;
    cancelled_.set_value();
  }

  // The blocking part of a back-end call.
  void BlockUntilCancelled() {
    blocked_ = true;
    running_.set_value();
    cancelled_.get_future().wait();
  }

  // After the operation: a back end that was never reached must fail the
  // test, not leave the host thread waiting for ever.
  void JoinHost(std::thread& host) {
    if (!blocked_) running_.set_value();
    host.join();
    EXPECT_TRUE(blocked_);
  }

  TempDir dir_;
  std::wstring image_;
  ScriptedWriter writer_;
  RecordingCallBack callback_;
  std::promise<void> running_;
  std::promise<void> cancelled_;
  bool blocked_ = false;
  LONG seen_state_ = -1;
  HRESULT cancel_result_ = E_UNEXPECTED;
};

TEST_F(CancelTest, UserCancelDuringAWriteReachesTheBackEnd) {
  std::atomic<bool> cancel_marked{false};
  std::thread::id burning_thread;
  std::thread::id cancelling_thread;
  writer_.Hook("DoUserCancel", [&] {
    cancelling_thread = std::this_thread::get_id();
    cancel_marked = true;
    return S_OK;
  });
  writer_.Hook("DoBurnISOImage", [&] {
    burning_thread = std::this_thread::get_id();
    BlockUntilCancelled();
    return cancel_marked ? E_ABORT : S_OK;
  });

  std::thread host([this] { CancelFromHost(true, false); });
  HRESULT hr = writer_.BurnISOImage(image_.c_str(), true);
  JoinHost(host);

  EXPECT_EQ(seen_state_, 10);  // the write's working state
  EXPECT_EQ(cancel_result_, S_OK);
  EXPECT_NE(cancelling_thread, burning_thread);
  EXPECT_EQ(hr, E_ABORT);
  EXPECT_EQ(writer_.m_pOperationState->m_nId, 7);
  EXPECT_EQ(callback_.Codes(),
            (std::vector<std::string>{"24/1", "24/6", "24/4"}));
}

TEST_F(CancelTest, AnAbortDuringAnImageBuildStopsTheBuilderAndIsCleared) {
  std::vector<int> answers;
  writer_.Hook("DoBurn", [&] {
    return writer_.BuildISOImage({}, {}, L"", L"V", image_.c_str());
  });
  writer_.Hook("DoBuildISOImage", [&] {
    // The builder reports progress, blocks in its work, and asks again.
    answers.push_back(qvlib::WriterIsoBuilderRelay(0, 10, 100, &writer_));
    BlockUntilCancelled();
    answers.push_back(qvlib::WriterIsoBuilderRelay(0, 20, 100, &writer_));
    return answers.back() == 0 ? E_ABORT : S_OK;
  });

  std::thread host([this] { CancelFromHost(false, true); });
  HRESULT hr = writer_.Burn({}, {}, L"", L"V");
  JoinHost(host);

  EXPECT_EQ(seen_state_, 2);  // building, inside the burn
  EXPECT_EQ(answers, (std::vector<int>{1, 0}));
  EXPECT_EQ(hr, E_ABORT);
  EXPECT_EQ(writer_.m_pOperationState->m_nId, 7);
  // The build ended the abort request; the next operation starts afresh.
  EXPECT_EQ(writer_.m_bAbort, 0);
  EXPECT_EQ(callback_.Codes(),
            (std::vector<std::string>{"21/1", "21/2", "21/2", "21/4"}));
}

}  // namespace
}  // namespace zztest
