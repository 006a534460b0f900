// The relays that pass the image builder's and the verifier's progress on
// to the host.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "core/qvwriter_relays.h"
#include "iso/qviso.h"
#include "scripted_writer.h"

namespace zztest {
namespace {

using qvlib::WriterIsoBuilderRelay;
using qvlib::WriterVerifyRelay;

// The relays are handed to the builder and verifier as their callbacks.
static_assert(std::is_same<decltype(&WriterIsoBuilderRelay),
                           qviso::LPQVISOCALLBACK>::value,
              "the builder relay has the builder's callback shape");
static_assert(
    std::is_same<decltype(&WriterVerifyRelay), qvlib::LPQVVERIFCALLBACK>::value,
    "the verification relay has the verifier's callback shape");

// SetUp wires the three members together: a relay receives writer_ as its context and the writer
// reports to callback_, so a test calls the relay directly and reads what arrived. dir_ holds the
// log file of the tests that capture the log.
class RelaysTest : public ::testing::Test {
 protected:
  // A new writer points at its own built-in callback, so without this step nothing would reach
  // callback_ and Records would return empty lists.
  void SetUp() override { writer_.m_pCallBack = &callback_; }

  // nStatus, nCurrent, nTotal of each event of `code`, whose other fields
  // must be 0.
  std::vector<std::vector<LONG_PTR>> Records(int code) const {
    std::vector<std::vector<LONG_PTR>> out;
    for (const auto& event : callback_.events) {
      // Events with another code are skipped before the field checks, so those checks apply to the
      // requested code alone. The order between different codes is lost here; a test that needs it
      // reads callback_.events.
      if (event.code != code) continue;
      EXPECT_EQ(event.info.pWriter, nullptr);
      EXPECT_EQ(event.info.nReserved, 0);
      EXPECT_EQ(event.info.nRemainingTime, 0);
      EXPECT_EQ(event.info.nTotalTime, 0);
      out.push_back(
          {event.info.nStatus, event.info.nCurrent, event.info.nTotal});
    }
    return out;
  }

  TempDir dir_;
  ScriptedWriter writer_;
  RecordingCallBack callback_;
};

// Builder event 0 becomes status 2 with both numbers passed through, and event 1 becomes status 5.
// Event 7 yields no record, yet the answer is still 1, so the builder goes on.
TEST_F(RelaysTest, BuilderProgressAndMessagesBecomeBuildEvents) {
  LogCapture log(dir_);
  // The record carries this pointer itself, not a copy of the text, so the array must stay alive
  // until the comparison. The 9 passed along with it is the length of the text.
  const wchar_t message[] = L"disc full";
  EXPECT_EQ(WriterIsoBuilderRelay(0, 150, 300, &writer_), 1);
  EXPECT_EQ(WriterIsoBuilderRelay(1, reinterpret_cast<LONG_PTR>(message), 9,
                                  &writer_),
            1);
  EXPECT_EQ(WriterIsoBuilderRelay(1, 0, 0, &writer_), 1);
  EXPECT_EQ(WriterIsoBuilderRelay(7, 1, 2, &writer_), 1);  // dropped silently

  EXPECT_EQ(Records(qvlib::WRITER_EVENT_BUILD_ISO),
            (std::vector<std::vector<LONG_PTR>>{
                {2, 150, 300},
                {5, reinterpret_cast<LONG_PTR>(message), 9},
                {5, 0, 0}}));
  int error_lines = 0;
  for (const std::wstring& line : log.Lines()) {
    if (line.find(L"An error occurred") != std::wstring::npos) {
      ++error_lines;
      // The leading space must survive the removal of the time stamp, which takes its own trailing
      // space with it.
      EXPECT_NE(line.find(L" An error occurred: disc full"),
                std::wstring::npos);
    }
  }
  EXPECT_EQ(error_lines, 1);  // none for the message without a text
}

// Event 0 resets the count, event 1 raises it, and events 2 and 3 report it unchanged. From the
// stale 5, the records therefore show 5, 0, 0, 1, 2, 2, 2 in their middle column. Event 9 adds no
// record and is only logged.
TEST_F(RelaysTest, VerificationEventsCountCheckedFiles) {
  LogCapture log(dir_);
  writer_.m_nVerifyCount = 5;  // left over from an earlier verification
  EXPECT_EQ(WriterVerifyRelay(3, L"C:\\early.txt", 1, &writer_), 1);
  EXPECT_EQ(WriterVerifyRelay(0, nullptr, 3, &writer_), 1);
  EXPECT_EQ(WriterVerifyRelay(3, L"C:\\a.txt", 0, &writer_), 1);
  EXPECT_EQ(WriterVerifyRelay(1, nullptr, 3, &writer_), 1);
  EXPECT_EQ(WriterVerifyRelay(1, nullptr, 3, &writer_), 1);
  EXPECT_EQ(WriterVerifyRelay(3, L"C:\\b.txt", 1, &writer_), 1);
  EXPECT_EQ(WriterVerifyRelay(9, nullptr, 3, &writer_), 1);
  EXPECT_EQ(WriterVerifyRelay(2, nullptr, 3, &writer_), 1);

  EXPECT_EQ(Records(qvlib::WRITER_EVENT_VERIFY),
            (std::vector<std::vector<LONG_PTR>>{{6, 5, 1},
                                                {1, 0, 3},
                                                {6, 0, 0},
                                                {2, 1, 3},
                                                {2, 2, 3},
                                                {6, 2, 1},
                                                {4, 2, 3}}));
  EXPECT_EQ(writer_.m_nVerifyCount, 2);
  // The two numbers are the count and the third argument of the relay: 0/0 belongs to the error
  // right after the reset, 2/1 to the one after two checked files.
  EXPECT_TRUE(log.HasLineEndingWith(L"Verification error  at 0/0"));
  EXPECT_TRUE(log.HasLineEndingWith(L"Verification error  at 2/1"));
  EXPECT_TRUE(log.HasLineContaining(L"Unknown QVVerif event : 9"));
}

TEST_F(RelaysTest, EachNamedFileIsSentBeforeItsVerificationEvent) {
  const wchar_t ok[] = L"C:\\src\\a.txt";
  const wchar_t bad[] = L"E:\\b.txt";
  EXPECT_EQ(WriterVerifyRelay(0, nullptr, 2, &writer_), 1);
  EXPECT_EQ(WriterVerifyRelay(1, ok, 2, &writer_), 1);
  EXPECT_EQ(WriterVerifyRelay(1, nullptr, 2, &writer_), 1);  // no name, no file event
  EXPECT_EQ(WriterVerifyRelay(3, bad, 1, &writer_), 1);
  EXPECT_EQ(WriterVerifyRelay(2, ok, 2, &writer_), 1);  // the end names no file

  std::vector<int> codes;
  for (const auto& event : callback_.events) codes.push_back(event.code);
  const int kFile = qvlib::WRITER_EVENT_VERIFY_FILE, kVerify = qvlib::WRITER_EVENT_VERIFY;
  // By call: the start gives one verify event, the named file a pair, the unnamed file one, the
  // named error a pair, and the end one, which makes seven.
  EXPECT_EQ(codes, (std::vector<int>{kVerify, kFile, kVerify, kVerify, kFile, kVerify, kVerify}));
  // A file record repeats the status of the verify event that follows it, 2 for a checked file and
  // 6 for an error. It then carries the name's pointer and its length, 12 and 8 characters here.
  EXPECT_EQ(Records(kFile), (std::vector<std::vector<LONG_PTR>>{
                                {2, reinterpret_cast<LONG_PTR>(ok), 12},
                                {6, reinterpret_cast<LONG_PTR>(bad), 8}}));
}

TEST_F(RelaysTest, AnAbortRequestStopsTheCallerAndStaysSet) {
  writer_.m_bAbort = 1;
  const wchar_t message[] = L"m";
  EXPECT_EQ(WriterIsoBuilderRelay(0, 1, 2, &writer_), 0);
  EXPECT_EQ(WriterIsoBuilderRelay(1, reinterpret_cast<LONG_PTR>(message), 1,
                                  &writer_),
            0);
  // Even an event that the relay does not forward must answer 0, or the builder would carry on
  // after an abort.
  EXPECT_EQ(WriterIsoBuilderRelay(7, 0, 0, &writer_), 0);
  for (int event : {0, 1, 2, 3, 9}) {
    EXPECT_EQ(WriterVerifyRelay(event, nullptr, 1, &writer_), 0) << event;
  }
  // The relays read the flag without clearing it, so CheckAbort still reports the abort after they
  // return.
  EXPECT_EQ(writer_.m_bAbort, 1);
  EXPECT_EQ(writer_.CheckAbort(), E_ABORT);
  // The events still reach the host.
  EXPECT_EQ(callback_.events.size(), 6u);

  writer_.m_bAbort = 0;
  EXPECT_EQ(writer_.CheckAbort(), S_OK);
  EXPECT_EQ(WriterIsoBuilderRelay(0, 1, 2, &writer_), 1);
}

// The writer pointer is the relay's only context, so without it there is no abort flag to read and
// no host to tell; the answer is the one that means stop.
TEST_F(RelaysTest, WithoutAWriterTheCallerIsStopped) {
  EXPECT_EQ(WriterIsoBuilderRelay(0, 1, 2, nullptr), 0);
  EXPECT_EQ(WriterVerifyRelay(1, nullptr, 2, nullptr), 0);
}

TEST_F(RelaysTest, ANullCallBackHearsNothingAndTheAnswersStay) {
  writer_.m_pCallBack = nullptr;
  EXPECT_EQ(WriterIsoBuilderRelay(0, 1, 2, &writer_), 1);
  EXPECT_EQ(WriterVerifyRelay(0, nullptr, 2, &writer_), 1);
  EXPECT_EQ(WriterVerifyRelay(1, nullptr, 2, &writer_), 1);
  // The count is kept even though nobody hears the events.
  EXPECT_EQ(writer_.m_nVerifyCount, 1);
}

}  // namespace
}  // namespace zztest
