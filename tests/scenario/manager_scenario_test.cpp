// A host linked against the module drives the manager through the
// exported factory, on a machine whose drives the test describes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace zztest {
namespace {

struct HostRun {
  ProcessResult process;
  std::wstring log;
};

HostRun RunManagerHost(const TempDir& dir, const std::string& drives_ini) {
  std::string host =
      CopyExecutable(std::string(ZZ_HOSTS_DIR) + "/manager_host", dir.path(), "ManagerHost");
  std::vector<std::string> env = {"ZARAZOD_CLOCK=virtual:2024-01-05T09:30:12", "TZ=UTC"};
  if (drives_ini.empty()) {
    env.push_back("ZARAZOD_DRIVES=");
  } else {
    WriteFileBytes(dir.File("drives.ini"), drives_ini);
    env.push_back("ZARAZOD_DRIVES=" + dir.File("drives.ini"));
  }
  HostRun run;
  run.process = RunProcess({host, ZZ_MODULE_PATH}, env, dir.path());
  for (const std::string& name : ListDir(dir.path())) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0) {
      std::string bytes = ReadFileBytes(dir.File(name));
      run.log += DecodeUtf16Le(bytes.substr(bytes.size() < 2 ? bytes.size() : 2));
    }
  }
  return run;
}

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t Occurrences(const std::wstring& text, const std::wstring& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Having no drives is not an error: every call answers 0, and the state goes from 2 after Create
// to 4 after Release. Each log line is searched for on its own, so their order isn't checked.
TEST(ManagerScenarioTest, MachineWithoutDrivesGivesAnEmptyListAndACleanLifecycle) {
  TempDir dir;
  HostRun run = RunManagerHost(dir, "");
  ASSERT_EQ(0, run.process.exit_code) << run.process.err;
  EXPECT_EQ(
      "CreateManager 0\nCreate 0\nstate 2\nwriters 0\nClearWriters 0\nRelease 0\nstate 4\n",
      run.process.out);
  for (const wchar_t* line :
       {L"CQVIMAPIManager : DoCreateManager()", L"CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);",
        L"Bad state for ClearWriters()", L"CQVIMAPIManager::DetectWriters()",
        L"CQVIMAPIManager::DoDestroyManager()", L"ms_pCOMGlobalInterface->Release()",
        L"CoUninitialize()", L"CQVIMAPIManager::DoRelease()",
        L"CQVIMAPIManager::~CQVIMAPIManager()"}) {
    EXPECT_NE(std::wstring::npos, run.log.find(line)) << Utf8(line);
  }
  // The host calls Release before it deletes the manager; this message must stay absent after that
  // order of calls.
  EXPECT_EQ(std::wstring::npos, run.log.find(L"Bad state for CQVODDManager destructor"));
}

// F lists only read profiles and G fails to initialize, which leaves E and H. Each printed name is
// vendor, product and revision joined by spaces.
TEST(ManagerScenarioTest, WritersInLetterOrderSkippingReadOnlyAndInvalidDrives) {
  TempDir dir;
  HostRun run = RunManagerHost(dir,
                               "[E]\nvendor=ACME\nproduct=Burner\nrevision=1.0\n"
                               "[F]\nprofiles=0x08 0x10\nmedium=none\n"  // reads only
                               "[G]\ninit_fails=1\n"
                               "[H]\nvendor=ZED\nproduct=Disc\nrevision=2\nmedium=0x41\n");
  ASSERT_EQ(0, run.process.exit_code) << run.process.err;
  EXPECT_EQ(
      "CreateManager 0\nCreate 0\nstate 2\nwriters 2\n"
      "writer E ACME Burner 1.0\nwriter H ZED Disc 2\n"
      "ClearWriters 0\nRelease 0\nstate 4\n",
      run.process.out);
  // The invalid device is an info line; the read-only drive has none.
  EXPECT_NE(std::wstring::npos, run.log.find(L"Info:    InitializeDiscRecorder() has failed"));
  // Counts constructions, not list entries, so a writer object made for F or G and then dropped
  // would fail here.
  EXPECT_EQ(2u, Occurrences(run.log, L"new CQVIMAPIWriter"));
}

// "fast" is not accepted as a speed, and the message on standard error has to name the key. The
// exit code is still 0 because the host prints what CreateManager returns and carries on, so this
// also covers the remaining calls, up to the delete, after a failed creation.
TEST(ManagerScenarioTest, MalformedDrivesFileLeavesNoWriters) {
  TempDir dir;
  HostRun run = RunManagerHost(dir, "[E]\nspeed=fast\n");
  ASSERT_EQ(0, run.process.exit_code) << run.process.err;
  // The disc master cannot be made: CreateManager fails, nothing is counted.
  EXPECT_NE(std::string::npos, run.process.out.find("writers 0\n")) << run.process.out;
  EXPECT_NE(std::string::npos, run.process.err.find("speed")) << run.process.err;
  EXPECT_NE(std::wstring::npos, run.log.find(L"CoCreateInstance(CLSID_MsftDiscMaster2 failed"));
}

}  // namespace
}  // namespace zztest
