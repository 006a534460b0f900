// An emulated drive's tray, lock, medium arrival and identity.
#include <winapi/optical/drive.h>

#include <gtest/gtest.h>

#include <winapi/clock.h>

#include "test_support.h"

namespace winapi {
namespace optical {
namespace {

// Every test here runs on the virtual clock and keeps its medium in memory.
class DriveTest : public ::testing::Test {
 protected:
  // Tests an emulated optical drive through its public calls: tray moves, locking, a medium that
  // arrives later, identity, capacities and the recorded tray state. A test fills in a
  // description, creates a drive from it and compares what the drive reports before and after each
  // action. The fixture sets a fixed virtual time before each test and restores real time
  // afterwards, so delays pass only when a test moves the clock. The last test stands outside the
  // fixture and works over a temporary directory.
  void SetUp() override {
    clock::UseVirtualTime(clock::FromUnixSeconds(1700000000));
  }
  void TearDown() override { clock::UseRealTime(); }

  // Only the letter is set. The tests rely on the remaining defaults: a shut tray, a blank medium
  // of profile 0x11 and no image path.
  static DriveDescription Memory(wchar_t letter = L'E') {
    DriveDescription d;
    d.letter = letter;
    return d;
  }
};

TEST_F(DriveTest, IdentityAndStableUniqueId) {
  DriveDescription d = Memory(L'F');
  d.vendor = L"ACME Corp";
  d.product = L"Writer";
  d.revision = L"1.0";
  auto drive = Drive::Create(d);
  // The id is built from vendor, product, revision and letter, with the space in "ACME Corp"
  // turned into an underscore. The same description must give the same id again, and a changed
  // letter a different one.
  EXPECT_EQ(drive->unique_id(),
            L"\\\\?\\zarazod#cdrom&ven_ACME_Corp&prod_Writer&rev_1.0#F");
  EXPECT_EQ(Drive::Create(d)->unique_id(), drive->unique_id());
  d.letter = L'G';
  EXPECT_NE(Drive::Create(d)->unique_id(), drive->unique_id());
  EXPECT_EQ(drive->volume_path(), L"F:\\");
  EXPECT_EQ(drive->Initialize(), DriveResult::kOk);
  // A drive can still be created from this description; the failure shows up only in Initialize.
  d.init_fails = true;
  EXPECT_EQ(Drive::Create(d)->Initialize(), DriveResult::kInvalidDevice);
}

TEST_F(DriveTest, OpenTrayHidesTheMediumAndClosingBringsItBack) {
  auto drive = Drive::Create(Memory());
  EXPECT_EQ(drive->CurrentProfiles(), std::vector<Profile>{0x11});
  EXPECT_EQ(drive->CheckVerify(), DriveResult::kOk);

  EXPECT_EQ(drive->Eject(), DriveResult::kOk);
  EXPECT_TRUE(drive->tray_open());
  EXPECT_TRUE(drive->CurrentProfiles().empty());
  EXPECT_EQ(drive->CheckVerify(), DriveResult::kNoMedium);
  MediumInfo open = drive->Medium();
  EXPECT_FALSE(open.present);
  // `loaded` says a medium lies in the tray, `present` that the drive can reach it, so an open
  // tray gives true and false here.
  EXPECT_TRUE(open.loaded);
  EXPECT_EQ(drive->Eject(), DriveResult::kOk);  // already open

  EXPECT_EQ(drive->CloseTray(), DriveResult::kOk);
  EXPECT_EQ(drive->CheckVerify(), DriveResult::kOk);
  EXPECT_EQ(drive->CloseTray(), DriveResult::kOk);  // already closed
}

TEST_F(DriveTest, DriveThatCannotLoadIsClosedOnlyByHand) {
  DriveDescription d = Memory();
  // The drive has no motor to pull the tray in: CloseTray is refused and changes nothing, while
  // the push by hand below still works.
  d.can_load = false;
  d.tray_open = true;
  auto drive = Drive::Create(d);
  EXPECT_EQ(drive->CheckVerify(), DriveResult::kNoMedium);
  EXPECT_EQ(drive->CloseTray(), DriveResult::kCannotLoad);
  EXPECT_TRUE(drive->tray_open());
  drive->PushTrayByHand();
  EXPECT_EQ(drive->CheckVerify(), DriveResult::kOk);
  // Its tray still springs out on request.
  EXPECT_EQ(drive->Eject(), DriveResult::kOk);
  EXPECT_TRUE(drive->tray_open());
}

TEST_F(DriveTest, LockedTrayStaysShutAndNotificationLocksNothing) {
  auto drive = Drive::Create(Memory());
  // Turning off medium change notification must not act as a lock, so the tray is opened and shut
  // once with it off.
  drive->SetMcnEnabled(false);
  EXPECT_FALSE(drive->mcn_enabled());
  EXPECT_EQ(drive->Eject(), DriveResult::kOk);
  EXPECT_EQ(drive->CloseTray(), DriveResult::kOk);

  // The lock refuses the eject and leaves the tray shut; once it is lifted the same call succeeds.
  drive->SetLocked(true);
  EXPECT_EQ(drive->Eject(), DriveResult::kTrayLocked);
  EXPECT_FALSE(drive->tray_open());
  drive->SetLocked(false);
  EXPECT_EQ(drive->Eject(), DriveResult::kOk);
}

TEST_F(DriveTest, MediumArrivesAfterItsDelayOnTheClock) {
  DriveDescription d = Memory();
  // The medium is due 3000 ms after the drive is created, and until then the drive is empty, not
  // merely open.
  d.insert_after_ms = 3000;
  d.tray_open = true;
  auto drive = Drive::Create(d);
  EXPECT_EQ(drive->CheckVerify(), DriveResult::kNoMedium);
  EXPECT_FALSE(drive->Medium().loaded);
  // Closing the tray early finds it still empty.
  EXPECT_EQ(drive->CloseTray(), DriveResult::kOk);
  // One millisecond short of the delay, so the drive must still be empty.
  clock::Advance(2999 * clock::kTicksPerMillisecond);
  EXPECT_EQ(drive->CheckVerify(), DriveResult::kNoMedium);
  // Opened again so that the arrival has a tray to shut; the next millisecond completes the 3000.
  EXPECT_EQ(drive->Eject(), DriveResult::kOk);
  clock::SleepMilliseconds(1);
  // Put in by hand: the tray is shut again, the medium blank.
  EXPECT_FALSE(drive->tray_open());
  EXPECT_EQ(drive->CheckVerify(), DriveResult::kOk);
  MediumInfo info = drive->Medium();
  EXPECT_EQ(info.profile, 0x11);
  EXPECT_EQ(info.state, MediumState::kBlank);
  // On a blank medium all sectors are free, so this equals the capacity listed for profile 0x11 in
  // the table further down.
  EXPECT_EQ(info.free_sectors(), 2298496u);
  // It arrives once: ejecting now leaves the tray open.
  EXPECT_EQ(drive->Eject(), DriveResult::kOk);
  // Well past the delay once more, which would shut the tray if the arrival were repeated.
  clock::Advance(10 * clock::kTicksPerSecond);
  EXPECT_TRUE(drive->tray_open());
}

TEST_F(DriveTest, MediumTakenOutAndPutBack) {
  auto drive = Drive::Create(Memory());
  // Taking the medium out leaves the tray open and empty, so closing it afterwards succeeds but
  // still finds no medium.
  drive->RemoveMediumByHand();
  EXPECT_TRUE(drive->tray_open());
  EXPECT_FALSE(drive->Medium().loaded);
  EXPECT_EQ(drive->CloseTray(), DriveResult::kOk);
  EXPECT_EQ(drive->CheckVerify(), DriveResult::kNoMedium);
  EXPECT_TRUE(drive->CurrentProfiles().empty());
  drive->InsertMediumByHand();
  EXPECT_EQ(drive->CheckVerify(), DriveResult::kOk);
}

TEST_F(DriveTest, MediumTheDriveDoesNotSupportIsThereButNotCurrent) {
  DriveDescription d = Memory();
  // The medium's profile 0x11 is not in this list. The drive therefore verifies it as present but
  // reports no current profile, and writing is refused.
  d.profiles = {0x1A, 0x1B};  // DVD+ only
  d.medium = 0x11;
  auto drive = Drive::Create(d);
  EXPECT_EQ(drive->CheckVerify(), DriveResult::kOk);
  EXPECT_TRUE(drive->CurrentProfiles().empty());
  std::unique_ptr<WriteSession> session;
  EXPECT_EQ(drive->BeginWrite(1, WriteOptions(), &session),
            DriveResult::kMediumIncompatible);
}

TEST_F(DriveTest, EmptyDriveAndStandardCapacities) {
  DriveDescription d = Memory();
  // Without a medium the capacity is 0, and the standard sizes do not apply.
  d.medium = kProfileNone;
  auto drive = Drive::Create(d);
  EXPECT_EQ(drive->CheckVerify(), DriveResult::kNoMedium);
  EXPECT_EQ(drive->Medium().capacity, 0u);

  // Expected sector counts when the description gives no capacity of its own and the profile
  // decides.
  const struct {
    Profile profile;
    uint64_t sectors;
  } kinds[] = {{0x09, 359844},  {0x0A, 359844},  {0x11, 2298496},
               {0x14, 2298496}, {0x1B, 2295104}, {0x1A, 2295104},
               {0x2B, 4173824}, {0x15, 4171712}, {0x41, 12219392},
               {0x43, 12219392}};
  for (const auto& kind : kinds) {
    d.medium = kind.profile;
    EXPECT_EQ(Drive::Create(d)->Medium().capacity, kind.sectors)
        << std::hex << kind.profile;
  }
  // A capacity in the description takes precedence over the standard one; the medium here is still
  // the last kind from the loop.
  d.capacity = 100;
  EXPECT_EQ(Drive::Create(d)->Medium().capacity, 100u);
}

// A drive described with its tray open is closed once, and the next
// process (a new drive over the same image) finds it closed; an eject is
// remembered the same way. A medium in memory has nowhere to record it.
TEST(DriveTrayRecordTest, WhereTheTrayWasLeftOutlivesTheDrive) {
  zztest::TempDir dir;
  DriveDescription description = DescribeDrive(L'E', dir.path());
  description.tray_open = true;
  // The drive is a temporary and is gone after this statement, so the next one can learn of the
  // closed tray only from what was recorded with the image.
  ASSERT_EQ(DriveResult::kOk, Drive::Create(description)->CloseTray());
  // The description still says the tray is open; the recorded state must win over it.
  auto next = Drive::Create(description);
  EXPECT_FALSE(next->tray_open());
  EXPECT_TRUE(next->Medium().present);
  ASSERT_EQ(DriveResult::kOk, next->Eject());
  EXPECT_TRUE(Drive::Create(description)->tray_open());

  // Without an image path the close is forgotten with its drive, and the next drive follows the
  // description again.
  description.image.clear();
  ASSERT_EQ(DriveResult::kOk, Drive::Create(description)->CloseTray());
  EXPECT_TRUE(Drive::Create(description)->tray_open());
}

}  // namespace
}  // namespace optical
}  // namespace winapi
