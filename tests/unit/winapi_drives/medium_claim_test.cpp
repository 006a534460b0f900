// Writers that meet on one medium, and what a medium's image says when no
// saved state speaks for it.
#include <winapi/optical/drive.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include <winapi/optical/exclusive_use.h>
#include <winapi/optical/write_session.h>

#include "test_support.h"

namespace winapi {
namespace optical {
namespace {

class MediumClaimTest : public ::testing::Test {
 protected:
  void SetUp() override { description_ = DescribeDrive(L'E', dir_.path()); }

  std::shared_ptr<Drive> Make() { return Drive::Create(description_); }

  static DriveResult Begin(Drive* drive, std::unique_ptr<WriteSession>* session) {
    return drive->BeginWrite(4, WriteOptions(), session);
  }

  static DriveResult WriteAndClose(WriteSession* session) {
    const std::string data(4 * kSectorSize, 'd');
    DriveResult result = session->Write(data.data(), data.size());
    return result == DriveResult::kOk ? session->Finish(true) : result;
  }

  zztest::TempDir dir_;
  DriveDescription description_;
};

// Two writer objects over one image, as two processes or two hosts' drive
// objects have them: the second is refused before it writes a byte, and
// once the first is done it sees what the first left.
TEST_F(MediumClaimTest, ASecondWriterIsRefusedThenSeesTheFirstOnesDisc) {
  auto first = Make();
  auto second = Make();
  std::unique_ptr<WriteSession> one, two;
  ASSERT_EQ(DriveResult::kOk, Begin(first.get(), &one));
  EXPECT_EQ(DriveResult::kInUse, Begin(second.get(), &two));
  EXPECT_EQ(nullptr, two);
  EXPECT_TRUE(second->InUseElsewhere());
  EXPECT_FALSE(first->InUseElsewhere());
  ASSERT_EQ(DriveResult::kOk, WriteAndClose(one.get()));

  EXPECT_FALSE(second->InUseElsewhere());
  // The second drive loaded the medium blank before the first wrote it.
  EXPECT_EQ(DriveResult::kMediumNotBlank, Begin(second.get(), &two));
  EXPECT_EQ(MediumState::kClosed, second->Medium().state);
  EXPECT_EQ(4u, second->Medium().used);
}

TEST_F(MediumClaimTest, EveryEndOfASessionGivesTheClaimBack) {
  auto first = Make();
  auto second = Make();
  std::unique_ptr<WriteSession> session;
  // Refused by the medium's checks: never held.
  description_.capacity = 2;
  EXPECT_EQ(DriveResult::kTooLarge, Begin(Drive::Create(description_).get(), &session));
  EXPECT_FALSE(first->InUseElsewhere());
  // Aborted, and dropped without an end.
  ASSERT_EQ(DriveResult::kOk, Begin(first.get(), &session));
  EXPECT_EQ(DriveResult::kOk, session->Abort());
  EXPECT_FALSE(second->InUseElsewhere());
  ASSERT_EQ(DriveResult::kOk, Begin(first.get(), &session));
  session.reset();
  EXPECT_FALSE(second->InUseElsewhere());
  ASSERT_EQ(DriveResult::kOk, Begin(second.get(), &session));
}

// A writer that dies (SIGKILL, no destructor runs) leaves the drive free.
TEST_F(MediumClaimTest, TheClaimOfAKilledProcessIsGone) {
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    ExclusiveUse claim(description_.image, true);
    DWORD error;
    char answer = claim.Acquire(&error) == DriveResult::kOk ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(1, read(ready[0], &answer, 1));
  close(ready[0]);
  ASSERT_EQ('y', answer);

  auto drive = Make();
  std::unique_ptr<WriteSession> session;
  EXPECT_TRUE(drive->InUseElsewhere());
  EXPECT_EQ(DriveResult::kInUse, Begin(drive.get(), &session));
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_FALSE(drive->InUseElsewhere());
  ASSERT_EQ(DriveResult::kOk, Begin(drive.get(), &session));
  EXPECT_EQ(DriveResult::kOk, WriteAndClose(session.get()));
}

// An image without a saved state: an ISO volume's primary descriptor at
// sector 16 that gives the volume's size.
std::string VolumeImage(uint32_t volume_sectors, uint64_t image_bytes) {
  std::string image(image_bytes, '\0');
  if (image_bytes >= 17 * kSectorSize) {
    char* pvd = &image[16 * kSectorSize];
    pvd[0] = 1;
    memcpy(pvd + 1, "CD001", 5);
    for (int i = 0; i < 4; ++i) pvd[80 + i] = static_cast<char>(volume_sectors >> (8 * i));
  }
  return image;
}

TEST_F(MediumClaimTest, WithoutASavedStateTheImageSaysWhatTheMediumHolds) {
  struct Case {
    const char* what;
    bool exists;
    std::string image;
    MediumState described;
    MediumState state;
    uint64_t used;
  };
  const Case cases[] = {
      {"no image", false, "", MediumState::kBlank, MediumState::kBlank, 0},
      {"an empty image", true, "", MediumState::kBlank, MediumState::kBlank, 0},
      {"data made elsewhere", true, std::string(3 * kSectorSize, 'x'), MediumState::kBlank,
       MediumState::kClosed, 3},
      {"a whole volume", true, VolumeImage(20, 20 * kSectorSize), MediumState::kBlank,
       MediumState::kClosed, 20},
      {"a volume broken off", true, VolumeImage(40, 20 * kSectorSize), MediumState::kBlank,
       MediumState::kAppendable, 20},
      {"a last sector cut", true, std::string(3 * kSectorSize + 100, 'x'), MediumState::kBlank,
       MediumState::kAppendable, 4},
      {"a described state", true, VolumeImage(40, 20 * kSectorSize), MediumState::kClosed,
       MediumState::kClosed, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(description_.image.c_str());
    if (c.exists) zztest::WriteFileBytes(description_.image, c.image);
    description_.state = c.described;
    MediumInfo medium = Make()->Medium();
    EXPECT_EQ(c.state, medium.state);
    EXPECT_EQ(c.used, medium.used);
  }
}

}  // namespace
}  // namespace optical
}  // namespace winapi
