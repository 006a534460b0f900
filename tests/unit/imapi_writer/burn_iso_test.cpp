// Writing an existing image file: progress, retries, failures and cancels.
#include <winapi/optical/real_drives.h>

#include "writer_fixture.h"

namespace zzwriter {
namespace {

using qvlib::CQVIMAPIWriter;
using Ticks = winapi::clock::Ticks;
constexpr Ticks kSecond = winapi::clock::kTicksPerSecond;

std::string ImageBytes(size_t sectors) {
  std::string bytes(sectors * 2048, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The sector number is mixed into the value, and 253 does not divide 2048, so a sector written
    // to the wrong place or written twice is noticed. Byte 0 is 0, while byte 2048, the first of
    // sector 1, is 1 * 7 + 2048 % 253 = 7 + 24 = 31.
    bytes[i] = static_cast<char>((i / 2048) * 7 + i % 253);
  }
  return bytes;
}

// Keeps the bytes of the image made last, so that a test can compare the medium with what it asked
// to have written. A second call of Image replaces both the file and these bytes.
class BurnTest : public WriterTest {
 protected:
  // An image file of `sectors` sectors in dir_; its Windows path.
  std::wstring Image(size_t sectors) {
    image_bytes_ = ImageBytes(sectors);
    zztest::WriteFileBytes(dir_.File("image.iso"), image_bytes_);
    return dir_.WinPath("image.iso");
  }
  std::string Medium(const optical::DriveDescription& drive, size_t size) {
    // The drive's backing file is cut to `size`, which keeps anything behind the image out of the
    // comparison. A shorter file gives a shorter string and so a mismatch.
    std::string bytes = zztest::ReadFileBytes(drive.image);
    return bytes.substr(0, size);
  }
  std::string image_bytes_;
};

TEST_F(BurnTest, ImageFileIsWrittenWithRisingProgressAndTheDiscClosed) {
  optical::DriveDescription drive = Drive();
  drive.speed = 100;  // sectors per second: a ten-second write
  Detect({drive});
  CQVIMAPIWriter* writer = Writer();
  ASSERT_NE(nullptr, writer);
  const std::wstring image = Image(1000);

  EXPECT_EQ(S_OK, writer->BurnISOImage(image.c_str(), true));
  EXPECT_EQ(6, writer->m_pOperationState->m_nId);  // burnt
  EXPECT_EQ(image_bytes_, Medium(drive, image_bytes_.size()));
  EXPECT_EQ(optical::MediumState::kClosed, DriveAt(L'E')->Medium().state);
  // 1000 sectors at 100 per second take ten seconds of the virtual clock. This is a lower bound,
  // because other steps may add time.
  EXPECT_GE(Elapsed(), 10 * kSecond);

  // Only these three codes are kept, so that other events cannot shift the positions checked
  // below.
  std::vector<std::string> codes = callback_.Codes({23, 24, 35});
  ASSERT_GE(codes.size(), 6u);
  EXPECT_EQ("24/1", codes.front());
  EXPECT_EQ("35/0", codes[1]);
  // The last three events in order: the write's own completion, the callback being asked for once
  // more, then the end of the whole operation.
  EXPECT_EQ((std::vector<std::string>{"23/3", "35/0", "24/4"}),
            std::vector<std::string>(codes.end() - 3, codes.end()));
  LONG last_percent = 0;
  LONG first_remaining = -1, last_remaining = -1;
  int writing = 0;
  for (const auto& event : callback_.events) {
    if (event.code != qvlib::WRITER_EVENT_WRITE_PROGRESS ||
        event.info.nStatus != qvlib::WRITER_PHASE_RUNNING) {
      continue;
    }
    ++writing;
    // Strictly greater, starting from 0: a running report is never 0 percent, and no percentage is
    // reported twice.
    EXPECT_GT(event.info.nCurrent, last_percent);
    last_percent = static_cast<LONG>(event.info.nCurrent);
    if (first_remaining < 0) first_remaining = event.info.nRemainingTime;
    last_remaining = event.info.nRemainingTime;
    EXPECT_GE(event.info.nTotalTime, event.info.nRemainingTime);
  }
  EXPECT_GE(writing, 10);
  EXPECT_EQ(100, last_percent);
  EXPECT_GT(first_remaining, last_remaining);
  EXPECT_EQ(1, log_.CountContaining(L"Burn End With success : "));
  EXPECT_EQ(0, log_.CountContaining(L"Drive busy"));
  EXPECT_FALSE(DriveAt(L'E')->mcn_enabled());  // left as the write set it
}

TEST_F(BurnTest, CloseDiscChangesOnlyTheFirstAndLastLines) {
  Detect({Drive(L'E'), Drive(L'F')});
  const std::wstring image = Image(50);
  std::vector<std::wstring> runs[2];
  for (int close = 0; close < 2; ++close) {
    // Drops the lines logged so far, detection included, so that each run holds the lines of one
    // burn only.
    log_.TakeNew();
    // The pass number picks both the drive and the flag: E is written with closing off, F with
    // closing on. Each pass therefore meets its own blank disc.
    EXPECT_EQ(S_OK, Writer(close)->DoBurnISOImage(image.c_str(), close == 1));
    runs[close] = log_.TakeNew();
    // The disc ends up closed in both passes, so the flag has no effect on the medium.
    EXPECT_EQ(optical::MediumState::kClosed,
              DriveAt(close == 0 ? L'E' : L'F')->Medium().state);
  }
  // The runs are compared line by line with one index, so the loop may only start when both have
  // the same length.
  ASSERT_EQ(runs[0].size(), runs[1].size());
  int differing = 0;
  for (size_t i = 0; i < runs[0].size(); ++i) {
    if (runs[0][i] != runs[1][i]) {
      ++differing;
      EXPECT_TRUE(runs[0][i].find(L"CloseDisc:0") != std::wstring::npos ||
                  runs[0][i].find(L"Burn End With success") != std::wstring::npos)
          << zztest::Utf8(runs[0][i]);
    }
  }
  EXPECT_EQ(2, differing);
}

TEST_F(BurnTest, BusyDriveIsRetriedEverySecond) {
  optical::DriveDescription drive = Drive();
  // The first three attempts are turned away and the fourth succeeds, which gives three warnings
  // and three one-second waits.
  drive.busy = 3;
  Detect({drive});
  CQVIMAPIWriter* writer = Writer();
  ASSERT_NE(nullptr, writer);
  const std::wstring image = Image(20);
  EXPECT_EQ(S_OK, writer->DoBurnISOImage(image.c_str(), true));
  EXPECT_EQ(3, log_.Count(L"Warning: Drive busy - re-start Burning"));
  // An exact match, so the write itself adds no time to the clock on this drive; only the waits
  // count.
  EXPECT_EQ(3 * kSecond, Elapsed());
  EXPECT_EQ(image_bytes_, Medium(drive, image_bytes_.size()));
}

TEST_F(BurnTest, BusyRetriesAreBoundedAndEndedByAnAbort) {
  optical::DriveDescription stuck = Drive(L'E');
  // Far more than the retry limit, so that the limit ends the loop and not the drive.
  stuck.busy = 1000;
  optical::DriveDescription aborted = Drive(L'F');
  aborted.busy = 1000;
  Detect({stuck, aborted});
  const std::wstring image = Image(20);

  EXPECT_EQ(E_IMAPI_RECORDER_MEDIA_BECOMING_READY,
            Writer(0)->DoBurnISOImage(image.c_str(), true));
  // Sixty retries, one second apart, and then the drive's own busy error is handed to the caller.
  EXPECT_EQ(60, log_.Count(L"Warning: Drive busy - re-start Burning"));
  EXPECT_EQ(60 * kSecond, Elapsed());
  EXPECT_EQ((std::vector<std::string>{"35/0", "24/6"}), callback_.Codes());

  callback_.events.clear();
  CQVIMAPIWriter* writer = Writer(1);
  // The abort flag is set from inside the callback event, which comes before the first attempt.
  // The loop thus finds it at once, and neither a wait nor a busy warning is added.
  callback_.hook = [writer](const RecordingCallBack::Event& event) {
    // The host gives up while the write is being handed its callback.
    if (event.code == qvlib::WRITER_EVENT_GET_CALLBACK) writer->m_bAbort = 1;
  };
  // Measured from here to leave out the sixty seconds spent on the first drive.
  const Ticks before = winapi::clock::Now();
  EXPECT_EQ(E_ABORT, writer->DoBurnISOImage(image.c_str(), true));
  EXPECT_EQ(0, winapi::clock::Now() - before);
  // An abort ends with status 5, where the exhausted retries above ended with status 6.
  EXPECT_EQ((std::vector<std::string>{"35/0", "24/5"}), callback_.Codes());
  EXPECT_EQ(1, log_.Count(L"Warning: User Abort"));
}

TEST_F(BurnTest, MissingImageFileFailsBeforeWriting) {
  Detect({Drive()});
  CQVIMAPIWriter* writer = Writer();
  ASSERT_NE(nullptr, writer);
  const std::wstring missing = dir_.WinPath("missing.iso");
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
            writer->DoBurnISOImage(missing.c_str(), true));
  // The callback is fetched (35/0) before the image is opened, so a missing file is reported to
  // the host as a failure and not only returned.
  EXPECT_EQ((std::vector<std::string>{"35/0", "24/6"}), callback_.Codes());
  EXPECT_EQ(optical::MediumState::kBlank, DriveAt(L'E')->Medium().state);
  EXPECT_EQ(1, log_.CountContaining(L"Warning: SHCreateStreamOnFileEx Failed- "
                                    L"Error:0x80070002"));
  // The public operation refuses it before the back end is asked.
  callback_.events.clear();
  // The missing 35/0 in the events below shows that the back end was never entered. The
  // operation's start and end still frame the failure.
  EXPECT_EQ(E_INVALIDARG, writer->BurnISOImage(missing.c_str(), true));
  EXPECT_EQ((std::vector<std::string>{"24/1", "24/6", "24/4"}),
            callback_.Codes());
  EXPECT_EQ(0, writer->m_pOperationState->m_nId);
}

TEST_F(BurnTest, MediumTooSmallFailsTheWrite) {
  optical::DriveDescription small = Drive();
  // An image of 300 sectors cannot fit, so Write itself refuses it; opening the file and fetching
  // the callback have already succeeded by then.
  small.capacity = 100;
  Detect({small});
  CQVIMAPIWriter* writer = Writer();
  ASSERT_NE(nullptr, writer);
  const std::wstring image = Image(300);
  EXPECT_EQ(E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA,
            writer->DoBurnISOImage(image.c_str(), true));
  EXPECT_EQ((std::vector<std::string>{"35/0", "24/6"}), callback_.Codes());
  // An emulated drive has no words of its own: the line keeps its form.
  EXPECT_EQ(1, log_.Count(L"Warning: IDiscFormat2Data->Write Failed- Error:0xc0aa0404 -"
                          L"\"E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA\""));
}

TEST_F(BurnTest, ADriveThatFillsUpGivesItsOwnWordsToTheFailureLine) {
  if (!optical::RealDrivesAvailable()) GTEST_SKIP() << "built without the real-drive backend";
  optical::DriveDescription full = optical::DescribeDrive(L'F', dir_.path());
  // On Linux, /dev/full answers each write with "no space left", so the real backend meets a full
  // disc without any hardware.
  full.device = "stdio:/dev/full";
  zztest::SharedDeviceTurn turn("/dev/full");
  Detect({full});
  CQVIMAPIWriter* writer = Writer();
  ASSERT_NE(nullptr, writer);
  const std::wstring image = Image(600);
  // Capturing has to start before the write: the library's messages belong in the process log and
  // must not reach stderr.
  testing::internal::CaptureStderr();
  // ERROR_DISK_FULL is 112, or 0x70, which gives the 0x80070070 looked for in the log below.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), writer->DoBurnISOImage(image.c_str(), true));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  const std::vector<std::wstring> failures =
      log_.LinesContaining(L"IDiscFormat2Data->Write Failed- Error:0x80070070");
  ASSERT_EQ(1u, failures.size());
  // libburn's text, and the system's error it names.
  for (const wchar_t* words : {L"write(2)", L"No space left on device"}) {
    EXPECT_NE(std::wstring::npos, failures[0].find(words)) << zztest::Utf8(failures[0]);
  }
}

TEST_F(BurnTest, CancelStopsTheWriteAtTheNextReport) {
  optical::DriveDescription with_abort = Drive(L'E');
  with_abort.speed = 100;
  optical::DriveDescription without_abort = Drive(L'F');
  without_abort.speed = 100;
  Detect({with_abort, without_abort});
  const std::wstring image = Image(1000);
  // The first pass sets the abort flag and then cancels on drive E; the second only cancels on
  // drive F. Both return the same error, but the final event tells them apart: status 5 with the
  // flag, status 6 without it.
  for (int set_abort = 1; set_abort >= 0; --set_abort) {
    SCOPED_TRACE(set_abort);
    CQVIMAPIWriter* writer = Writer(set_abort == 1 ? 0 : 1);
    callback_.events.clear();
    callback_.hook = [writer, set_abort](const RecordingCallBack::Event& event) {
      // Waits for a running report of at least 10 percent, so the cancel hits a write that is well
      // under way and not its preparation.
      if (event.code == qvlib::WRITER_EVENT_WRITE_PROGRESS &&
          event.info.nStatus == qvlib::WRITER_PHASE_RUNNING &&
          event.info.nCurrent >= 10) {
        // Set before UserCancel, so the flag is already there when the write comes back and its
        // ending is classified.
        if (set_abort) writer->m_bAbort = 1;
        writer->UserCancel();
      }
    };
    EXPECT_EQ(E_IMAPI_REQUEST_CANCELLED,
              writer->DoBurnISOImage(image.c_str(), true));
    // The hook holds this pass's writer and must not fire for later events.
    callback_.hook = nullptr;
    std::vector<std::string> codes = callback_.Codes({23, 24});
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{"23/2", "23/5",
                                        set_abort ? "24/5" : "24/6"}),
              std::vector<std::string>(codes.end() - 3, codes.end()));
    EXPECT_EQ(1, writer->m_pProgEvent->m_bCancel.load());
    EXPECT_NE(optical::MediumState::kClosed,
              DriveAt(set_abort ? L'E' : L'F')->Medium().state);
    writer->m_bAbort = 0;
  }
  // Counted over both passes: a cancel without the abort flag does not log a user abort.
  EXPECT_EQ(1, log_.Count(L"Warning: User Abort"));
}

TEST_F(BurnTest, EachWriteUsesAFreshSink) {
  Detect({Drive(L'E'), Drive(L'F')});
  const std::wstring image = Image(20);
  CQVIMAPIWriter* writer = Writer(0);
  ASSERT_EQ(S_OK, writer->DoBurnISOImage(image.c_str(), true));
  // The writer keeps its sink after the write has ended, so the final percentage can still be
  // read.
  qvlib::CQVFormatDataEvents2* first = writer->m_pProgEvent;
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(100, first->m_lastPercent);
  // A second write on a closed disc fails, but with a new sink.
  writer->DoBurnISOImage(image.c_str(), true);
  EXPECT_NE(nullptr, writer->m_pProgEvent);
  // 0 proves a new sink, since the old one stood at 100. Comparing addresses would prove nothing,
  // as a new object can land where an earlier one was.
  EXPECT_EQ(0, writer->m_pProgEvent->m_lastPercent);
  // Without a host callback the write does not start.
  CQVIMAPIWriter* silent = Writer(1);
  silent->m_pCallBack = nullptr;
  EXPECT_EQ(static_cast<HRESULT>(0x8007000A),
            silent->DoBurnISOImage(image.c_str(), true));
  EXPECT_EQ(1, log_.Count(L"Warning: InitializeCallBack Failed"));
  // The failure comes before anything is written, so the disc stays blank.
  EXPECT_EQ(optical::MediumState::kBlank, DriveAt(L'F')->Medium().state);
}

}  // namespace
}  // namespace zzwriter
