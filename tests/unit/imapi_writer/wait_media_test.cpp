// Waiting for a medium, the device's media check and the readiness check.
#include "writer_fixture.h"

namespace zzwriter {
namespace {

using qvlib::CQVIMAPIWriter;
using qvlib::QVMediaInfo;
using Ticks = winapi::clock::Ticks;
constexpr Ticks kSecond = winapi::clock::kTicksPerSecond;

// `count` media checks, each "10/1", "10/4".
std::vector<std::string> Checks(int count) {
  std::vector<std::string> codes;
  for (int i = 0; i < count; ++i) {
    codes.push_back("10/1");
    codes.push_back("10/4");
  }
  return codes;
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(WriterTest, WaitWithAMediumPresentAsksNothingAndDoesNotSleep) {
  Detect({Drive()});
  CQVIMAPIWriter* writer = Writer();
  ASSERT_NE(nullptr, writer);
  QVMediaInfo info = {};
  EXPECT_EQ(S_OK, writer->WaitForMedia(&info));
  EXPECT_EQ(0x30u, info.dwMediaType);
  EXPECT_EQ(1, info.nMediaStatus);
  EXPECT_EQ((std::vector<std::string>{"1/2", "10/1", "10/4", "1/2", "31/0",
                                      "1/4"}),
            callback_.Codes());
  EXPECT_EQ(writer, callback_.events[0].info.pWriter);
  EXPECT_EQ(0, Elapsed());
  EXPECT_EQ(0, writer->m_pOperationState->m_nId);  // idle again
  EXPECT_EQ(3, writer->m_pTrayState->m_nId);
  EXPECT_EQ(1, log_.Count(L"Info:    WaitMedia() - GetMediaInfo: status=1, type=48"));
}

TEST_F(WriterTest, WaitForADiscArrivingAfterThreeSeconds) {
  optical::DriveDescription drive = Drive();
  drive.insert_after_ms = 3000;
  Detect({drive});
  CQVIMAPIWriter* writer = Writer();
  ASSERT_NE(nullptr, writer);
  QVMediaInfo info = {};
  EXPECT_EQ(S_OK, writer->WaitForMedia(&info));
  EXPECT_EQ(0x30u, info.dwMediaType);
  // The empty drive was ejected directly (no tray event), then polled at
  // 0, 1 and 2 s in vain and at 3 s with success, then checked once more.
  EXPECT_EQ(Join({{"1/2"}, Checks(1), {"11/0", "38/2"}, Checks(4 + 1),
                  {"12/0", "1/2", "31/0", "1/4"}}),
            callback_.Codes());
  EXPECT_EQ(3 * kSecond, Elapsed());
  EXPECT_EQ(1, log_.Count(L"Info:    Physically ejecting the media"));
}

TEST_F(WriterTest, WaitWithoutADiscGoesRoundUntilAborted) {
  optical::DriveDescription loads = Drive(L'E');
  loads.medium = optical::kProfileNone;
  optical::DriveDescription by_hand = Drive(L'F');
  by_hand.medium = optical::kProfileNone;
  by_hand.can_load = false;
  Detect({loads, by_hand});
  for (size_t index : {0u, 1u}) {
    const bool can_load = index == 0;
    SCOPED_TRACE(can_load);
    CQVIMAPIWriter* writer = Writer(index);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(can_load ? 1 : 0, writer->m_bCanLoadMedia);
    callback_.events.clear();
    start_ = winapi::clock::Now();
    int inserts = 0;
    callback_.hook = [&](const RecordingCallBack::Event& event) {
      if (event.code == qvlib::WRITER_EVENT_INSERT_MEDIA && ++inserts == 3) {
        writer->m_bAbort = 1;  // during the second round
      }
    };
    QVMediaInfo info = {9, 9};
    EXPECT_EQ(E_ABORT, writer->WaitForMedia(&info));
    callback_.hook = nullptr;
    EXPECT_EQ(9u, info.dwMediaType);  // not written
    // A round: 15 polls in vain, one more check, and the tray opened again
    // only when the drive can close it by itself.
    std::vector<std::string> round =
        Join({Checks(15 + 1), {"11/0"},
              can_load ? std::vector<std::string>{"6/0"}
                       : std::vector<std::string>{},
              {"38/2"}});
    EXPECT_EQ(Join({{"1/2"}, Checks(1), {"11/0", "38/2"}, round, round,
                    {"1/5"}}),
              callback_.Codes());
    // Each round: 15 polls of a second and a pause of five.
    EXPECT_EQ(2 * 20 * kSecond, Elapsed());
    EXPECT_EQ(19, writer->m_pOperationState->m_nId);
    EXPECT_EQ(1, writer->m_bAbort);  // read, never cleared
  }
  EXPECT_EQ(2, log_.Count(L"Info:    Aborting."));
}

TEST_F(WriterTest, WaitAbortedOnEntryStopsAfterTheFirstCheck) {
  optical::DriveDescription loaded = Drive(L'E');
  optical::DriveDescription empty = Drive(L'F');
  empty.medium = optical::kProfileNone;
  Detect({loaded, empty});
  CQVIMAPIWriter* with_disc = Writer(0);
  with_disc->m_bAbort = 1;
  QVMediaInfo info = {};
  EXPECT_EQ(E_ABORT, with_disc->WaitForMedia(&info));
  EXPECT_EQ(Join({{"1/2"}, Checks(1), {"1/5"}}), callback_.Codes());

  callback_.events.clear();
  CQVIMAPIWriter* without_disc = Writer(1);
  without_disc->m_bAbort = 1;
  EXPECT_EQ(E_ABORT, without_disc->WaitForMedia(&info));
  EXPECT_EQ(Join({{"1/2"}, Checks(1), {"11/0", "38/2", "1/5"}}),
            callback_.Codes());
  EXPECT_TRUE(DriveAt(L'F')->tray_open());
  EXPECT_EQ(0, Elapsed());
}

TEST_F(WriterTest, WaitWhoseMediaQueryFailsReportsIt) {
  optical::DriveDescription reader_disc = Drive();
  reader_disc.medium = optical::kProfileDvdRom;  // present, but not writable
  Detect({reader_disc});
  CQVIMAPIWriter* writer = Writer();
  ASSERT_NE(nullptr, writer);
  QVMediaInfo info = {9, 9};
  EXPECT_EQ(E_IMAPI_RECORDER_MEDIA_NO_MEDIA, writer->WaitForMedia(&info));
  EXPECT_EQ(9u, info.dwMediaType);
  EXPECT_EQ("1/6", callback_.Codes().back());
  EXPECT_EQ(1, log_.Count(L"Info:    GetMediaInfo failed"));
  EXPECT_EQ(19, writer->m_pOperationState->m_nId);
}

// Exposes the readiness check to the test.
class ProbeWriter : public CQVIMAPIWriter {
 public:
  using CQVIMAPIWriter::CQVIMAPIWriter;
  using CQVIMAPIWriter::WaitForDriveIsAvailable;
};

TEST_F(WriterTest, DeviceChecksOnTheDrivePath) {
  optical::DriveDescription empty = Drive(L'F');
  empty.medium = optical::kProfileNone;
  Detect({Drive(L'E'), empty});
  ProbeWriter probe(nullptr, nullptr);
  struct Case {
    wchar_t letter;
    HRESULT media_in;
    LONG available;
  } cases[] = {
      {L'E', S_OK, 0},
      {L'F', E_FAIL, 12},
      // No volume known: the device cannot be opened. The media check
      // leaves the verdict to the media query; the readiness check says no.
      {0, S_OK, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.letter));
    probe.m_cDriveLetter = c.letter;
    EXPECT_EQ(c.media_in, probe.DoIsMediaIn());
    const Ticks before = winapi::clock::Now();
    EXPECT_EQ(c.available, probe.WaitForDriveIsAvailable(c.letter));
    EXPECT_EQ(kSecond, winapi::clock::Now() - before);
  }
  EXPECT_EQ(1, log_.Count(L"Info:    media is in"));
  EXPECT_EQ(1, log_.Count(L"Info:    No media in"));
  EXPECT_EQ(3, log_.Count(
                   L"Entering qvlib::CQVWriter::WaitForDriveIsAvailable"));
  EXPECT_EQ(2, log_.Count(L"Exiting  qvlib::CQVWriter::WaitForDriveIsAvailable "
                          L"return value: 12"));
}

}  // namespace
}  // namespace zzwriter
