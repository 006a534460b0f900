// Writing to an emulated medium and reading it back: the data, the faults,
// the throttle and the medium's state however a write ends.
#include <winapi/optical/write_session.h>

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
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
  // Each byte mixes its sector's number times 7 with a run that restarts every 251 bytes: in
  // sector 0, byte 250 is 250 and byte 251 is 0 again. A sector that lands in the wrong place or
  // arrives twice therefore shows up in a plain comparison. The cast wraps sums above a byte, and
  // `salt` shifts all bytes alike, so two patterns with different small salts differ at every
  // offset they share.
  std::string data(sectors * kSector, '\0');
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<char>((i / kSector) * 7 + i % 251 + salt);
  }
  return data;
}

// Gives each test an empty folder and a drive description that it may adjust (medium, capacity,
// speed, faults, image path) before Make() builds the drive. The adjustments have to come first,
// because Make() passes the description on at that moment.
class WriteSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The throttle tests compare elapsed milliseconds for equality, which needs a clock that moves
    // only when something waits on it.
    clock::UseVirtualTime(clock::FromUnixSeconds(1700000000));
    description_ = DescribeDrive(L'E', dir_.path());
  }
  // Virtual time is switched on outside the fixture object, so it has to be switched off here or
  // it would outlive this test.
  void TearDown() override { clock::UseRealTime(); }

  // Every call creates another drive from the current description. A later drive on the same image
  // path finds the medium as the earlier one left it, which ABlockThatNeverComesWholeLeavesNoTrace
  // relies on.
  std::shared_ptr<Drive> Make() { return Drive::Create(description_); }

  // Writes `data` in blocks of `block` bytes and finishes (closing or not).
  static DriveResult WriteAll(Drive* drive, const std::string& data,
                              size_t block, bool close,
                              const WriteOptions& options = WriteOptions()) {
    std::unique_ptr<WriteSession> session;
    // Rounds up, since a started sector counts as a whole one: two sectors and 100 bytes are
    // announced as 3.
    uint64_t sectors = (data.size() + kSector - 1) / kSector;
    DriveResult result = drive->BeginWrite(sectors, options, &session);
    if (result != DriveResult::kOk) return result;
    for (size_t at = 0; at < data.size(); at += block) {
      // The last block may be shorter: 700 sectors in blocks of 3 make 233 full blocks and one of
      // a single sector.
      result =
          session->Write(data.data() + at, std::min(block, data.size() - at));
      // Returning here drops the session without Finish, so its destruction has to leave the drive
      // usable. Callers go on to inspect the medium or to begin another write.
      if (result != DriveResult::kOk) return result;
    }
    // `close` decides the state the medium ends in: kClosed when true, kAppendable when false.
    return session->Finish(close);
  }

  // Reads the image file itself and not through ReadSectors, so a fault in the drive's reading
  // cannot hide one in its writing.
  std::string Image() const {
    return zztest::ReadFileBytes(description_.image);
  }

  zztest::TempDir dir_;
  DriveDescription description_;
};

// Follows one complete write through all its views: the image file, the medium's figures, reading
// back through the drive, and the refusal of a further write.
TEST_F(WriteSessionTest, ImageHoldsTheBytesAndTheMediumIsClosed) {
  auto drive = Make();
  std::string data = Pattern(700);
  // Blocks that do not fall on the write buffer's edges.
  ASSERT_EQ(WriteAll(drive.get(), data, 3 * kSector, true), DriveResult::kOk);
  EXPECT_EQ(Image(), data);
  MediumInfo info = drive->Medium();
  EXPECT_EQ(info.state, MediumState::kClosed);
  EXPECT_EQ(info.used, 700u);
  // Used and free sectors add up to 2298496, so closing the medium takes nothing extra from the
  // count.
  EXPECT_EQ(info.free_sectors(), 2298496u - 700u);
  EXPECT_FALSE(info.writing);

  std::string back(5 * kSector, '\0');
  // Sectors 695 to 699 are the last five. The read after this one asks for 696 to 700, one past
  // the end, and is refused as a whole although four of its sectors exist.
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

// The blocks are 2600 and then 2400 sectors. Without closing, the medium stays appendable, and its
// next writable address equals the 5000 sectors used because addresses count from 0.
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
  // Two full sectors and 100 bytes of a third, which still takes three announced sectors.
  std::string data = Pattern(3).substr(0, 2 * kSector + 100);
  std::unique_ptr<WriteSession> session;
  ASSERT_EQ(drive->BeginWrite(3, WriteOptions(), &session), DriveResult::kOk);
  ASSERT_EQ(session->Write(data.data(), data.size()), DriveResult::kOk);
  // Once a block has ended inside a sector, nothing can follow it, or the padding would land in
  // the middle of the data. The refusal doesn't end the session: Finish still succeeds below.
  EXPECT_EQ(session->Write(data.data(), kSector),
            DriveResult::kInvalidArgument);
  ASSERT_EQ(session->Finish(true), DriveResult::kOk);
  // The rest of the third sector, kSector - 100 bytes, is filled with zeros.
  EXPECT_EQ(Image(), data + std::string(kSector - 100, '\0'));
  EXPECT_EQ(session->Write(data.data(), kSector), DriveResult::kSessionEnded);
}

// With `busy` at 2, the first two attempts are answered kBecomingReady and hand out no session,
// and the third one succeeds. A caller is thus expected to repeat BeginWrite, not to give up.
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
  // Ejecting is refused as long as the session lives, so a medium cannot vanish under a write.
  EXPECT_EQ(drive->Eject(), DriveResult::kSessionActive);
  EXPECT_TRUE(drive->Medium().writing);
}

// Sector 10 is the first to fail, so sectors 0 to 9 must survive. The first block covers 0 to 7.
// The second covers 8 to 11, gets 8 and 9 onto the disc and stops there, which gives the 10
// sectors checked below.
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
  // The fault ends the session by itself, without Finish or Abort, and later writes get
  // kSessionEnded instead of another kWriteFailed.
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

// The counterpart at the boundary: with no sector written, the medium must still count as blank,
// even though an image file now exists.
TEST_F(WriteSessionTest, FailureAtTheFirstSectorLeavesTheMediumBlank) {
  description_.fail_at = 0;
  auto drive = Make();
  EXPECT_EQ(WriteAll(drive.get(), Pattern(4), kSector, true),
            DriveResult::kWriteFailed);
  EXPECT_EQ(drive->Medium().state, MediumState::kBlank);
  // The write's claim made the image; it holds nothing.
  EXPECT_EQ(zztest::ReadFileBytes(description_.image), "");
}

TEST_F(WriteSessionTest, TooLargeForTheMedium) {
  description_.capacity = 10;
  auto drive = Make();
  std::unique_ptr<WriteSession> session;
  // One sector over the capacity is refused before a session exists. Exactly 10, the full
  // capacity, is accepted next.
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
    // An aborted session is over, so a second Abort reports kSessionEnded and changes nothing.
    EXPECT_EQ(session->Abort(), DriveResult::kSessionEnded);
  }
  EXPECT_EQ(Image(), data.substr(0, 4 * kSector));
  EXPECT_EQ(drive->Medium().state, MediumState::kAppendable);
  EXPECT_EQ(drive->Medium().used, 4u);

  // A session dropped before any sector leaves a blank disc blank.
  description_.image = dir_.File("F.iso");
  auto other = Make();
  {
    // This session ends only by leaving the scope, with neither Finish nor Abort. Its destructor
    // has to release the drive, which the `writing` check below confirms.
    std::unique_ptr<WriteSession> session;
    ASSERT_EQ(other->BeginWrite(6, WriteOptions(), &session), DriveResult::kOk);
  }
  EXPECT_EQ(other->Medium().state, MediumState::kBlank);
  EXPECT_FALSE(other->Medium().writing);
}

// Rewritable media can be written again even after closing, but only with `overwrite` set; without
// it they answer like a write-once disc. The salts 1 and 2 make old and new bytes differ at each
// offset, so leftovers of the first 50 sectors would show.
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

// Two refusals that come before any session: an open tray counts as no medium, and a pressed disc
// is a medium that cannot be written.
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

// The folders in this path don't exist. The error must come from BeginWrite, before the caller has
// sent any data, and must not leave the drive marked as writing.
TEST_F(WriteSessionTest, ImageThatCannotBeWrittenEndsTheSession) {
  description_.image = dir_.File("no/such/folder/E.iso");
  auto drive = Make();
  std::unique_ptr<WriteSession> session;
  // The write's claim on the image fails before anything is written.
  EXPECT_EQ(drive->BeginWrite(2, WriteOptions(), &session), DriveResult::kIoError);
  EXPECT_EQ(session, nullptr);
  // Nothing reached the disc, and the drive is free again.
  EXPECT_EQ(drive->Medium().state, MediumState::kBlank);
  EXPECT_FALSE(drive->Medium().writing);
}

// At 1000 sectors per second each block of 100 takes 100 ms, so 25 blocks make exactly 2500 ms.
// Waiting moves the virtual clock, so the test itself doesn't take that long.
TEST_F(WriteSessionTest, SpeedThrottlesOnTheVirtualClock) {
  description_.speed = 1000;  // sectors per second
  auto drive = Make();
  uint64_t start = clock::MonotonicMilliseconds();
  ASSERT_EQ(WriteAll(drive.get(), Pattern(2500), 100 * kSector, true),
            DriveResult::kOk);
  EXPECT_EQ(clock::MonotonicMilliseconds() - start, 2500u);

  // Unthrottled, the clock does not move.
  description_.speed = 0;
  // The first medium is closed by now, so the second run needs an image of its own.
  description_.image = dir_.File("F.iso");
  start = clock::MonotonicMilliseconds();
  ASSERT_EQ(WriteAll(Make().get(), Pattern(2500), 100 * kSector, true),
            DriveResult::kOk);
  EXPECT_EQ(clock::MonotonicMilliseconds(), start);
}

// Blocks copied from a file arrive as written ones do (padded last sector,
// throttle); a block that Write must answer is declined with nothing done.
TEST_F(WriteSessionTest, BlocksCopiedFromAFile) {
  description_.speed = 1000;  // sectors per second
  // Ten sectors and 100 bytes, so eleven sectors are announced and the last one needs padding.
  const std::string data = Pattern(11).substr(0, 10 * kSector + 100);
  zztest::WriteFileBytes(dir_.File("source.bin"), data);
  const int fd = ::open(dir_.File("source.bin").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto drive = Make();
  std::unique_ptr<WriteSession> session;
  ASSERT_EQ(drive->BeginWrite(11, WriteOptions(), &session), DriveResult::kOk);
  const uint64_t start = clock::MonotonicMilliseconds();
  // Starts as an error, so the kOk expected below can only have come from WriteFrom. Its return
  // value says whether it took the block at all; `result` says how the write went.
  DriveResult result = DriveResult::kIoError;
  ASSERT_TRUE(session->WriteFrom(fd, 0, 4 * kSector, &result));
  EXPECT_EQ(result, DriveResult::kOk);
  // Four sectors at 1000 per second: 4 ms.
  EXPECT_EQ(clock::MonotonicMilliseconds() - start, 4u);
  // Four sectors are written, and eight more would make 12 where 11 were announced.
  EXPECT_FALSE(session->WriteFrom(fd, 4 * kSector, 8 * kSector, &result))
      << "more than announced";
  // Four and two sectors would fit the announced 11, but the file ends 100 bytes into its eleventh
  // sector, so this range runs past it.
  EXPECT_FALSE(session->WriteFrom(fd, 10 * kSector, 2 * kSector, &result))
      << "past the file's end";
  EXPECT_FALSE(session->WriteFrom(-1, 4 * kSector, kSector, &result));
  // The three declined calls have left no mark on the count.
  EXPECT_EQ(session->sectors_written(), 4u);
  // Six sectors and 100 bytes fill sectors 4 to 10, the last of them padded, which reaches the
  // announced 11.
  ASSERT_TRUE(session->WriteFrom(fd, 4 * kSector, 6 * kSector + 100, &result));
  EXPECT_EQ(result, DriveResult::kOk);
  EXPECT_FALSE(session->WriteFrom(fd, 0, kSector, &result)) << "after the tail";
  ASSERT_EQ(session->Finish(true), DriveResult::kOk);
  EXPECT_EQ(Image(), data + std::string(kSector - 100, '\0'));
  EXPECT_EQ(drive->Medium().used, 11u);

  // The failing sector's block, and a medium without an image file.
  description_.speed = 0;
  // Sector 2 lies inside the block, so WriteFrom declines it without copying the sound sectors
  // before it. Write then takes the same block, stores sectors 0 and 1 and reports the fault,
  // hence 2 used.
  description_.fail_at = 2;
  description_.image = dir_.File("F.iso");
  auto failing = Make();
  ASSERT_EQ(failing->BeginWrite(4, WriteOptions(), &session), DriveResult::kOk);
  EXPECT_FALSE(session->WriteFrom(fd, 0, 4 * kSector, &result));
  EXPECT_EQ(session->Write(data.data(), 4 * kSector), DriveResult::kWriteFailed);
  EXPECT_EQ(failing->Medium().used, 2u);
  description_.fail_at.reset();
  // With no image path there is no file to copy into, so WriteFrom declines and the caller has to
  // fall back on Write, which works.
  description_.image.clear();
  auto memory = Make();
  ASSERT_EQ(memory->BeginWrite(4, WriteOptions(), &session), DriveResult::kOk);
  EXPECT_FALSE(session->WriteFrom(fd, 0, 4 * kSector, &result));
  EXPECT_EQ(session->Write(data.data(), 4 * kSector), DriveResult::kOk);
  ::close(fd);
}

// Blocks that arrive in pieces end as the same blocks handed to Write: the
// bytes, the padding, the fault, the medium.
TEST_F(WriteSessionTest, BlocksInPiecesEndAsWrittenBlocks) {
  struct Case {
    const char* what;
    size_t size;
    size_t block;
    // Empty when no sector is to fail. In the failing case, sector 170 lies 70 sectors into the
    // second block of 100, so one block succeeds before the fault.
    std::optional<uint64_t> fail_at;
    bool memory;
  } cases[] = {
      {"blocks of many pieces", 300 * kSector, 100 * kSector, {}, false},
      {"the last inside a sector", 250 * kSector + 7, 64 * kSector, {}, false},
      {"failing in a block's third piece", 300 * kSector, 100 * kSector, 170,
       false},
      {"a medium without an image", 250 * kSector + 7, 64 * kSector, {}, true},
  };
  // Numbers the image files, so that each run starts on a blank medium.
  int media = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One sector more than the whole ones, then cut to size: this covers a size that ends inside a
    // sector as well as one that doesn't.
    const std::string data = Pattern(c.size / kSector + 1).substr(0, c.size);
    const uint64_t sectors = (c.size + kSector - 1) / kSector;
    std::string images[2];
    DriveResult last[2];
    uint64_t used[2];
    for (int filled = 0; filled < 2; ++filled) {
      description_.fail_at = c.fail_at;
      description_.image =
          c.memory ? "" : dir_.File("m" + std::to_string(++media) + ".iso");
      auto drive = Make();
      std::unique_ptr<WriteSession> session;
      ASSERT_EQ(drive->BeginWrite(sectors, WriteOptions(), &session),
                DriveResult::kOk);
      DriveResult result = DriveResult::kOk;
      // Stops at the first failure. Finish is then skipped, because a failed session has already
      // ended.
      for (size_t at = 0; at < c.size && result == DriveResult::kOk;
           at += c.block) {
        const size_t n = std::min(c.block, c.size - at);
        if (filled) {
          // The callback is asked for one piece after another and is told only how much to supply,
          // so it keeps its own place in the data, beginning at this block's offset.
          size_t given = at;
          auto fill = [&](void* piece, size_t want) {
            memcpy(piece, data.data() + given, want);
            given += want;
            return true;
          };
          // True means that all pieces came, not that the write succeeded: the failing case passes
          // here too and reports its fault through `result`.
          ASSERT_TRUE(session->WriteFilled(n, fill, &result));
        } else {
          result = session->Write(data.data() + at, n);
        }
      }
      if (result == DriveResult::kOk) result = session->Finish(true);
      last[filled] = result;
      used[filled] = drive->Medium().used;
      images[filled].resize(used[filled] * kSector);
      if (used[filled] > 0) {
        ASSERT_EQ(drive->ReadSectors(0, used[filled], &images[filled][0]),
                  DriveResult::kOk);
      }
    }
    EXPECT_EQ(last[1], last[0]);
    EXPECT_EQ(used[1], used[0]);
    EXPECT_TRUE(images[1] == images[0]);
    // Comparing the two runs alone would pass if both were wrong in the same way, so the first is
    // also held to fixed figures: 170 sectors used with the fault, all announced ones without.
    EXPECT_EQ(used[0], c.fail_at ? *c.fail_at : sectors);
    // Both sides are cut to the shorter length. That leaves out the padding after a partial last
    // sector, and the data that never arrived when the write failed.
    EXPECT_EQ(images[0].substr(0, std::min(c.size, images[0].size())),
              data.substr(0, images[0].size()));
  }
}

// A block whose pieces stop coming counts for nothing: before it the
// medium's old data stays untouched, after others it is cut off.
TEST_F(WriteSessionTest, ABlockThatNeverComesWholeLeavesNoTrace) {
  description_.medium = kProfileDvdPlusRw;
  const std::string old_data = Pattern(40, 3);
  ASSERT_EQ(WriteAll(Make().get(), old_data, 40 * kSector, true),
            DriveResult::kOk);
  WriteOptions overwrite;
  overwrite.overwrite = true;
  const std::string data = Pattern(300);
  // Makes a callback that delivers data until a piece would pass `stop`, then refuses. The count
  // lives inside the returned lambda, so each callback starts from zero.
  auto pieces_until = [&](size_t stop) {
    return [&data, stop, given = size_t{0}](void* piece, size_t n) mutable {
      if (given + n > stop) return false;
      memcpy(piece, data.data() + given, n);
      given += n;
      return true;
    };
  };
  DriveResult result;
  {
    auto drive = Make();
    std::unique_ptr<WriteSession> session;
    ASSERT_EQ(drive->BeginWrite(300, overwrite, &session), DriveResult::kOk);
    // The source gives out at 70 of 100 sectors, in the session's very first block. Beginning with
    // `overwrite` must not destroy anything yet: the old 40 sectors and the closed state are still
    // there after Abort.
    EXPECT_FALSE(session->WriteFilled(100 * kSector,
                                      pieces_until(70 * kSector), &result));
    EXPECT_EQ(session->Abort(), DriveResult::kOk);
    EXPECT_EQ(drive->Medium().state, MediumState::kClosed);
    EXPECT_EQ(drive->Medium().used, 40u);
    EXPECT_EQ(Image(), old_data);
  }
  auto drive = Make();
  std::unique_ptr<WriteSession> session;
  ASSERT_EQ(drive->BeginWrite(300, overwrite, &session), DriveResult::kOk);
  ASSERT_TRUE(session->WriteFilled(100 * kSector, pieces_until(300 * kSector),
                                   &result));
  EXPECT_EQ(result, DriveResult::kOk);
  // Continues from sector 100 and refuses beyond 170, so the second block breaks off after some of
  // its pieces have been supplied.
  auto rest = [&data, given = 100 * kSector](void* piece, size_t n) mutable {
    if (given + n > 170 * kSector) return false;
    memcpy(piece, data.data() + given, n);
    given += n;
    return true;
  };
  EXPECT_FALSE(session->WriteFilled(100 * kSector, rest, &result));
  EXPECT_EQ(session->sectors_written(), 100u);
  EXPECT_EQ(session->Abort(), DriveResult::kOk);
  EXPECT_EQ(drive->Medium().state, MediumState::kAppendable);
  // Exactly the first block remains: nothing of the broken one, and nothing of the old data
  // either.
  EXPECT_EQ(Image(), data.substr(0, 100 * kSector));
}

// The pair names the first and last bad sector, both included: reads of 0 to 2 and 5 to 7 succeed,
// while any read touching 3 or 4 fails, even if it starts on a good one. Writing over these
// sectors is not affected.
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
  // Ejecting works here because the write session is over. Afterwards even good sectors answer
  // kNoMedium.
  ASSERT_EQ(drive->Eject(), DriveResult::kOk);
  EXPECT_EQ(drive->ReadSectors(0, 1, &buffer[0]), DriveResult::kNoMedium);
}

}  // namespace
}  // namespace optical
}  // namespace winapi
