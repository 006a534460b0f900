// Media burned on the fly, read by independent tools: bsdtar extracts
// every file of each medium and each is compared with its source byte for
// byte; xorriso reports the volume name and the boot entry.
#include <gtest/gtest.h>

#include <objbase.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <winapi/clock.h>
#include <winapi/optical/machine.h>

#include "core/qvimapimanager.h"
#include "imapi/qvimapiwriter.h"
#include "test_support.h"

namespace zztest {
namespace {

namespace fs = std::filesystem;
namespace optical = winapi::optical;

// Tries the folders in order and returns the first path that can be executed. An empty string
// means the tool is missing, and the tests then skip themselves instead of failing.
std::string Tool(const char* name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    const std::string path = std::string(dir) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::string();
}

// Repeatable bytes in which neighbouring 2048-byte sectors differ, so a swapped or repeated sector
// shows up in the comparison. The period of 241 does not divide 2048, and each block adds another
// 31: with seed 1, byte 0 is 1 and byte 2048 is 31 + 120 + 1 = 152, kept in one char.
std::string Pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i / 2048) * 31 + i % 241 + seed);
  return bytes;
}

class OnTheFlyInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Time starts from a fixed instant because the default volume name checked below is a date.
    winapi::clock::UseVirtualTime(winapi::clock::FromUnixSeconds(1766059200));
    // Drives must come from each test's own Install, not from the caller's environment or an
    // earlier test.
    unsetenv(optical::kDrivesEnvironmentVariable);
    optical::Machine::Get().Clear();
    // Ten folders deep below src, beyond the eight levels that plain ISO 9660 allows.
    MakeDirs(dir_.File("src/Photos/2024/a/b/c/d/e/f/g/h"));
    MakeDirs(dir_.File("src/Photos/empty"));
    MakeDirs(dir_.File("src/Music"));
    MakeDirs(dir_.File("src/.secret"));
    MakeDirs(dir_.File("src/locked"));
    WriteFileBytes(dir_.File("src/report.txt"), "the report\n");
    WriteFileBytes(dir_.File("src/Photos/big.raw"), Pattern(700000, 1));
    WriteFileBytes(dir_.File("src/Photos/README"), "no dot");
    WriteFileBytes(dir_.File("src/Photos/2024/a/b/c/d/e/f/g/h/deep.jpg"), Pattern(9000, 2));
    WriteFileBytes(dir_.File("src/Music/song.mp3"), Pattern(40000, 3));
    WriteFileBytes(dir_.File("src/.secret/key.txt"), "hidden");
    WriteFileBytes(dir_.File("src/locked/ro.txt"), "read only");
    // Comes after ro.txt is written, since an ordinary user cannot create a file in a folder
    // without write permission.
    chmod(dir_.File("src/locked").c_str(), 0555);
    // One 2048-byte sector, zero except for the boot signature 55 AA that ends its first 512
    // bytes.
    std::string boot(2048, '\0');
    boot[510] = '\x55';
    boot[511] = '\xAA';
    WriteFileBytes(dir_.File("boot.img"), boot);
  }
  void TearDown() override {
    // Restores write permission first: dir_ is destroyed after TearDown, and the file in a
    // read-only folder could not be deleted.
    chmod(dir_.File("src/locked").c_str(), 0755);
    // The manager lets go of its writers before the machine with their drives is cleared.
    manager_.Release();
    optical::Machine::Get().Clear();
    winapi::clock::UseRealTime();
  }

  // The source tree below src/`relative`, keyed as it should appear on
  // the disc below `on_disc` ("" for the root).
  void Expect(const std::string& relative, const std::string& on_disc,
              std::map<std::string, std::string>* expected) {
    const std::string source = dir_.File("src/" + relative);
    const std::string prefix = on_disc.empty() ? "" : on_disc + "/";
    // A lone file gets one entry under its own name: "report.txt" for the root, "Docs/report.txt"
    // below Docs.
    if (!fs::is_directory(source)) {
      (*expected)[prefix + fs::path(source).filename().string()] = ReadFileBytes(source);
      return;
    }
    const std::string base = prefix + fs::path(source).filename().string();
    (*expected)[base + "/"] = "";
    // Folder keys end in a slash and hold no bytes, so empty folders are compared too. Photos
    // placed in Backup gives "Backup/Photos/" and, for one of its files, "Backup/Photos/README".
    for (const auto& [path, bytes] : TreeOf(source)) (*expected)[base + "/" + path] = bytes;
  }

  ProcessResult Run(const std::vector<std::string>& argv) {
    // A UTF-8 locale keeps the tools' handling of names independent of the machine running the
    // test.
    return RunProcess(argv, {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
  }

  TempDir dir_;
  qvlib::CQVIMAPIManager manager_;
};

// Case i is burned on drive i, so no medium is shared. The expected tree is built from the source
// folder itself and compared with what bsdtar extracts.
TEST_F(OnTheFlyInteropTest, EachBurnedMediumHoldsItsSourcesByteForByte) {
  if (Tool("bsdtar").empty()) GTEST_SKIP() << "bsdtar missing";
  struct Case {
    const char* what;
    std::vector<std::string> sources;  // below src/
    // Runs parallel to sources: entry n is the disc folder that source n goes into.
    std::vector<std::wstring> destinations;
    // (source below src/, its directory on the disc)
    std::vector<std::pair<std::string, std::string>> placed;
  } cases[] = {
      {"a file into the root", {"report.txt"}, {L"\\"}, {{"report.txt", ""}}},
      {"a directory into \\Backup", {"Photos"}, {L"\\Backup"}, {{"Photos", "Backup"}}},
      {"two sources sharing \\Backup",
       {"Photos", "Music"},
       {L"\\Backup", L"\\Backup"},
       {{"Photos", "Backup"}, {"Music", "Backup"}}},
      {"the same file twice", {"report.txt", "report.txt"}, {L"\\Docs", L"\\Docs"},
       {{"report.txt", "Docs"}}},
      {"hidden and read-only directories",
       {".secret", "locked"},
       {L"\\", L"\\"},
       {{".secret", ""}, {"locked", ""}}},
      {"no sources", {}, {}, {}},
  };
  std::vector<optical::DriveDescription> drives;
  // The drive letters follow the case index, from E for the first case to J for the sixth.
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    optical::DriveDescription drive =
        optical::DescribeDrive(static_cast<wchar_t>(L'E' + i), dir_.path());
    drive.medium = optical::kProfileDvdPlusR;
    drives.push_back(drive);
  }
  ASSERT_TRUE(optical::Machine::Get().Install(drives));
  ASSERT_EQ(S_OK, manager_.CreateManager());
  ASSERT_EQ(S_OK, manager_.Create());
  // The loop below uses one index for cases, drives and writers, so the counts must agree before
  // any writer is touched.
  ASSERT_EQ(drives.size(), manager_.m_writers.size());

  for (size_t i = 0; i < drives.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    auto* writer = static_cast<qvlib::CQVIMAPIWriter*>(manager_.m_writers[i]);
    std::vector<std::wstring> sources;
    for (const std::string& source : c.sources) sources.push_back(dir_.WinPath("src/" + source));
    ASSERT_EQ(S_OK, writer->DoBurnOnTheFly(sources, c.destinations, L"", L"INTEROP"));

    std::map<std::string, std::string> expected;
    for (const auto& [source, on_disc] : c.placed) {
      // The destination folder is an entry of its own on the disc. Sources that share it set the
      // same key, so it counts once.
      if (!on_disc.empty()) expected[on_disc + "/"] = "";
      Expect(source, on_disc, &expected);
    }
    const std::string out = dir_.File("out" + std::to_string(i));
    MakeDirs(out);
    const ProcessResult r = Run({Tool("bsdtar"), "-xf", drives[i].image, "-C", out});
    ASSERT_EQ(0, r.exit_code) << r.err;
    std::map<std::string, std::string> extracted = TreeOf(out);
    // Equal sizes, together with finding each expected path below, rule out extra entries. For the
    // file given twice both sides hold two: "Docs/" and "Docs/report.txt". With no sources both
    // are empty.
    EXPECT_EQ(expected.size(), extracted.size());
    for (const auto& [path, bytes] : expected) {
      auto found = extracted.find(path);
      ASSERT_NE(found, extracted.end()) << path;
      // Compares inside EXPECT_TRUE so that a mismatch prints the sizes rather than up to 700000
      // raw bytes.
      EXPECT_TRUE(found->second == bytes) << path << ": " << found->second.size() << " bytes, "
                                          << bytes.size() << " expected";
    }
    // bsdtar leaves what it made read-only as the disc has it.
    for (const auto& [path, bytes] : extracted) {
      if (path.back() == '/') chmod((out + "/" + path).c_str(), 0755);
    }
  }
}

TEST_F(OnTheFlyInteropTest, XorrisoReadsTheDefaultVolumeNameAndTheBootEntry) {
  if (Tool("xorriso").empty()) GTEST_SKIP() << "xorriso missing";
  optical::DriveDescription drive = optical::DescribeDrive(L'E', dir_.path());
  drive.medium = optical::kProfileBdRSequential;
  ASSERT_TRUE(optical::Machine::Get().Install({drive}));
  ASSERT_EQ(S_OK, manager_.CreateManager());
  ASSERT_EQ(S_OK, manager_.Create());
  auto* writer = static_cast<qvlib::CQVIMAPIWriter*>(manager_.m_writers.at(0));
  // The empty last argument leaves the volume unnamed, which brings in the default name; the third
  // is the boot image.
  ASSERT_EQ(S_OK, writer->DoBurnOnTheFly({dir_.WinPath("src/report.txt")}, {L"\\"},
                                         dir_.WinPath("boot.img").c_str(), L""));

  SYSTEMTIME now;
  GetLocalTime(&now);
  // The primary descriptor holds d-characters: the short date's slashes
  // become underscores there.
  const std::string date = std::to_string(now.wMonth) + "_" + std::to_string(now.wDay) + "_" +
                           std::to_string(now.wYear);
  const ProcessResult pvd = Run({Tool("xorriso"), "-indev", drive.image, "-pvd_info"});
  ASSERT_EQ(0, pvd.exit_code) << pvd.err;
  // The month and day are not padded: month 3 and day 5 would begin the name with "3_5_".
  EXPECT_NE(std::string::npos, pvd.out.find("Volume Id    : " + date)) << pvd.out;

  const ProcessResult boot =
      Run({Tool("xorriso"), "-indev", drive.image, "-report_el_torito", "plain"});
  ASSERT_EQ(0, boot.exit_code) << boot.err;
  // The two searches are separate: one for a boot image line, the other for the BIOS platform.
  EXPECT_NE(std::string::npos, boot.out.find("El Torito boot img")) << boot.out;
  EXPECT_NE(std::string::npos, boot.out.find("BIOS")) << boot.out;
}

}  // namespace
}  // namespace zztest
