// The process's drives: loading from ZARAZOD_DRIVES, keeping and replacing
// drives, the medium's state seen by later machines and processes, and the
// drive letters as devices.
#include <winapi/optical/machine.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <windows.h>
#include <winioctl.h>

#include <string>

#include <winapi/optical/write_session.h>

#include "test_support.h"

namespace winapi {
namespace optical {
namespace {

// Drives the process-wide Machine from both sides: drives come in through a file named by the
// environment variable and Refresh, or directly through Install, and are then checked as Drive
// objects and through Win32 calls on their letters. The Machine, the environment and the mounted
// letters are shared by the whole process, so the fixture resets them around its tests. To see
// what outlives a process, ChildReport starts this binary again with kChildVariable set and reads
// what the ReportsDrives test prints.
constexpr const char* kChildVariable = "ZZ_DRIVES_TEST_CHILD";

class MachineTest : public ::testing::Test {
 protected:
  // Unsets the variable as well, since the shell that runs the tests may have it set and Refresh
  // would then load those drives.
  void SetUp() override {
    unsetenv(kDrivesEnvironmentVariable);
    Machine::Get().Clear();
  }
  void TearDown() override {
    unsetenv(kDrivesEnvironmentVariable);
    // TearDown runs before dir_ is destroyed, so the drives are dropped while the folder with
    // their images still exists.
    Machine::Get().Clear();
  }

  // Writes the file and points the variable at it, but loads nothing: the drives change at the
  // next Refresh. Repeated calls overwrite the same path, which is how the tests edit a file
  // between two loads.
  void UseDrivesFile(const std::string& text) {
    zztest::WriteFileBytes(dir_.File("drives.ini"), text);
    setenv(kDrivesEnvironmentVariable, dir_.File("drives.ini").c_str(), 1);
  }

  // Writes whole sectors, so the medium's used count afterwards equals the number asked for.
  // Closing gives a closed medium, not closing an appendable one. An ASSERT that fails here
  // returns from Burn alone, and the calling test goes on.
  static void Burn(Drive* drive, uint64_t sectors, bool close) {
    std::unique_ptr<WriteSession> session;
    ASSERT_EQ(drive->BeginWrite(sectors, WriteOptions(), &session),
              DriveResult::kOk);
    std::string data(sectors * kSectorSize, 'z');
    ASSERT_EQ(session->Write(data.data(), data.size()), DriveResult::kOk);
    ASSERT_EQ(session->Finish(close), DriveResult::kOk);
  }

  zztest::TempDir dir_;
};

const char* StateName(MediumState state) {
  switch (state) {
    case MediumState::kBlank:
      return "blank";
    case MediumState::kAppendable:
      return "appendable";
    case MediumState::kClosed:
      return "closed";
  }
  // Reached only by a value outside the enumeration. Leaving out a default label lets the compiler
  // warn when a state is added.
  return "?";
}

// Run by the tests below in a process of its own: what a fresh process
// finds behind ZARAZOD_DRIVES.
TEST(MachineChildProcess, ReportsDrives) {
  if (!getenv(kChildVariable)) GTEST_SKIP() << "run as a child process only";
  // This is a plain TEST because the fixture's SetUp would unset the variable that the parent
  // passed in.
  Machine::Get().Refresh();
  for (const auto& drive : Machine::Get().Drives()) {
    MediumInfo info = drive->Medium();
    // ChildReport finds these lines by their leading "drive " and compares them word for word, so
    // the format has to change in both places.
    printf("drive %c %s %s %llu\n", static_cast<char>(drive->letter()),
           zztest::Utf8(drive->unique_id()).c_str(), StateName(info.state),
           static_cast<unsigned long long>(info.used));
  }
}

// Returns the child's drive lines and drops gtest's own output around them. A child that skipped
// its test also exits with 0, and shows up as an empty report.
std::string ChildReport(const std::string& drives_file) {
  zztest::ProcessResult result = zztest::RunProcess(
      {"/proc/self/exe", "--gtest_filter=MachineChildProcess.ReportsDrives"},
      {std::string(kChildVariable) + "=1",
       std::string(kDrivesEnvironmentVariable) + "=" + drives_file});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::string report;
  size_t at = 0;
  // Each turn copies from "drive " up to the line end and goes on from there. If the last line has
  // no newline, end is npos, substr takes the rest and the next find ends the loop.
  while ((at = result.out.find("drive ", at)) != std::string::npos) {
    size_t end = result.out.find('\n', at);
    report += result.out.substr(at, end - at) + "\n";
    at = end;
  }
  return report;
}

TEST_F(MachineTest, RefreshReadsTheFileAndMountsEachLetter) {
  UseDrivesFile("[G]\nmedium = none\n[E]\nvendor = ACME\n");
  ASSERT_TRUE(Machine::Get().Refresh());
  auto drives = Machine::Get().Drives();
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0]->letter(), L'E');
  EXPECT_EQ(drives[0]->vendor(), L"ACME");
  EXPECT_EQ(drives[1]->letter(), L'G');
  // Looking up a lower-case letter has to give the same object, not an equal one.
  EXPECT_EQ(Machine::Get().FindByLetter(L'g'), drives[1]);
  EXPECT_EQ(Machine::Get().FindById(drives[0]->unique_id()), drives[0]);
  EXPECT_EQ(Machine::Get().FindById(L"nothing"), nullptr);
  EXPECT_EQ(GetDriveTypeW(L"E:\\"), static_cast<UINT>(DRIVE_CDROM));
  // A drive without a medium still mounts its letter as a CD-ROM.
  EXPECT_EQ(GetDriveTypeW(L"G:\\"), static_cast<UINT>(DRIVE_CDROM));
}

TEST_F(MachineTest, RefreshKeepsUnchangedDrivesAndRemakesChangedOnes) {
  UseDrivesFile("[E]\n[F]\n");
  ASSERT_TRUE(Machine::Get().Refresh());
  // The old drives are held across the reload. While f keeps its drive alive, a new drive cannot
  // get the same address, which would spoil the EXPECT_NE below.
  auto e = Machine::Get().FindByLetter(L'E');
  auto f = Machine::Get().FindByLetter(L'F');
  ASSERT_EQ(e->Eject(), DriveResult::kOk);  // state that must carry on

  UseDrivesFile("[E]\n[F]\nproduct = Other\n");
  ASSERT_TRUE(Machine::Get().Refresh());
  EXPECT_EQ(Machine::Get().FindByLetter(L'E'), e);
  EXPECT_TRUE(Machine::Get().FindByLetter(L'E')->tray_open());
  EXPECT_NE(Machine::Get().FindByLetter(L'F'), f);
  EXPECT_EQ(Machine::Get().FindByLetter(L'F')->product(), L"Other");

  // Leaving a section out takes the drive away and unmounts its letter too.
  UseDrivesFile("[F]\nproduct = Other\n");
  ASSERT_TRUE(Machine::Get().Refresh());
  EXPECT_EQ(Machine::Get().FindByLetter(L'E'), nullptr);
  EXPECT_EQ(GetDriveTypeW(L"E:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
}

TEST_F(MachineTest, MalformedFileIsReportedAndLeavesNoDrives) {
  UseDrivesFile("[E]\n");
  ASSERT_TRUE(Machine::Get().Refresh());
  // The section for E is sound and E is already loaded, yet one bad line in F has to cost both: a
  // file is taken whole or not at all.
  UseDrivesFile("[E]\n[F]\nspeed = quick\n");
  DrivesFileError error;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Machine::Get().Refresh(&error));
  std::string printed = testing::internal::GetCapturedStderr();
  std::string expected =
      dir_.File("drives.ini") +
      ":3: speed: 'quick' is not a number of sectors per second";
  EXPECT_EQ(zztest::Utf8(error.message), expected);
  EXPECT_EQ(printed, "ZARAZOD_DRIVES: " + expected + "\n");
  EXPECT_TRUE(Machine::Get().Drives().empty());
  EXPECT_EQ(GetDriveTypeW(L"E:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));

  setenv(kDrivesEnvironmentVariable, dir_.File("missing.ini").c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Machine::Get().Refresh(&error));
  // The text is thrown away, but the call is needed to end the capture and give stderr back.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(error.code, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(MachineTest, WithoutTheVariableInstalledDrivesStay) {
  ASSERT_TRUE(Machine::Get().Install({DescribeDrive(L'E', dir_.path())}));
  // With no variable set, Refresh succeeds and does nothing, rather than treating the absence as a
  // list of no drives.
  EXPECT_TRUE(Machine::Get().Refresh());
  EXPECT_EQ(Machine::Get().Drives().size(), 1u);
}

TEST_F(MachineTest, InstallRefusesBadDescriptionsAndTakenLetters) {
  DriveDescription bad = DescribeDrive(L'E', dir_.path());
  bad.profiles = {0x09, 0x77};
  DrivesFileError error;
  // F is installed first so that the refusal has something to lose: a failed Install also removes
  // the drives that were there.
  ASSERT_TRUE(Machine::Get().Install({DescribeDrive(L'F', dir_.path())}));
  EXPECT_FALSE(Machine::Get().Install({bad}, &error));
  EXPECT_EQ(zztest::Utf8(error.message),
            "drive E: profiles: unknown profile 0x77");
  EXPECT_TRUE(Machine::Get().Drives().empty());

  // The two folders differ, so the letter is the sole thing the descriptions clash on.
  EXPECT_FALSE(Machine::Get().Install({DescribeDrive(L'E', dir_.path()),
                                       DescribeDrive(L'E', dir_.path() + "/x")},
                                      &error));
  EXPECT_EQ(zztest::Utf8(error.message),
            "drive E: letter: given to two drives");

  // The least a Volume needs to be mounted. Its type is DRIVE_FIXED so that GetDriveTypeW can tell
  // it from an optical drive on the same letter.
  class Other : public Volume {
   public:
    UINT DriveType() const override { return DRIVE_FIXED; }
    DWORD GetInformation(const VolumePath&, EntryInfo*) override {
      return ERROR_NOT_READY;
    }
    DWORD List(const VolumePath&, std::vector<DirectoryEntry>*) override {
      return ERROR_NOT_READY;
    }
    DWORD OpenForReading(const VolumePath&, const EntryInfo&,
                         std::shared_ptr<FileObject>*) override {
      return ERROR_NOT_READY;
    }
  };
  ASSERT_EQ(MountVolume(L'K', std::make_shared<Other>()),
            static_cast<DWORD>(ERROR_SUCCESS));
  // E comes first and its letter is free, so the clash on K also shows that E is not left mounted
  // by a half-done Install.
  EXPECT_FALSE(Machine::Get().Install(
      {DescribeDrive(L'E', dir_.path()), DescribeDrive(L'K', dir_.path())},
      &error));
  EXPECT_EQ(zztest::Utf8(error.message),
            "drive K: letter: already used by another volume");
  EXPECT_EQ(GetDriveTypeW(L"E:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
  // The other volume is left alone.
  EXPECT_EQ(GetDriveTypeW(L"K:\\"), static_cast<UINT>(DRIVE_FIXED));
  // K was mounted by this test and not by the Machine, so the test has to take it down itself or
  // it would stay for later ones.
  UnmountVolume(L'K');
}

TEST_F(MachineTest, BurnedStateIsSeenByAFreshMachineAndAnotherProcess) {
  UseDrivesFile("[E]\n[F]\nmedium = 0x1B\n");
  ASSERT_TRUE(Machine::Get().Refresh());
  Burn(Machine::Get().FindByLetter(L'E').get(), 25, true);
  Burn(Machine::Get().FindByLetter(L'F').get(), 3, false);
  std::string e_id =
      zztest::Utf8(Machine::Get().FindByLetter(L'E')->unique_id());

  // Clearing drops the drive objects, so the 25 sectors and the closed state found next must come
  // from what was kept on disk.
  Machine::Get().Clear();
  ASSERT_TRUE(Machine::Get().Refresh());
  EXPECT_EQ(Machine::Get().FindByLetter(L'E')->Medium().state,
            MediumState::kClosed);
  EXPECT_EQ(Machine::Get().FindByLetter(L'E')->Medium().used, 25u);

  std::string f_id =
      zztest::Utf8(Machine::Get().FindByLetter(L'F')->unique_id());
  // e_id was taken before the Clear and f_id after it. Matching both against the child shows that
  // an id stays the same when the drive is made again, here or in another process.
  EXPECT_EQ(ChildReport(dir_.File("drives.ini")), "drive E " + e_id +
                                                      " closed 25\n"
                                                      "drive F " +
                                                      f_id + " appendable 3\n");
}

TEST_F(MachineTest, SavedStateGivesWayToAnEmptyImageOrAnotherKindOfMedium) {
  UseDrivesFile("[E]\n");
  ASSERT_TRUE(Machine::Get().Refresh());
  Burn(Machine::Get().FindByLetter(L'E').get(), 4, true);
  EXPECT_TRUE(zztest::FileExists(dir_.File("E.iso.state")));

  // Another disc kind in the same place: the old state is not its own, but
  // the data is there, so the disc is no blank one.
  UseDrivesFile("[E]\nmedium = 0x09\n");
  ASSERT_TRUE(Machine::Get().Refresh());
  MediumInfo other = Machine::Get().FindByLetter(L'E')->Medium();
  // Burn left 4 full sectors in the image, so the size of the data alone gives used as 4.
  EXPECT_EQ(other.state, MediumState::kClosed);
  EXPECT_EQ(other.used, 4u);

  // An image given with a state is taken as that disc's data.
  UseDrivesFile("[E]\nmedium = 0x09\nstate = closed\n");
  ASSERT_TRUE(Machine::Get().Refresh());
  MediumInfo given = Machine::Get().FindByLetter(L'E')->Medium();
  EXPECT_EQ(given.state, MediumState::kClosed);
  EXPECT_EQ(given.used, 4u);

  // An emptied image is a new blank disc, whatever was saved.
  zztest::WriteFileBytes(dir_.File("E.iso"), "");
  // The description goes back from medium 0x09 to the default, so Refresh makes the drive anew. An
  // unchanged description would keep the old object, with its 4 sectors already counted.
  UseDrivesFile("[E]\n");
  ASSERT_TRUE(Machine::Get().Refresh());
  EXPECT_EQ(Machine::Get().FindByLetter(L'E')->Medium().state,
            MediumState::kBlank);
}

TEST_F(MachineTest, DevicePathAnswersTheReadinessCheckAsTheTrayStands) {
  ASSERT_TRUE(Machine::Get().Install({DescribeDrive(L'E', dir_.path())}));
  auto drive = Machine::Get().FindByLetter(L'E');
  HANDLE device = CreateFileW(L"\\\\.\\E:", GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  // Starts at 7 so that the 0 checked below proves the call wrote it.
  DWORD returned = 7;
  EXPECT_TRUE(DeviceIoControl(device, IOCTL_STORAGE_CHECK_VERIFY, nullptr, 0,
                              nullptr, 0, &returned, nullptr));
  EXPECT_EQ(returned, 0u);

  // The same handle sees the tray open: nothing was kept from before.
  ASSERT_EQ(drive->Eject(), DriveResult::kOk);
  EXPECT_FALSE(DeviceIoControl(device, IOCTL_STORAGE_CHECK_VERIFY, nullptr, 0,
                               nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  // The tray is still open, yet the error is about the function: an unknown code is refused as
  // such and not as a drive that is not ready.
  EXPECT_FALSE(DeviceIoControl(device, 0x00070000, nullptr, 0, nullptr, 0,
                               &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  CloseHandle(device);

  // Opened without read access, the check is refused; the second form
  // needs no access.
  ASSERT_EQ(drive->CloseTray(), DriveResult::kOk);
  device = CreateFileW(L"\\\\.\\e:", 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeviceIoControl(device, IOCTL_STORAGE_CHECK_VERIFY, nullptr, 0,
                               nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(DeviceIoControl(device, IOCTL_STORAGE_CHECK_VERIFY2, nullptr, 0,
                              nullptr, 0, &returned, nullptr));
  CloseHandle(device);

  // No drive behind the letter: the device does not open.
  EXPECT_EQ(CreateFileW(L"\\\\.\\Q:", GENERIC_READ, FILE_SHARE_READ, nullptr,
                        OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
}

TEST_F(MachineTest, FilesOnTheLetterWaitForAMedium) {
  ASSERT_TRUE(Machine::Get().Install({DescribeDrive(L'E', dir_.path())}));
  auto drive = Machine::Get().FindByLetter(L'E');
  // The tray holds a blank medium here, so the missing folder is reported as a path that does not
  // exist. The same drive answers ERROR_NOT_READY once the tray is open.
  EXPECT_EQ(GetFileAttributesW(L"E:\\dir\\a.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  DWORD root = GetFileAttributesW(L"E:\\");
  // Has to be checked before the directory bit: INVALID_FILE_ATTRIBUTES has all bits set and would
  // pass that test as well.
  EXPECT_NE(root, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(root & FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_EQ(drive->Eject(), DriveResult::kOk);
  EXPECT_EQ(GetFileAttributesW(L"E:\\a.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
}

}  // namespace
}  // namespace optical
}  // namespace winapi
