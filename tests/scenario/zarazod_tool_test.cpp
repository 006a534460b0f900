// The zarazod command-line host, run as a user runs it, on emulated drives:
// what each command prints, its exit status, and what ends up on the disc
// as independent readers (bsdtar, xorriso, 7z, libcdio's iso-info) see it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <zarazod/qvposixpath.h>

#include "test_support.h"
#include "tool_environment.h"

extern char** environ;

namespace zztest {
namespace {

std::string ToolPath() {
#ifdef ZZ_ZARAZOD_PATH
  return ZZ_ZARAZOD_PATH;
#else
  return std::string(ZZ_HOSTS_DIR) + "/../../tools/zarazod/zarazod";
#endif
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A medium's image: nothing when it was never written.
std::string ImageBytes(const std::string& path) {
  return FileExists(path) ? ReadFileBytes(path) : std::string();
}

// The tool lives in the test's folder, so the library's log lands there, and
// keeps that log to errors.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FileExists(ToolPath())) << "build the zarazod target: " << ToolPath();
    tool_ = CopyExecutable(ToolPath(), dir_.path());
    WriteFileBytes(dir_.File("QV_LOG.INI"), "[log]\nloglevel=1\n");
  }

  // Runs the tool in the test's folder on the virtual clock; `drives_ini`
  // (when given) becomes the ZARAZOD_DRIVES file.
  // With `unprivileged`, a test running as root runs the tool as
  // kUnprivilegedUser, whom permissions stop.
  ProcessResult Run(const std::vector<std::string>& args, const std::string& drives_ini = "",
                    bool virtual_clock = true, bool unprivileged = false) {
    std::vector<std::string> argv = {tool_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, Environment(drives_ini, virtual_clock), dir_.path(), unprivileged);
  }

  std::vector<std::string> Environment(const std::string& drives_ini, bool virtual_clock) {
    return ToolEnvironment(dir_, "machine.ini", drives_ini, virtual_clock);
  }

  // src/: a folder with a nested one, a name outside ASCII, mixed case and
  // an empty file; top.txt beside it.
  void MakeSources() {
    MakeDirs(dir_.File("src/Été 2024/Deeper"));
    WriteFileBytes(dir_.File("src/Été 2024/Plage à l'aube.txt"), "sea and fog\n");
    WriteFileBytes(dir_.File("src/Été 2024/Deeper/Data.BIN"), std::string(5000, '\x5A'));
    WriteFileBytes(dir_.File("src/Empty.txt"), "");
    WriteFileBytes(dir_.File("top.txt"), "top\n");
  }

  // Path on the disc -> bytes, for every file of the image, as `reader`
  // (bsdtar, xorriso or 7z) extracts it.
  std::map<std::string, std::string> DiscFiles(const std::string& image,
                                               const std::string& reader = "bsdtar") {
    std::string out = dir_.File("extracted");
    // Readers may extract the disc's folders read-only.
    RunProcess({"/bin/sh", "-c",
                "chmod -R u+rwX '" + out + "' 2>/dev/null; rm -rf '" + out + "' && mkdir '" + out + "'"});
    std::vector<std::string> argv = {"/usr/bin/bsdtar", "xf", image, "-C", out};
    if (reader == "xorriso") {
      argv = {"/usr/bin/xorriso", "-osirrox", "on", "-indev", image, "-extract", "/", out};
    } else if (reader == "7z") {
      argv = {"/usr/bin/7z", "x", "-y", "-o" + out, image};
    }
    ProcessResult extract = RunProcess(argv, {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
    EXPECT_EQ(0, extract.exit_code) << reader << ": " << extract.err;
    std::map<std::string, std::string> files;
    ProcessResult list = RunProcess({"/usr/bin/find", out, "-type", "f"});
    size_t start = 0;
    while (start < list.out.size()) {
      size_t end = list.out.find('\n', start);
      std::string path = list.out.substr(start, end - start);
      files[path.substr(out.size())] = ReadFileBytes(path);
      start = end + 1;
    }
    return files;
  }

  // What libcdio's iso-info lists of the image's Joliet tree: each folder
  // it lists as "path/" -> "" (every folder is a section of its own, so one
  // it cannot reach is missing) and each file as path -> its size.
  std::map<std::string, std::string> IsoInfoListing(const std::string& image) {
    ProcessResult list = RunProcess({"/usr/bin/iso-info", "-l", "-i", image},
                                    {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
    EXPECT_EQ(0, list.exit_code) << list.err;
    static const std::regex kFile(R"(^  - \[LSN +\d+\] +(\d+) \w{3} +\d+ \d{4} [\d:]{8}  (.*)$)");
    std::map<std::string, std::string> seen;
    std::string folder;
    size_t start = 0;
    for (size_t end; (end = list.out.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = list.out.substr(start, end - start);
      std::smatch file;
      if (line.size() > 1 && line[0] == '/' && line.back() == ':') {
        folder = line.substr(0, line.size() - 1);
        seen[folder] = "";
      } else if (std::regex_match(line, file, kFile)) {
        seen[folder + file[2].str()] = file[1].str();
      }
    }
    return seen;
  }

  // What IsoInfoListing should give for a disc whose files are `files`.
  static std::map<std::string, std::string> ListingOf(
      const std::map<std::string, std::string>& files) {
    std::map<std::string, std::string> listing = {{"/", ""}};
    for (const auto& [path, bytes] : files) {
      listing[path] = std::to_string(bytes.size());
      for (size_t slash = path.find('/', 1); slash != std::string::npos;
           slash = path.find('/', slash + 1)) {
        listing[path.substr(0, slash + 1)] = "";
      }
    }
    return listing;
  }

  TempDir dir_;
  std::string tool_;
};

TEST(PosixPathTest, ConvertsBothWaysWithCAsTheRoot) {
  struct Case {
    std::string posix;
    std::wstring windows;
  };
  const Case both_ways[] = {
      {"/home/ann/a.txt", L"C:\\home\\ann\\a.txt"},
      {"/", L"C:\\"},
      {"docs/a b.txt", L"docs\\a b.txt"},
      {"/Été/日本語/\xF0\x9F\x93\x80.iso", L"C:\\\u00C9t\u00E9\\\u65E5\u672C\u8A9E\\\U0001F4C0.iso"},
      {"", L""},
  };
  for (const Case& c : both_ways) {
    EXPECT_EQ(c.windows, qvlib::posixpath::ToWindows(c.posix)) << c.posix;
    EXPECT_EQ(c.posix, qvlib::posixpath::ToPosix(c.windows)) << c.posix;
  }
  EXPECT_EQ("/tmp/x", qvlib::posixpath::ToPosix(L"\\tmp\\x"));
  EXPECT_EQ("/tmp/x", qvlib::posixpath::ToPosix(L"c:/tmp/x"));
  EXPECT_EQ("/", qvlib::posixpath::ToPosix(L"C:"));
  // The optical drives have no POSIX form.
  EXPECT_EQ("", qvlib::posixpath::ToPosix(L"E:\\a.txt"));
  // Each byte of what is not UTF-8 (a stray continuation, an overlong
  // form, a cut sequence) travels as U+DC00 + the byte, as the library's
  // file layer names it, and comes back as that byte.
  const std::string odd = "/a\x80" "b\xC0\xAF" "c\xE6\x97";
  EXPECT_EQ(L"C:\\a\xDC80" L"b\xDCC0\xDCAF" L"c\xDCE6\xDC97",
            qvlib::posixpath::ToWindows(odd));
  EXPECT_EQ(odd, qvlib::posixpath::ToPosix(qvlib::posixpath::ToWindows(odd)));
}

TEST_F(ToolTest, DrivesListsEveryWriterWithItsMedium) {
  ProcessResult none = Run({"drives"});
  EXPECT_EQ(0, none.exit_code) << none.err;
  EXPECT_EQ(0u, none.out.find("no writers found\nTo get a writer: --emulate KIND[:IMAGE]")) << none.out;

  ProcessResult two = Run({"--emulate", "dvd-r", "--emulate", "bd-re", "drives"});
  ASSERT_EQ(0, two.exit_code) << two.err;
  EXPECT_EQ(
      "E:  ZARAZOD Emulated Writer 1.00\n"
      "    capabilities  CD, CD write-once, DVD, DVD-R family, DVD+R family,\n"
      "                  dual layer, DVD+R DL, BD, BD recordable, rewritable\n"
      "    medium        DVD-R, blank\n"
      "F:  ZARAZOD Emulated Writer 1.00\n"
      "    capabilities  CD, CD write-once, DVD, DVD-R family, DVD+R family,\n"
      "                  dual layer, DVD+R DL, BD, BD recordable, rewritable\n"
      "    medium        BD-RE, blank\n",
      two.out);

  ProcessResult json = Run({"--json", "drives"}, "[G]\nmedium = none\n");
  ASSERT_EQ(0, json.exit_code) << json.err;
  EXPECT_EQ(
      "{\"drive\":\"G\",\"name\":\"ZARAZOD Emulated Writer 1.00\",\"capabilities\":\"0x06000577\","
      "\"can_load\":true,\"tray\":\"closed, empty\",\"medium\":null}\n",
      json.out);
}

TEST_F(ToolTest, EmulatedDrivesJoinTheDrivesFileAndKeepItsMedia) {
  // The file's own drive keeps its medium, named relative to the file,
  // although the tool's combined file lives elsewhere.
  MakeDirs(dir_.File("machine"));
  WriteFileBytes(dir_.File("machine/drives.ini"), "[E]\nmedium = 0x1A ; DVD+RW\nimage = disc.iso\n");
  MakeSources();
  std::vector<std::string> env = Environment("", true);
  env.push_back("ZARAZOD_DRIVES=" + dir_.File("machine/drives.ini"));
  ProcessResult burn = RunProcess({tool_, "--emulate", "cd-r", "burn", "--drive", "E", "top.txt"},
                                  env, dir_.path());
  ASSERT_EQ(0, burn.exit_code) << burn.out << burn.err;
  EXPECT_EQ("top\n", DiscFiles(dir_.File("machine/disc.iso"))["/top.txt"]);

  ProcessResult drives = RunProcess({tool_, "--emulate", "cd-r", "drives"}, env, dir_.path());
  EXPECT_TRUE(Contains(drives.out, "E:  ZARAZOD Emulated Writer 1.00")) << drives.out;
  EXPECT_TRUE(Contains(drives.out, "medium        DVD+RW, written, rewritable")) << drives.out;
  EXPECT_TRUE(Contains(drives.out, "F:  ZARAZOD Emulated Writer 1.00")) << drives.out;
  EXPECT_TRUE(Contains(drives.out, "medium        CD-R, blank")) << drives.out;
}

TEST_F(ToolTest, BadArgumentsExitWithTwoAndDoNothing) {
  MakeSources();
  WriteFileBytes(dir_.File("back\\slash"), "x");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"burn"}, "nothing to burn"},
      {{"mkiso", "out.iso"}, "mkiso needs OUT.iso and at least one SOURCE"},
      {{"--emulate", "floppy", "drives"}, "unknown medium kind 'floppy'"},
      {{"drives", "--emulate", "dvd-r"}, "--emulate goes before the command"},
      {{"burn", "--method", "fast", "src"}, "--method is image or fly"},
      {{"burn", "--drive", "EE", "src"}, "--drive takes a drive letter"},
      {{"eject", "now"}, "unexpected operand 'now'"},
      {{"drives", "--no-verify"}, "unknown option --no-verify for this command"},
      {{"--emulate", "dvd-r:out.iso", "burn", "missing/thing"}, "source not found: missing/thing"},
      {{"--emulate", "dvd-r:out.iso", "burn", "src=/a", "nope=/b"}, "source not found: nope"},
      {{"--emulate", "dvd-r:out.iso", "burn", "back\\slash"},
       "a name with a backslash cannot be burned: back\\slash"},
      {{"--emulate", "dvd-r:out.iso", "burn", "--boot", "no.img", "src"},
       "boot image not found: no.img"},
      {{"--emulate", "dvd-r:out.iso", "burn", "--temp", "no-such-dir", "src"},
       "no such folder: no-such-dir"},
      {{"--emulate", "dvd-r:out.iso", "burn", "--drive", "K", "src"},
       "no writer at K: (writers: E:)"},
      {{"mkiso", "--temp", ".", "Image.iso", "src"},
       "OUT.iso cannot be the temporary Image.iso of --temp"},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& arg : c.args) label += arg + " ";
    ProcessResult run = Run(c.args);
    EXPECT_EQ(2, run.exit_code) << label << run.err;
    EXPECT_TRUE(Contains(run.err, "zarazod: " + c.message)) << label << "\n" << run.err;
    EXPECT_EQ("", run.out) << label;
    EXPECT_TRUE(ImageBytes(dir_.File("out.iso")).empty()) << label;
  }
}

TEST_F(ToolTest, CommandsWithoutADriveFailWithOne) {
  MakeSources();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"burn", "src"}, {"info"}, {"eject"}}) {
    ProcessResult run = Run(args);
    EXPECT_EQ(1, run.exit_code) << args[0] << run.err;
    EXPECT_EQ(0u, run.err.find("zarazod: no writer found\nTo get a writer: --emulate")) << run.err;
    EXPECT_TRUE(Contains(run.err, "ZARAZOD_DRIVES=FILE")) << run.err;
    EXPECT_TRUE(Contains(run.err, "/dev/sr*")) << run.err;
  }
}

TEST_F(ToolTest, TrayCommandsReportWhatTheDriveDid) {
  struct Case {
    std::string medium;  // the drive's `medium` key
    std::string command;
    int exit_code;
    std::string text;  // on stdout, or on stderr for a failure
  };
  const Case cases[] = {
      {"0x11", "eject", 0, "E: tray open\n"},
      {"0x11", "close", 0, "E: tray closed, medium in\n"},
      {"none", "close", 0, "E: tray closed, no medium\n"},
      {"0x11", "lock", 0, "E: locked\n"},
      {"none", "lock", 1, "zarazod: cannot lock E:, which holds no medium\n"},
      {"0x11", "unlock", 0, "E: unlocked\n"},
  };
  for (const Case& c : cases) {
    ProcessResult run = Run({c.command, "--drive", "e:"}, "[E]\nmedium = " + c.medium + "\n");
    EXPECT_EQ(c.exit_code, run.exit_code) << c.command << " " << c.medium << run.err;
    EXPECT_EQ(c.text, c.exit_code == 0 ? run.out : run.err) << c.command << " " << c.medium;
  }
}

TEST_F(ToolTest, CloseOnADriveThatCannotLoadLeavesAnOpenTrayToTheUser) {
  ProcessResult open = Run({"close", "--drive", "E"}, "[E]\ncan_load = 0\ntray = open\n");
  EXPECT_EQ(1, open.exit_code) << open.out;
  EXPECT_EQ("zarazod: E: cannot close its tray by itself; push it in by hand\n", open.err);
  EXPECT_EQ("", open.out);
  ProcessResult shut = Run({"close", "--drive", "E"}, "[E]\ncan_load = 0\ntray = closed\n");
  EXPECT_EQ(0, shut.exit_code) << shut.err;
  EXPECT_EQ("E: tray closed, medium in\n", shut.out);
}

TEST_F(ToolTest, InfoDescribesOneWriter) {
  ProcessResult run = Run({"info", "--drive", "F"}, "[E]\n[F]\nmedium = 0x09\ncan_load = 0\n");
  ASSERT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(
      "drive         F:\n"
      "name          ZARAZOD Emulated Writer 1.00\n"
      "capabilities  CD, CD write-once, DVD, DVD-R family, DVD+R family, dual layer,\n"
      "              DVD+R DL, BD, BD recordable, rewritable\n"
      "can load      no\n"
      "tray          closed, loaded\n"
      "medium        CD-R, blank\n"
      "capacity      737.0 MB\n"
      "free          737.0 MB\n",
      run.out);
  // Every line a person reads fits a terminal of 80 columns.
  for (size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << run.out.substr(start, end - start);
  }
}

// Both methods must give the same disc for the same command line, whatever
// the library's destination rules for folders are.
class ToolBurnTest : public ToolTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ToolBurnTest, WhatIsBurnedIsWhatWasAskedForAndIsVerified) {
  MakeSources();
  ProcessResult run = Run({"--emulate", "dvd-r:disc.iso", "burn", "--method", GetParam(),
                           "src=/Backup/x", "src/=flat", "top.txt",
                           "top.txt=\\Deep\\..\\Other/./", "top.txt=E:\\Drive"});
  ASSERT_EQ(0, run.exit_code) << run.out << run.err;
  EXPECT_EQ("", run.err);
  const bool image = std::string(GetParam()) == "image";
  std::vector<std::string> in_order = {"waiting for a medium in E:\n",
                                       "medium in E: DVD-R, blank\n"};
  if (image) in_order.push_back("building the image\nbuilding the image: ");
  in_order.push_back(image ? "writing the image to E:\nwriting: "
                           : "writing to E: on the fly\nwriting: ");
  for (const char* line : {"closing the disc\n", "burned to E:\n", "waiting for E: to answer\n",
                           "verifying 9 files\n", "verified E: against the sources\n"}) {
    in_order.push_back(line);
  }
  size_t at = 0;
  for (const std::string& line : in_order) {
    size_t found = run.out.find(line, at);
    EXPECT_NE(std::string::npos, found) << "'" << line << "' in order in\n" << run.out;
    if (found != std::string::npos) at = found + line.size();
  }

  const std::string data(5000, '\x5A');
  std::map<std::string, std::string> expected = {
      {"/Backup/x/src/Été 2024/Plage à l'aube.txt", "sea and fog\n"},
      {"/Backup/x/src/Été 2024/Deeper/Data.BIN", data},
      {"/Backup/x/src/Empty.txt", ""},
      {"/flat/Été 2024/Plage à l'aube.txt", "sea and fog\n"},
      {"/flat/Été 2024/Deeper/Data.BIN", data},
      {"/flat/Empty.txt", ""},
      {"/top.txt", "top\n"},
      {"/Other/top.txt", "top\n"},
      {"/Drive/top.txt", "top\n"},
  };
  EXPECT_EQ(expected, DiscFiles(dir_.File("disc.iso")));
}

INSTANTIATE_TEST_SUITE_P(Methods, ToolBurnTest, ::testing::Values("image", "fly"));

TEST_F(ToolTest, FailuresNameTheStepAndTheResult) {
  MakeSources();
  struct Case {
    std::string faults;
    int exit_code;
    std::string err;
  };
  const Case cases[] = {
      // A medium too small for the image.
      {"capacity = 20\n", 1,
       "zarazod: burning to E: failed: E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA "
       "(0xC0AA0404): the data does not fit on the medium\n"
       "zarazod: the DVD-R in E: is still blank\n"},
      {"fail_at = 25\n", 1,
       "zarazod: burning to E: failed: E_IMAPI_LOSS_OF_STREAMING (0xC0AA0300): the data did not "
       "arrive fast enough (buffer underrun)\n"
       "zarazod: the DVD-R in E: holds what was written before the stop; a write-once disc "
       "cannot be made blank again\n"},
      // Written, but the disc does not read back as the sources.
      {"unreadable = 0-100000\n", 3,
       "zarazod: verifying E: failed: E_FAIL (0x80004005): the operation failed\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string image = "image = case" + std::to_string(++n) + ".iso\n";
    ProcessResult run = Run({"burn", "src"}, "[E]\n" + image + c.faults);
    EXPECT_EQ(c.exit_code, run.exit_code) << c.faults << run.out << run.err;
    // Then where this run's log is, which holds the details.
    EXPECT_EQ(0u, run.err.find(c.err + "zarazod: the log of this run: " + dir_.File("state/zarazod/")))
        << c.faults << "\n" << run.err;
  }
}

TEST_F(ToolTest, MkisoLeavesJustTheImage) {
  MakeSources();
  ProcessResult run = Run({"mkiso", "--volume", "Holiday", "out/photos.iso", "src/=/"},
                          "[E]\nmedium = none\n");
  // The output folder must exist: nothing happens otherwise.
  EXPECT_EQ(2, run.exit_code);
  EXPECT_EQ("zarazod: no such folder: out\n", run.err);
  MakeDirs(dir_.File("out"));
  // Nor does a mistake in the sources cost the image already there.
  WriteFileBytes(dir_.File("out/photos.iso"), "an older image");
  run = Run({"mkiso", "out/photos.iso", "src/", "missing"});
  EXPECT_EQ(2, run.exit_code);
  EXPECT_EQ("an older image", ReadFileBytes(dir_.File("out/photos.iso")));

  run = Run({"mkiso", "--volume", "Holiday", "out/photos.iso", "src/=/"}, "[E]\nmedium = none\n");
  ASSERT_EQ(0, run.exit_code) << run.out << run.err;
  // The drive behind the image is none of the user's business.
  EXPECT_FALSE(Contains(run.out, "E:")) << run.out;
  EXPECT_TRUE(Contains(run.out, "verified " + dir_.File("out/photos.iso") + " against the sources\n"))
      << run.out;
  EXPECT_TRUE(Contains(run.out, "image: " + dir_.File("out/photos.iso") + " (")) << run.out;
  EXPECT_EQ(std::vector<std::string>{"photos.iso"}, ListDir(dir_.File("out")));
  std::map<std::string, std::string> files = DiscFiles(dir_.File("out/photos.iso"));
  EXPECT_EQ(3u, files.size());
  EXPECT_EQ("sea and fog\n", files["/Été 2024/Plage à l'aube.txt"]);
}

TEST_F(ToolTest, TheTemporaryImageIsKeptOnlyWhenAsked) {
  MakeSources();
  MakeDirs(dir_.File("scratch"));
  ProcessResult gone = Run({"--emulate", "dvd-r:a.iso", "burn", "--temp", "scratch/", "top.txt"});
  ASSERT_EQ(0, gone.exit_code) << gone.err;
  EXPECT_FALSE(FileExists(dir_.File("scratch/Image.iso")));

  ProcessResult kept = Run({"--emulate", "dvd-r:b.iso", "burn", "--temp", "scratch", "--keep-image",
                            "--no-verify", "top.txt"});
  ASSERT_EQ(0, kept.exit_code) << kept.err;
  EXPECT_TRUE(Contains(kept.out, "image kept: " + dir_.File("scratch/Image.iso") + "\n"));
  EXPECT_FALSE(Contains(kept.out, "verif")) << kept.out;
  std::string image = ReadFileBytes(dir_.File("scratch/Image.iso"));
  EXPECT_FALSE(image.empty());
  EXPECT_EQ(image, ReadFileBytes(dir_.File("b.iso")).substr(0, image.size()));

  // Without --temp the image lives in the tool's own folder (under
  // $TMPDIR, the test's folder here), which goes.
  ProcessResult own = Run({"--emulate", "dvd-r:c.iso", "burn", "top.txt"});
  ASSERT_EQ(0, own.exit_code) << own.err;
  for (const std::string& name : ListDir(dir_.path())) {
    bool log = name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0;
    EXPECT_FALSE(name.rfind("zarazod.", 0) == 0 && !log) << "left behind: " << name;
  }
}

// A tree holding what a disc cannot take as it is burns, verifies and ends
// 0, and the tool says what was renamed or left out: a summary line in
// text, one object per entry in JSON.
class ToolOddTreeTest : public ToolTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ToolOddTreeTest, RenamedAndLeftOutEntriesAreSummedUp) {
  const std::string long_name = std::string(120, 'l') + ".txt";
  MakeDirs(dir_.File("odd/sub"));
  WriteFileBytes(dir_.File("odd/x:1"), "colon");
  WriteFileBytes(dir_.File("odd/x?1"), "question");
  WriteFileBytes(dir_.File("odd/x*1"), "star");
  WriteFileBytes(dir_.File("odd/x_1"), "underscore");
  WriteFileBytes(dir_.File("odd/" + long_name), "long");
  WriteFileBytes(dir_.File("odd/smile \xF0\x9F\x98\x80.txt"), "emoji");
  WriteFileBytes(dir_.File("odd/sub/f.txt"), "f");
  ASSERT_EQ(0, mkfifo(dir_.File("odd/pipe").c_str(), 0644));
  ASSERT_EQ(0, symlink("..", dir_.File("odd/sub/up").c_str()));
  ASSERT_EQ(0, symlink(".", dir_.File("odd/self").c_str()));
  ASSERT_EQ(0, symlink("nowhere", dir_.File("odd/dangling").c_str()));
  ProcessResult run = Run({"--emulate", "dvd-r:disc.iso", "burn", "--method", GetParam(), "odd"});
  ASSERT_EQ(0, run.exit_code) << run.out << run.err;
  EXPECT_NE(std::string::npos,
            run.out.find("5 names changed for the disc, 4 sources left out:\n"))
      << run.out;
  // The summary names each of them.
  for (const std::string& line :
       {"  left out (a FIFO): " + dir_.File("odd/pipe") + "\n",
        "  left out (a link to nothing): " + dir_.File("odd/dangling") + "\n",
        std::string("  written to the disc as /odd/x_1"),
        "  written to the disc as /odd/smile _.txt: " +
                                                  dir_.File("odd/smile \xF0\x9F\x98\x80.txt") + "\n"}) {
    EXPECT_NE(std::string::npos, run.out.find(line)) << line << "\n" << run.out;
  }
  EXPECT_NE(std::string::npos, run.out.find("verified E: against the sources")) << run.out;
  // Each file keeps its own bytes; the one whose name was legal keeps it,
  // a long name is cut keeping its extension, a character outside the
  // BMP becomes one "_".
  const std::string cut_name = "/odd/" + std::string(103, 'l') + ".txt";
  const std::map<std::string, std::string> files = DiscFiles(dir_.File("disc.iso"), "xorriso");
  ASSERT_EQ(1u, files.count(cut_name));
  EXPECT_EQ("long", files.at(cut_name));
  EXPECT_EQ("underscore", files.at("/odd/x_1"));
  EXPECT_EQ("emoji", files.at("/odd/smile _.txt"));
  EXPECT_EQ("f", files.at("/odd/sub/f.txt"));
  std::multiset<std::string> renamed;
  for (const char* name : {"/odd/x_11", "/odd/x_12", "/odd/x_13"}) {
    ASSERT_EQ(1u, files.count(name)) << name;
    renamed.insert(files.at(name));
  }
  EXPECT_EQ((std::multiset<std::string>{"colon", "question", "star"}), renamed);
  EXPECT_EQ(7u, files.size());

  ProcessResult json = Run({"--emulate", "dvd-r:again.iso", "--json", "burn", "--method",
                            GetParam(), "odd"});
  ASSERT_EQ(0, json.exit_code) << json.err;
  size_t names = 0, left_out = 0;
  for (size_t at = 0; (at = json.out.find("\"name\":\"NAME_CHANGED\"", at)) != std::string::npos;
       ++at) {
    ++names;
  }
  for (size_t at = 0; (at = json.out.find("\"name\":\"LEFT_OUT\"", at)) != std::string::npos; ++at) {
    ++left_out;
  }
  EXPECT_EQ(5u, names) << json.out;
  EXPECT_EQ(4u, left_out) << json.out;
  EXPECT_NE(std::string::npos, json.out.find("is left out: a FIFO\"")) << json.out;

  // Both media read the same through every other reader, and libcdio lists
  // every folder (a name it cannot take makes it drop the folder whole).
  // libarchive reads no more than 103 characters of a Joliet name (the
  // most other writers record); the others read all 107.
  std::map<std::string, std::string> as_libarchive = files;
  as_libarchive.erase(cut_name);
  as_libarchive[cut_name.substr(0, 5 + 103)] = "long";
  for (const char* medium : {"disc.iso", "again.iso"}) {
    for (const std::string reader : {"bsdtar", "xorriso", "7z"}) {
      EXPECT_EQ(reader == "bsdtar" ? as_libarchive : files, DiscFiles(dir_.File(medium), reader))
          << medium << " through " << reader;
    }
    EXPECT_EQ(ListingOf(files), IsoInfoListing(dir_.File(medium))) << medium;
  }

  // The contents of a folder (odd/) are sources of their own: the FIFO and
  // a link to nothing among them reach the library, which names them, and
  // the JSON objects give each file and the counts the text line gives.
  ProcessResult contents = Run({"--emulate", "dvd-r", "burn", "--method", GetParam(), "odd/"});
  ASSERT_EQ(0, contents.exit_code) << contents.out << contents.err;
  EXPECT_NE(std::string::npos,
            contents.out.find("5 names changed for the disc, 4 sources left out"))
      << contents.out;
  // What was left out is not counted among the files to verify.
  EXPECT_NE(std::string::npos, contents.out.find("verifying 7 files\n")) << contents.out;
  ProcessResult objects =
      Run({"--emulate", "dvd-r", "--json", "burn", "--method", GetParam(), "odd/"});
  ASSERT_EQ(0, objects.exit_code) << objects.err;
  for (const std::string& part :
       {"is left out: a FIFO\",\"file\":\"" + dir_.File("odd/pipe") + "\",\"reason\":\"a FIFO\"}",
        "\"file\":\"" + dir_.File("odd/dangling") + "\",\"reason\":\"a link to nothing\"}",
        "\"file\":\"" + dir_.File("odd/x:1") + "\",\"disc_name\":\"/x_1",
        std::string("\"name\":\"VERIFY_FILE\",\"status\":2,\"phase\":\"running\",\"message\":"),
        "\"file\":\"" + dir_.File("odd/sub/f.txt") + "\"}",
        std::string("{\"step\":\"sources\",\"renamed\":5,\"left_out\":4}\n")}) {
    EXPECT_NE(std::string::npos, objects.out.find(part)) << part << "\n" << objects.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, ToolOddTreeTest, ::testing::Values("image", "fly"));

// A source that cannot be read, a file or a folder that cannot be listed,
// ends the burn with 1 before the medium is touched, naming the source and
// why. Root reads everything, so as root the tool runs as a user whom the
// permissions stop.
TEST_P(ToolOddTreeTest, AnUnreadableSourceExitsOneNamingItAndLeavesTheMediumBlank) {
  MakeSources();
  WriteFileBytes(dir_.File("src/secret"), "locked");
  MakeDirs(dir_.File("src/locked"));
  WriteFileBytes(dir_.File("src/locked/inside.txt"), "unseen");
  if (const std::string why = HandOverToUnprivileged(dir_.path()); !why.empty()) {
    GTEST_SKIP() << "no permission denial to meet: " << why;
  }
  for (const char* unreadable : {"src/secret", "src/locked"}) {
    ASSERT_EQ(0, chmod(dir_.File(unreadable).c_str(), 0));
    ProcessResult run = Run({"--emulate", "dvd-r:disc.iso", "burn", "--method", GetParam(), "src"},
                            "", true, /*unprivileged=*/true);
    EXPECT_EQ(1, run.exit_code) << unreadable << "\n" << run.out << run.err;
    EXPECT_NE(std::string::npos,
              run.err.find("zarazod: \"" + Utf8(dir_.WinPath(unreadable)) +
                           "\" cannot be read: Access is not allowed. (system error 5)\n"))
        << run.err;
    EXPECT_NE(std::string::npos, run.err.find("zarazod: the DVD-R in E: is still blank\n"))
        << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("writing")) << run.out;
    EXPECT_EQ("", ImageBytes(dir_.File("disc.iso"))) << unreadable;
    chmod(dir_.File(unreadable).c_str(), 0755);
  }
}

// Sources too large for the disc are refused before anything is built, in
// words with the sizes: more data than the medium has free, and a file of
// 4 GiB or more (sparse files: nothing is read to find out).
TEST_P(ToolOddTreeTest, SourcesTooLargeAreRefusedBeforeAnythingIsBuilt) {
  struct Case {
    const char* kind;
    uint64_t size;
    const char* said;
  } cases[] = {
      {"cd-r", 800ull << 20, "more than the 359844 sectors (736960512 bytes) free on the medium"},
      {"bd-r", 4ull << 30, "holds 4294967296 bytes; a file on a disc holds at most 4,294,967,295"},
  };
  for (const Case& c : cases) {
    MakeDirs(dir_.File("big"));
    WriteFileBytes(dir_.File("big/data.bin"), "");
    ASSERT_EQ(0, truncate(dir_.File("big/data.bin").c_str(), static_cast<off_t>(c.size)));
    ProcessResult run = Run({"--emulate", std::string(c.kind) + ":disc.iso", "burn", "--method",
                             GetParam(), "--keep-image", "big"});
    EXPECT_EQ(1, run.exit_code) << run.out << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.said)) << run.err;
    // Neither a sector of an image built nor one written.
    EXPECT_EQ(std::string::npos, run.out.find(" sectors")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("writing")) << run.out;
    unlink(dir_.File("disc.iso").c_str());
  }
}

TEST_F(ToolTest, JsonGivesOneObjectPerEventAndTheOutcomes) {
  MakeSources();
  ProcessResult run = Run({"--emulate", "cd-rw:disc.iso", "--json", "burn", "top.txt"});
  ASSERT_EQ(0, run.exit_code) << run.err;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < run.out.size()) {
    size_t end = run.out.find('\n', start);
    lines.push_back(run.out.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.front() == '{' && line.back() == '}') << line;
  }
  const std::string in_order[] = {
      "{\"event\":1,\"name\":\"WAIT_MEDIA\",\"status\":2,",
      "{\"step\":\"wait\",\"result\":\"0x00000000\",\"result_name\":\"S_OK\",\"media_type\":3,"
      "\"media_status\":1}",
      "{\"event\":21,\"name\":\"BUILD_ISO\",\"status\":1,\"phase\":\"begin\"",
      "{\"event\":24,\"name\":\"BURN_ISO\",\"status\":1,\"phase\":\"begin\"",
      "{\"event\":23,\"name\":\"WRITE_PROGRESS\",\"status\":2,\"phase\":\"running\"",
      "{\"event\":23,\"name\":\"WRITE_PROGRESS\",\"status\":3,\"phase\":\"finalizing\","
      "\"current\":100,\"total\":100,",
      "{\"step\":\"burn\",\"result\":\"0x00000000\",\"result_name\":\"S_OK\"}",
      "{\"event\":27,\"name\":\"VERIFY\",\"status\":1,\"phase\":\"begin\",\"current\":0,\"total\":1}",
      "{\"event\":27,\"name\":\"VERIFY\",\"status\":4,\"phase\":\"done\",\"current\":1,\"total\":1}",
      "{\"step\":\"verify\",\"result\":\"0x00000000\",\"result_name\":\"S_OK\"}",
  };
  size_t at = 0;
  for (const std::string& part : in_order) {
    size_t found = run.out.find(part, at);
    EXPECT_NE(std::string::npos, found) << part;
    if (found != std::string::npos) at = found + part.size();
  }
}

TEST_F(ToolTest, ATerminalGetsABarPerPhaseRedrawnInPlace) {
  MakeSources();
  if (!FileExists("/usr/bin/script")) GTEST_SKIP() << "script(1) gives the tool a terminal";
  // script(1) runs the tool on a pseudo-terminal of its own.
  ProcessResult run = RunProcess(
      {"/usr/bin/script", "-qec", "'" + tool_ + "' --emulate dvd-r burn src", "/dev/null"},
      Environment("", true), dir_.path());
  ASSERT_EQ(0, run.exit_code) << run.out << run.err;
  for (const char* bar : {"\r\033[Kbuilding  [", "\r\033[Kwriting   [####################] 100%  0.1 of 0.1 MB",
                          "\r\033[Kverifying [####################] 3 of 3 files"}) {
    EXPECT_TRUE(Contains(run.out, bar)) << bar << "\n" << run.out;
  }
  // A bar ends with its phase; the next line starts on a line of its own.
  EXPECT_TRUE(Contains(run.out, "MB  0:00 left\r\nclosing the disc\r\n")) << run.out;
}

// Starts the tool, waits until its standard output shows `cue`, sends
// SIGINT and collects the rest.
struct Interrupted {
  int exit_code = -1;
  std::string out;
  std::string err;
  bool cue_seen = false;
};

Interrupted InterruptAt(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const std::string& cwd, const std::string& cue) {
  Interrupted result;
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  for (const std::string& entry : env) {
    std::string name = entry.substr(0, entry.find('=') + 1);
    for (auto it = environment.begin(); it != environment.end();) {
      it = it->compare(0, name.size(), name) == 0 ? environment.erase(it) : it + 1;
    }
    if (entry.size() > name.size()) environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  int out_pipe[2];
  if (pipe(out_pipe) != 0) return result;
  std::string err_file = cwd + "/interrupted.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  if (spawned != 0) {
    close(out_pipe[0]);
    return result;
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buffer, static_cast<size_t>(n));
    if (!result.cue_seen && Contains(result.out, cue)) {
      result.cue_seen = true;
      kill(pid, SIGINT);
    }
  }
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.err = ReadFileBytes(err_file);
  return result;
}

TEST_F(ToolTest, RegisterAndUnregisterRunTheModulesOwnRegistration) {
  const std::string hive = dir_.File("registry.reg");
  std::vector<std::string> env = Environment("", true);
  env.push_back("ZARAZOD_REGISTRY=" + hive);
  ProcessResult reg = RunProcess({tool_, "register"}, env, dir_.path());
  ASSERT_EQ(0, reg.exit_code) << reg.out << reg.err;
  const std::string registered = ReadFileBytes(hive);
  EXPECT_TRUE(Contains(registered, "{790586A4-F02E-4703-A230-7448F2855C28}")) << registered;
  EXPECT_TRUE(Contains(registered, "ZARAZOD.QVFormatDataEvents2")) << registered;
  EXPECT_TRUE(Contains(registered, "InprocServer32")) << registered;

  ProcessResult unreg = RunProcess({tool_, "unregister"}, env, dir_.path());
  ASSERT_EQ(0, unreg.exit_code) << unreg.out << unreg.err;
  const std::string left = ReadFileBytes(hive);
  EXPECT_FALSE(Contains(left, "{790586A4-F02E-4703-A230-7448F2855C28}")) << left;
  EXPECT_FALSE(Contains(left, "ZARAZOD.QVFormatDataEvents2")) << left;
}

TEST_F(ToolTest, CtrlCEndsTheWaitForAMedium) {
  MakeSources();
  WriteFileBytes(dir_.File("machine.ini"), "[E]\nmedium = none\nimage = disc.iso\n");
  std::vector<std::string> env = Environment("", true);
  env.push_back("ZARAZOD_DRIVES=" + dir_.File("machine.ini"));
  Interrupted run = InterruptAt({tool_, "burn", "src"}, env, dir_.path(), "insert a disc");
  ASSERT_TRUE(run.cue_seen) << run.out << run.err;
  EXPECT_EQ(130, run.exit_code) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "no medium in E:; insert a disc and close the tray (Ctrl-C stops)\n"
                                "waiting stopped\n"))
      << run.out;
  EXPECT_TRUE(Contains(run.err, "zarazod: waiting for a medium in E: cancelled: E_ABORT (0x80004004): stopped\n"))
      << run.err;
  EXPECT_TRUE(ImageBytes(dir_.File("disc.iso")).empty());
}

TEST_F(ToolTest, CtrlCCancelsTheWrite) {
  // A slow drive on the real clock: the write would take minutes, so the
  // cancellation, not the end of the data, stops it.
  MakeSources();
  WriteFileBytes(dir_.File("big.bin"), std::string(4 << 20, 'b'));
  WriteFileBytes(dir_.File("machine.ini"), "[E]\nspeed = 10\nimage = disc.iso\n");
  std::vector<std::string> env = Environment("", false);
  env.push_back("ZARAZOD_DRIVES=" + dir_.File("machine.ini"));
  Interrupted run = InterruptAt({tool_, "burn", "big.bin"}, env, dir_.path(), "writing the image");
  ASSERT_TRUE(run.cue_seen) << run.out << run.err;
  EXPECT_EQ(130, run.exit_code) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, "zarazod: burning to E: cancelled: ")) << run.err;
  // What the medium holds now, read back from the drive.
  EXPECT_TRUE(Contains(run.err, "zarazod: the DVD-R in E: ")) << run.err;
  EXPECT_FALSE(Contains(run.out, "burned to E:")) << run.out;
  EXPECT_FALSE(Contains(run.out, "verifying")) << run.out;
}

}  // namespace
}  // namespace zztest
