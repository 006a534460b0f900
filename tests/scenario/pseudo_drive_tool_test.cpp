// The zarazod tool on a libburn pseudo-drive bound in the drives file, as a
// user with a real drive would run it: listing beside an emulated drive,
// burns by both methods read back by xorriso, a burn that meets a full
// file system, a drive another process holds, and libburn's remarks in the
// run's log.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace zztest {
namespace {

std::string ToolPath() { return ZZ_ZARAZOD_PATH; }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every file below `root` (relative path -> bytes), as find lists them.
std::map<std::string, std::string> FilesBelow(const std::string& root) {
  std::map<std::string, std::string> files;
  ProcessResult list = RunProcess({"/usr/bin/find", root, "-type", "f"});
  size_t start = 0;
  while (start < list.out.size()) {
    const size_t end = list.out.find('\n', start);
    const std::string path = list.out.substr(start, end - start);
    files[path.substr(root.size())] = ReadFileBytes(path);
    start = end + 1;
  }
  return files;
}

class PseudoDriveToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ZZ_REAL_DRIVES) GTEST_SKIP() << "built without the real-drive backend";
    tool_ = CopyExecutable(ToolPath(), dir_.path());
    WriteFileBytes(dir_.File("QV_LOG.INI"), "[log]\nloglevel=1\n");
    WriteFileBytes(dir_.File("machine.ini"),
                   "[E]\nmedium = 0x11\n[G]\ndevice = stdio:g.iso\n");
    MakeDirs(dir_.File("src/Photos/2024"));
    WriteFileBytes(dir_.File("src/readme.txt"), "pseudo drive\n");
    WriteFileBytes(dir_.File("src/Photos/2024/big.raw"), Pattern(3 << 20));
    WriteFileBytes(dir_.File("src/Photos/empty.txt"), "");
  }

  static std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i / 2048 * 7 + i % 253);
    return bytes;
  }

  std::vector<std::string> Environment() const {
    return {"TMPDIR=" + dir_.path(), "XDG_STATE_HOME=" + dir_.File("state"), "ZARAZOD_CLOCK=",
            "ZARAZOD_DRIVES=" + dir_.File("machine.ini")};
  }

  ProcessResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tool_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, Environment(), dir_.path());
  }

  // The pseudo-drive's file as xorriso extracts it.
  std::map<std::string, std::string> DiscFiles() {
    const std::string out = dir_.File("extracted");
    RunProcess({"/bin/rm", "-rf", out});
    ProcessResult x = RunProcess({"/usr/bin/xorriso", "-osirrox", "on", "-indev",
                                  dir_.File("g.iso"), "-extract", "/", out});
    EXPECT_EQ(0, x.exit_code) << x.err;
    return FilesBelow(out);
  }

  TempDir dir_;
  std::string tool_;
};

TEST_F(PseudoDriveToolTest, DrivesListsThePseudoDriveBesideTheEmulatedOne) {
  ProcessResult drives = Run({"drives"});
  ASSERT_EQ(0, drives.exit_code) << drives.err;
  EXPECT_TRUE(Contains(drives.out, "E:  ZARAZOD Emulated Writer")) << drives.out;
  EXPECT_TRUE(Contains(drives.out, "G:  YOYODYNE WARP DRIVE FX01")) << drives.out;
  EXPECT_TRUE(Contains(drives.out, "BD-RE, blank")) << drives.out;
  EXPECT_EQ("", drives.err);
}

TEST_F(PseudoDriveToolTest, BurnsByBothMethodsAndXorrisoReadsBackEveryFile) {
  if (access("/usr/bin/xorriso", X_OK) != 0) GTEST_SKIP() << "xorriso missing";
  const std::map<std::string, std::string> expected = FilesBelow(dir_.File("src"));
  for (const char* method : {"image", "fly"}) {
    SCOPED_TRACE(method);
    unlink(dir_.File("g.iso").c_str());
    ProcessResult burn = Run({"burn", "--drive", "G", "--method", method, "src/"});
    ASSERT_EQ(0, burn.exit_code) << burn.out << burn.err;
    EXPECT_TRUE(Contains(burn.out, "verified G:")) << burn.out;
    EXPECT_TRUE(DiscFiles() == expected);
    ProcessResult info = Run({"info", "--drive", "G"});
    EXPECT_TRUE(Contains(info.out, "BD-RE, written")) << info.out;
  }
}

TEST_F(PseudoDriveToolTest, AFileSystemThatFillsUpFailsTheBurnAndTheDriveRecovers) {
  // A file-size limit of 1 MiB stands for a full file system: writes past it
  // fail with EFBIG, as they fail with ENOSPC on a full one.
  ProcessResult burn = RunProcess(
      {"/bin/bash", "-c",
       "trap '' XFSZ; ulimit -f 1024; exec '" + tool_ +
           "' burn --drive G --method fly src/"},
      Environment(), dir_.path());
  EXPECT_EQ(1, burn.exit_code) << burn.out << burn.err;
  EXPECT_FALSE(Contains(burn.out, "burned to G:")) << burn.out;
  // libburn's words go to the log, never to the user's terminal.
  EXPECT_FALSE(Contains(burn.err, "libburn") || Contains(burn.err, "write(2)")) << burn.err;
  EXPECT_LE(ReadFileBytes(dir_.File("g.iso")).size(), 1u << 20);
  // Part of a session is on it: not blank, and not passed off as whole.
  ProcessResult info = Run({"info", "--drive", "G"});
  EXPECT_TRUE(Contains(info.out, "BD-RE, written")) << info.out;

  ProcessResult again = Run({"burn", "--force", "--drive", "G", "src/"});
  EXPECT_EQ(0, again.exit_code) << again.out << again.err;
}

// A pseudo-drive is written in place: blanking zeros its start through
// libburn, after which it reads blank and takes a burn without --force.
TEST_F(PseudoDriveToolTest, BlankMakesAWrittenPseudoDriveBlankAgain) {
  ASSERT_EQ(0, Run({"burn", "--drive", "G", "src/"}).exit_code);
  ASSERT_TRUE(Contains(Run({"info", "--drive", "G"}).out, "BD-RE, written"));
  for (const char* full : {"", "--full"}) {
    SCOPED_TRACE(full);
    std::vector<std::string> args = {"blank", "--drive", "G"};
    if (*full) args.push_back(full);
    ProcessResult blank = Run(args);
    ASSERT_EQ(0, blank.exit_code) << blank.out << blank.err;
    EXPECT_TRUE(Contains(blank.out, "the BD-RE in G: is blank")) << blank.out;
    EXPECT_TRUE(Contains(Run({"info", "--drive", "G"}).out, "BD-RE, blank"));
    const std::string bytes = ReadFileBytes(dir_.File("g.iso"));
    // No volume descriptor is left where readers look for one.
    ASSERT_GE(bytes.size(), 17u * 2048);
    EXPECT_EQ(std::string(2048, '\0'), bytes.substr(16 * 2048, 2048));
    if (*full) {
      EXPECT_EQ(std::string(bytes.size(), '\0'), bytes);
    }
    ProcessResult again = Run({"burn", "--drive", "G", "src/readme.txt"});
    EXPECT_EQ(0, again.exit_code) << again.out << again.err;
  }
}

// libburn's warnings, notes and hints reach the run's log at their levels,
// named after the drive, and never the user's terminal.
TEST_F(PseudoDriveToolTest, LibburnsRemarksGoToTheLogAtTheirLevels) {
  WriteFileBytes(dir_.File("QV_LOG.INI"), "[log]\nloglevel=10\n");  // warnings, info
  std::vector<std::string> env = Environment();
  env.push_back(std::string("LD_PRELOAD=") + ZZ_BURN_REMARKS_PATH);
  // A sanitized tool would refuse a library loaded before its run-time.
  const char* asan = getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0");
  ProcessResult burn = RunProcess({tool_, "burn", "--drive", "G", "src/"}, env, dir_.path());
  ASSERT_EQ(0, burn.exit_code) << burn.out << burn.err;
  EXPECT_FALSE(Contains(burn.err, "before the grab")) << burn.err;

  std::wstring log;
  for (const std::string& name : ListDir(dir_.File("state/zarazod"))) {
    log += DecodeUtf16Le(ReadFileBytes(dir_.File("state/zarazod/" + name)));
  }
  for (const wchar_t* line : {L"Warning: libburn: G: WARNING: a warning before the grab",
                              L"Info:    libburn: G: NOTE: a note before the grab",
                              L"Info:    libburn: G: HINT: a hint before the grab"}) {
    EXPECT_NE(std::wstring::npos, log.find(line)) << Utf8(line) << "\n" << Utf8(log);
  }
}

TEST_F(PseudoDriveToolTest, ADriveAnotherProcessWritesToIsRefusedAsInUse) {
  // flock(1) holds the pseudo-drive's file as a burning process does.
  ProcessResult burn = RunProcess(
      {"/usr/bin/flock", dir_.File("g.iso"), tool_, "burn", "--drive", "G", "src/"},
      Environment(), dir_.path());
  EXPECT_EQ(1, burn.exit_code) << burn.out << burn.err;
  EXPECT_TRUE(Contains(burn.err, "drive G: is in use by another program"))
      << burn.err;
  EXPECT_EQ("", ReadFileBytes(dir_.File("g.iso")));
}

}  // namespace
}  // namespace zztest
