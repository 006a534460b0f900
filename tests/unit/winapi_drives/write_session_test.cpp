// Writing to an emulated medium and reading it back: the data, the faults,
// the throttle and the medium's state however a write ends.
#include <winapi/optical/write_session.h>

#include <gtest/gtest.h>

#include <string>

#include <winapi/clock.h>
#include <winapi/optical/drive.h>

#include "test_support.h"

namespace winapi {
namespace optical {
namespace {

constexpr size_t kSector = kSectorSize;

// Sectors whose bytes tell where they belong.
std::string Pattern(uint64_t sectors, char salt = 0) {
  std::string data(sectors * kSector, '\0');
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<char>((i / kSector) * 7 + i % 251 + salt);
  }
  return data;
}

class WriteSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::UseVirtualTime(clock::FromUnixSeconds(1700000000));
    description_ = DescribeDrive(L'E', dir_.path());
  }
  void TearDown() override { clock::UseRealTime(); }

  std::shared_ptr<Drive> Make() { return Drive::Create(description_); }

  // Writes `data` in blocks of `block` bytes and finishes (closing or not).
  static DriveResult WriteAll(Drive* drive, const std::string& data,
                              size_t block, bool close,
                              const WriteOptions& options = WriteOptions()) {
    std::unique_ptr<WriteSession> session;
    uint64_t sectors = (data.size() + kSector - 1) / kSector;
    DriveResult result = drive->BeginWrite(sectors, options, &session);
    if (result != DriveResult::kOk) return result;
    for (size_t at = 0; at < data.size(); at += block) {
      result =
          session->Write(data.data() + at, std::min(block, data.size() - at));
      if (result != DriveResult::kOk) return result;
    }
    return session->Finish(close);
  }

  std::string Image() const {
    return zztest::ReadFileBytes(description_.image);
  }

  zztest::TempDir dir_;
  DriveDescription description_;
};

TEST_F(WriteSessionTest, ImageHoldsTheBytesAndTheMediumIsClosed) {
  auto drive = Make();
  std::string data = Pattern(700);
  // Blocks that do not fall on the write buffer's edges.
  ASSERT_EQ(WriteAll(drive.get(), data, 3 * kSector, true), DriveResult::kOk);
  EXPECT_EQ(Image(), data);
  MediumInfo info = drive->Medium();
  EXPECT_EQ(info.state, MediumState::kClosed);
  EXPECT_EQ(info.used, 700u);
  EXPECT_EQ(info.free_sectors(), 2298496u - 700u);
  EXPECT_FALSE(info.writing);

  std::string back(5 * kSector, '\0');
  ASSERT_EQ(drive->ReadSectors(695, 5, &back[0]), DriveResult::kOk);
  EXPECT_EQ(back, data.substr(695 * kSector));
  EXPECT_EQ(drive->ReadSectors(696, 5, &back[0]), DriveResult::kOutOfRange);

  // A closed write-once medium takes nothing more, overwrite or not.
  WriteOptions overwrite;
  overwrite.overwrite = true;
  std::unique_ptr<WriteSession> session;
  EXPECT_EQ(drive->BeginWrite(1, overwrite, &session),
            DriveResult::kMediumNotBlank);
}

TEST_F(WriteSessionTest, LargeBlocksAndAnOpenEnding) {
  auto drive = Make();
  std::string data = Pattern(5000, 3);  // about 10 MiB, past the buffer
  ASSERT_EQ(WriteAll(drive.get(), data, 2600 * kSector, false),
            DriveResult::kOk);
  EXPECT_EQ(Image(), data);
  EXPECT_EQ(drive->Medium().state, MediumState::kAppendable);
  EXPECT_EQ(drive->Medium().next_writable_address(), 5000u);
}

TEST_F(WriteSessionTest, LastBlockInsideASectorIsPadded) {
  auto drive = Make();
  std::string data = Pattern(3).substr(0, 2 * kSector + 100);
  std::unique_ptr<WriteSession> session;
  ASSERT_EQ(drive->BeginWrite(3, WriteOptions(), &session), DriveResult::kOk);
  ASSERT_EQ(session->Write(data.data(), data.size()), DriveResult::kOk);
  EXPECT_EQ(session->Write(data.data(), kSector),
            DriveResult::kInvalidArgument);
  ASSERT_EQ(session->Finish(true), DriveResult::kOk);
  EXPECT_EQ(Image(), data + std::string(kSector - 100, '\0'));
  EXPECT_EQ(session->Write(data.data(), kSector), DriveResult::kSessionEnded);
}

TEST_F(WriteSessionTest, BusyAnswersComeFirstThenTheWriteWorks) {
  description_.busy = 2;
  auto drive = Make();
  std::unique_ptr<WriteSession> session;
  EXPECT_EQ(drive->BeginWrite(1, WriteOptions(), &session),
            DriveResult::kBecomingReady);
  EXPECT_EQ(drive->BeginWrite(1, WriteOptions(), &session),
            DriveResult::kBecomingReady);
  EXPECT_FALSE(session);
  ASSERT_EQ(drive->BeginWrite(1, WriteOptions(), &session), DriveResult::kOk);
  // One session at a time.
  std::unique_ptr<WriteSession> second;
  EXPECT_EQ(drive->BeginWrite(1, WriteOptions(), &second),
            DriveResult::kSessionActive);
  EXPECT_EQ(drive->Eject(), DriveResult::kSessionActive);
  EXPECT_TRUE(drive->Medium().writing);
}

TEST_F(WriteSessionTest, FailureAtASectorKeepsWhatCameBefore) {
  description_.fail_at = 10;
  auto drive = Make();
  std::string data = Pattern(20);
  std::unique_ptr<WriteSession> session;
  ASSERT_EQ(drive->BeginWrite(20, WriteOptions(), &session), DriveResult::kOk);
  ASSERT_EQ(session->Write(data.data(), 8 * kSector), DriveResult::kOk);
  EXPECT_EQ(session->Write(data.data() + 8 * kSector, 4 * kSector),
            DriveResult::kWriteFailed);
  EXPECT_EQ(session->sectors_written(), 10u);
  EXPECT_TRUE(session->ended());
  EXPECT_EQ(session->Write(data.data(), kSector), DriveResult::kSessionEnded);
  EXPECT_EQ(Image(), data.substr(0, 10 * kSector));
  MediumInfo info = drive->Medium();
  EXPECT_EQ(info.state, MediumState::kAppendable);
  EXPECT_EQ(info.used, 10u);
  // No longer blank, and write-once: no second try on this disc.
  EXPECT_EQ(WriteAll(drive.get(), data, kSector, true),
            DriveResult::kMediumNotBlank);
}

TEST_F(WriteSessionTest, FailureAtTheFirstSectorLeavesTheMediumBlank) {
  description_.fail_at = 0;
  auto drive = Make();
  EXPECT_EQ(WriteAll(drive.get(), Pattern(4), kSector, true),
            DriveResult::kWriteFailed);
  EXPECT_EQ(drive->Medium().state, MediumState::kBlank);
  EXPECT_FALSE(zztest::FileExists(description_.image));
}

TEST_F(WriteSessionTest, TooLargeForTheMedium) {
  description_.capacity = 10;
  auto drive = Make();
  std::unique_ptr<WriteSession> session;
  EXPECT_EQ(drive->BeginWrite(11, WriteOptions(), &session),
            DriveResult::kTooLarge);
  ASSERT_EQ(drive->BeginWrite(10, WriteOptions(), &session), DriveResult::kOk);
  std::string data = Pattern(11);
  // More than announced is refused without writing.
  EXPECT_EQ(session->Write(data.data(), data.size()), DriveResult::kTooLarge);
  EXPECT_EQ(session->sectors_written(), 0u);
  EXPECT_EQ(session->Write(data.data(), 10 * kSector), DriveResult::kOk);
  EXPECT_EQ(session->Finish(true), DriveResult::kOk);
}

TEST_F(WriteSessionTest, AbortKeepsWhatWasWrittenAndSaysSo) {
  auto drive = Make();
  std::string data = Pattern(6);
  {
    std::unique_ptr<WriteSession> session;
    ASSERT_EQ(drive->BeginWrite(6, WriteOptions(), &session), DriveResult::kOk);
    ASSERT_EQ(session->Write(data.data(), 4 * kSector), DriveResult::kOk);
    EXPECT_EQ(session->Abort(), DriveResult::kOk);
    EXPECT_EQ(session->Abort(), DriveResult::kSessionEnded);
  }
  EXPECT_EQ(Image(), data.substr(0, 4 * kSector));
  EXPECT_EQ(drive->Medium().state, MediumState::kAppendable);
  EXPECT_EQ(drive->Medium().used, 4u);

  // A session dropped before any sector leaves a blank disc blank.
  description_.image = dir_.File("F.iso");
  auto other = Make();
  {
    std::unique_ptr<WriteSession> session;
    ASSERT_EQ(other->BeginWrite(6, WriteOptions(), &session), DriveResult::kOk);
  }
  EXPECT_EQ(other->Medium().state, MediumState::kBlank);
  EXPECT_FALSE(other->Medium().writing);
}

TEST_F(WriteSessionTest, RewritableMediumIsOverwrittenOnlyWhenAsked) {
  description_.medium = kProfileDvdPlusRw;
  auto drive = Make();
  ASSERT_EQ(WriteAll(drive.get(), Pattern(50, 1), 7 * kSector, true),
            DriveResult::kOk);
  EXPECT_EQ(WriteAll(drive.get(), Pattern(5, 2), kSector, true),
            DriveResult::kMediumNotBlank);
  WriteOptions overwrite;
  overwrite.overwrite = true;
  ASSERT_EQ(WriteAll(drive.get(), Pattern(5, 2), kSector, true, overwrite),
            DriveResult::kOk);
  // The disc now holds the new data only, not the old tail behind it.
  EXPECT_EQ(Image(), Pattern(5, 2));
  EXPECT_EQ(drive->Medium().used, 5u);
}

TEST_F(WriteSessionTest, NoMediumAndPressedMedia) {
  description_.tray_open = true;
  std::unique_ptr<WriteSession> session;
  EXPECT_EQ(Make()->BeginWrite(1, WriteOptions(), &session),
            DriveResult::kNoMedium);
  description_.tray_open = false;
  description_.medium = kProfileDvdRom;
  EXPECT_EQ(Make()->BeginWrite(1, WriteOptions(), &session),
            DriveResult::kMediumIncompatible);
}

TEST_F(WriteSessionTest, ImageThatCannotBeWrittenEndsTheSession) {
  description_.image = dir_.File("no/such/folder/E.iso");
  auto drive = Make();
  std::unique_ptr<WriteSession> session;
  ASSERT_EQ(drive->BeginWrite(2, WriteOptions(), &session), DriveResult::kOk);
  std::string data = Pattern(2);
  EXPECT_EQ(session->Write(data.data(), data.size()), DriveResult::kIoError);
  EXPECT_EQ(session->io_error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(session->ended());
  EXPECT_EQ(session->Finish(true), DriveResult::kSessionEnded);
  // Nothing reached the disc, and the drive is free again.
  EXPECT_EQ(drive->Medium().state, MediumState::kBlank);
  EXPECT_FALSE(drive->Medium().writing);
}

TEST_F(WriteSessionTest, SpeedThrottlesOnTheVirtualClock) {
  description_.speed = 1000;  // sectors per second
  auto drive = Make();
  uint64_t start = clock::MonotonicMilliseconds();
  ASSERT_EQ(WriteAll(drive.get(), Pattern(2500), 100 * kSector, true),
            DriveResult::kOk);
  EXPECT_EQ(clock::MonotonicMilliseconds() - start, 2500u);

  // Unthrottled, the clock does not move.
  description_.speed = 0;
  description_.image = dir_.File("F.iso");
  start = clock::MonotonicMilliseconds();
  ASSERT_EQ(WriteAll(Make().get(), Pattern(2500), 100 * kSector, true),
            DriveResult::kOk);
  EXPECT_EQ(clock::MonotonicMilliseconds(), start);
}

TEST_F(WriteSessionTest, UnreadableSectorsFailOnReadBack) {
  description_.unreadable = {{3, 4}};
  auto drive = Make();
  ASSERT_EQ(WriteAll(drive.get(), Pattern(8), 8 * kSector, true),
            DriveResult::kOk);
  std::string buffer(8 * kSector, '\0');
  EXPECT_EQ(drive->ReadSectors(0, 3, &buffer[0]), DriveResult::kOk);
  EXPECT_EQ(drive->ReadSectors(2, 2, &buffer[0]), DriveResult::kReadFailed);
  EXPECT_EQ(drive->ReadSectors(4, 1, &buffer[0]), DriveResult::kReadFailed);
  EXPECT_EQ(drive->ReadSectors(5, 3, &buffer[0]), DriveResult::kOk);
  ASSERT_EQ(drive->Eject(), DriveResult::kOk);
  EXPECT_EQ(drive->ReadSectors(0, 1, &buffer[0]), DriveResult::kNoMedium);
}

}  // namespace
}  // namespace optical
}  // namespace winapi
