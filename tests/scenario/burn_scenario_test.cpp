// A host linked against the module waits for a disc, burns a file set and
// verifies it, on emulated drives described by a drives file, as an
// application does. What reached the disc is read back with bsdtar, which
// knows nothing of the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace zztest {
namespace {

using Lines = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;  // path -> bytes

// What one run of the host printed.
struct HostRun {
  ProcessResult process;
  Lines lines;

  // "C/S@STATE" for each event, with runs of one repeated entry folded (the
  // progress counts depend on sizes), and the step lines as printed.
  Lines Trace() const {
    Lines trace;
    for (const std::string& line : lines) {
      std::string entry = line;
      if (line.compare(0, 6, "event ") == 0) {
        std::istringstream in(line.substr(6));
        std::string code, state;
        in >> code >> state;
        entry = code + state;
      } else if (line.compare(0, 8, "writers ") == 0) {
        continue;
      }
      if (trace.empty() || trace.back() != entry) trace.push_back(entry);
    }
    return trace;
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& line : lines) n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
};

Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The wait for a disc that is in the drive from the start.
Lines WaitLoaded(const std::string& type) {
  return {"1/2@18", "10/1@18", "10/4@18", "1/2@18", "31/0@18", "1/4@18",
          "wait 00000000 type=" + type + " status=1 @0"};
}
const Lines kImageBurn = {"21/1@5",  "21/2@2",  "21/4@3",  "24/1@3", "35/0@10",
                          "23/2@10", "23/3@10", "35/0@10", "24/4@6", "burn 00000000 @6"};
const Lines kFlyBurn = {"25/1@5", "35/0@11", "23/2@11",
                        "23/3@11", "25/4@6", "burn 00000000 @6"};
// The five source files, each named (45) just before it is counted.
const Lines kGoodVerify = {"18/0@14", "27/1@14", "45/2@14", "27/2@14", "45/2@14", "27/2@14",
                           "45/2@14", "27/2@14", "45/2@14", "27/2@14", "45/2@14", "27/2@14",
                           "27/4@14", "verify 00000000 @0"};

class BurnScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = CopyExecutable(std::string(ZZ_HOSTS_DIR) + "/burn_host", dir_.path(), "BurnHost");
    MakeDirs(dir_.File("src/Photos/Sub"));
    MakeDirs(dir_.File("src/Pics"));
    MakeDirs(dir_.File("tmp"));
    std::string big;
    for (int i = 0; big.size() < 300000; ++i) big += "block " + std::to_string(i * 7919) + "\n";
    sources_ = {
        {"Photos/a.txt", "hello photos\n"},
        {"Photos/Sub/big.bin", big},
        {"Photos/Größe Überlänge – ein längerer Name.txt", "non-ASCII name\n"},
        {"Pics/p.txt", "pics\n"},
        {"note.txt", "a note\n"},
        {"empty.txt", ""},
    };
    for (const auto& [path, bytes] : sources_) WriteFileBytes(dir_.File("src/" + path), bytes);
  }

  // One drive E whose medium is E.iso beside the drives file; `keys` are
  // further lines of its section.
  void DescribeDrive(const std::string& keys) {
    WriteFileBytes(dir_.File("drives.ini"), "[E]\nimage = E.iso\n" + keys);
  }

  std::string Src(const std::string& relative) const {
    return Utf8(dir_.WinPath("src/" + relative));
  }
  std::string Pair(const std::string& source, const std::string& burn,
                   const std::string& verify) const {
    return "pair=" + Src(source) + "|" + burn + "|" + verify;
  }
  // The file set of most tests: the photos folder takes its own place,
  // \Backup\Photos, and is verified in the folder that holds it.
  Lines FileSet() const {
    return {Pair("Photos", "\\Backup\\Photos", "\\Backup"), Pair("note.txt", "\\Docs", "\\Docs"),
            Pair("empty.txt", "\\", "\\")};
  }
  Tree FileSetOnDisc() const {
    Tree tree;
    for (const auto& [path, bytes] : sources_) {
      if (path.compare(0, 7, "Photos/") == 0) tree["Backup/" + path] = bytes;
    }
    tree["Docs/note.txt"] = sources_.at("note.txt");
    tree["empty.txt"] = "";
    return tree;
  }

  HostRun Run(const Lines& arguments) {
    Lines argv = {host_, ZZ_MODULE_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    HostRun run;
    run.process = RunProcess(argv,
                             {"ZARAZOD_CLOCK=virtual:2024-01-05T09:30:12", "TZ=UTC",
                              "ZARAZOD_DRIVES=" + dir_.File("drives.ini")},
                             dir_.path());
    std::istringstream out(run.process.out);
    for (std::string line; std::getline(out, line);) run.lines.push_back(line);
    return run;
  }

  // Every file on the medium, as bsdtar extracts it.
  Tree Medium() {
    const std::string out = dir_.File("extracted-" + std::to_string(++extractions_));
    MakeDirs(out);
    // A UTF-8 locale, so that bsdtar writes the Joliet names as they are.
    ProcessResult tar =
        RunProcess({"/usr/bin/bsdtar", "-xf", dir_.File("E.iso"), "-C", out}, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(0, tar.exit_code) << tar.err;
    Tree tree;
    Collect(out, "", &tree);
    return tree;
  }

  bool TempImageExists() const { return FileExists(dir_.File("tmp/Image.iso")); }
  std::string Temp(const std::string& suffix = "") const {
    return "temp=" + Utf8(dir_.WinPath("tmp")) + suffix;
  }

  TempDir dir_;
  std::string host_;
  Tree sources_;

 private:
  int extractions_ = 0;

  // Files only: an empty folder leaves no trace.
  static void Collect(const std::string& root, const std::string& relative, Tree* tree) {
    for (const std::string& name : ListDir(relative.empty() ? root : root + "/" + relative)) {
      const std::string path = relative.empty() ? name : relative + "/" + name;
      if (FileExists(root + "/" + path + "/.")) {
        Collect(root, path, tree);
      } else {
        (*tree)[path] = ReadFileBytes(root + "/" + path);
      }
    }
  }
};

// --- The whole burn, both methods, several kinds of media. ---

struct MediumCase {
  const char* name;
  const char* profile;     // the drives file's medium
  const char* media_type;  // what the wait reports
  bool on_the_fly;
};

class BurnMediaTest : public BurnScenarioTest,
                      public ::testing::WithParamInterface<MediumCase> {};

TEST_P(BurnMediaTest, WaitBurnVerifyPutsTheSourcesOnTheDisc) {
  const MediumCase& c = GetParam();
  DescribeDrive(std::string("medium = ") + c.profile + "\n");
  Lines arguments = FileSet();
  arguments.push_back(Temp());
  if (c.on_the_fly) arguments.push_back("method=fly");
  for (const char* step : {"wait", "burn", "verify"}) arguments.push_back(step);

  HostRun run = Run(arguments);
  ASSERT_EQ(0, run.process.exit_code) << run.process.out << run.process.err;
  EXPECT_EQ(Concat({WaitLoaded(c.media_type), c.on_the_fly ? kFlyBurn : kImageBurn, kGoodVerify}),
            run.Trace());
  // One verification event per file, and the end counts them all.
  EXPECT_EQ(5, run.Count("event 27/2 "));
  EXPECT_EQ(1, run.Count("event 27/4 @14 5/5"));
  EXPECT_EQ(FileSetOnDisc(), Medium());
  EXPECT_FALSE(TempImageExists());
}

INSTANTIATE_TEST_SUITE_P(
    Media, BurnMediaTest,
    ::testing::Values(MediumCase{"CdR", "0x09", "0x6", false},
                      MediumCase{"DvdR", "0x11", "0x30", false},
                      MediumCase{"DvdPlusRw", "0x1A", "0x51", false},
                      MediumCase{"BdR", "0x41", "0x6000000", false},
                      MediumCase{"CdRw", "0x0A", "0x3", true},
                      MediumCase{"DvdR", "0x11", "0x30", true},
                      MediumCase{"DvdPlusR", "0x1B", "0x50", true},
                      MediumCase{"BdRe", "0x43", "0x6000001", true}),
    [](const ::testing::TestParamInfo<MediumCase>& info) {
      return std::string(info.param.name) + (info.param.on_the_fly ? "OnTheFly" : "ThroughImage");
    });

// --- The temporary image. ---

struct TempImageCase {
  const char* suffix;  // after the temporary folder
  bool keep;
};

class TempImageTest : public BurnScenarioTest,
                      public ::testing::WithParamInterface<TempImageCase> {};

TEST_P(TempImageTest, KeptOrDeletedInTheSameFolderWithOrWithoutABackslash) {
  const TempImageCase& c = GetParam();
  DescribeDrive("medium = 0x11\n");
  Lines arguments = FileSet();
  arguments.push_back(Temp(c.suffix));
  if (c.keep) arguments.push_back("keep");
  arguments.push_back("wait");
  arguments.push_back("burn");
  HostRun run = Run(arguments);
  ASSERT_EQ(0, run.process.exit_code) << run.process.out << run.process.err;
  ASSERT_EQ(c.keep, TempImageExists());
  EXPECT_EQ(c.keep ? Lines{"Image.iso"} : Lines{}, ListDir(dir_.File("tmp")));
  if (c.keep) {
    // The disc holds exactly the image that was built.
    EXPECT_EQ(ReadFileBytes(dir_.File("tmp/Image.iso")), ReadFileBytes(dir_.File("E.iso")));
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, TempImageTest,
                         ::testing::Values(TempImageCase{"", false}, TempImageCase{"\\", false},
                                           TempImageCase{"", true}, TempImageCase{"\\", true}));

// --- Failures. ---

TEST_F(BurnScenarioTest, UnreadableMediumFailsTheVerification) {
  // Inside the data of big.bin, which fills most of the disc.
  DescribeDrive("medium = 0x11\nunreadable = 150-160\n");
  Lines arguments = FileSet();
  for (const char* step : {"wait", "burn", "verify"}) arguments.push_back(step);
  HostRun run = Run(arguments);
  EXPECT_EQ(1, run.process.exit_code);
  Lines trace = run.Trace();
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(1, run.Count("burn 00000000 @6"));
  EXPECT_EQ((Lines{"27/6@14", "verify 80004005 @15"}), Lines(trace.end() - 2, trace.end()));
}

// A disc too small for the files' data alone is refused before an image is
// built or a sector written, by either method, with the sizes in words.
TEST_F(BurnScenarioTest, DiscTooSmallIsRefusedBeforeAnythingIsBuilt) {
  for (const char* method : {"method=image", "method=fly"}) {
    SCOPED_TRACE(method);
    WriteFileBytes(dir_.File("E.iso"), "");  // a new blank disc for each
    DescribeDrive("medium = 0x11\ncapacity = 100\n");
    Lines arguments = FileSet();
    arguments.push_back(Temp());
    for (const char* step : {method, "wait", "burn", "verify"}) arguments.push_back(step);
    HostRun run = Run(arguments);
    EXPECT_EQ(1, run.process.exit_code);
    Lines trace = run.Trace();
    auto has = [&trace](const std::string& prefix) {
      return std::any_of(trace.begin(), trace.end(), [&prefix](const std::string& t) {
        return t.compare(0, prefix.size(), prefix) == 0;
      });
    };
    EXPECT_TRUE(has("44/6@")) << run.process.out;
    for (const char* never : {"21/2@", "24/1@", "25/1@"}) EXPECT_FALSE(has(never)) << never;
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ("@7", trace.back().substr(trace.back().size() - 2));
    EXPECT_EQ(0, run.Count("verify"));
  }
  EXPECT_FALSE(TempImageExists());
}

// --- Cancelling each phase. ---

TEST_F(BurnScenarioTest, AbortWhileWaitingForADisc) {
  DescribeDrive("medium = none\n");
  HostRun run = Run({"abort-at=38/2", "wait", "burn"});
  EXPECT_EQ(1, run.process.exit_code);
  EXPECT_EQ((Lines{"1/2@18", "10/1@18", "10/4@18", "11/0@18", "38/2@18", "1/5@18",
                   "wait 80004004 type=0x0 status=0 @19"}),
            run.Trace());
}

struct CancelCase {
  const char* name;
  Lines settings;
  Lines expected_tail;  // the last entries of the trace
};

class CancelTest : public BurnScenarioTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, EndsInTheFailedStateOfItsPhase) {
  const CancelCase& c = GetParam();
  // A throttled drive, so that the write reports progress before it ends.
  DescribeDrive("medium = 0x11\nspeed = 50\n");
  Lines arguments = FileSet();
  arguments.push_back(Temp());
  arguments.insert(arguments.end(), c.settings.begin(), c.settings.end());
  for (const char* step : {"wait", "burn", "verify"}) arguments.push_back(step);
  HostRun run = Run(arguments);
  EXPECT_EQ(1, run.process.exit_code);
  Lines trace = run.Trace();
  ASSERT_GE(trace.size(), c.expected_tail.size()) << run.process.out;
  EXPECT_EQ(c.expected_tail, Lines(trace.end() - c.expected_tail.size(), trace.end()))
      << run.process.out;
}

INSTANTIATE_TEST_SUITE_P(
    Phases, CancelTest,
    ::testing::Values(
        CancelCase{"Build", {"abort-at=21/2"}, {"21/4@4", "burn 80004004 @7"}},
        CancelCase{"ImageWrite",
                   {"abort-at=23/2#3", "cancel-at=23/2#3"},
                   {"24/5@10", "24/6@7", "24/4@7", "burn c0aa0002 @7"}},
        CancelCase{"OnTheFlyWrite",
                   {"method=fly", "abort-at=23/2#3", "cancel-at=23/2#3"},
                   {"25/5@11", "25/4@7", "burn c0aa0002 @7"}},
        CancelCase{"Verify", {"abort-at=27/1"}, {"27/1@14", "verify 80004004 @15"}}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

// --- Where a folder lands. ---

// Through an image a folder takes its destination's place whatever its own
// name; on the fly it enters below that destination's parent under its own
// name, which is where the verifier looks for it.
TEST_F(BurnScenarioTest, FolderDestinationDiffersBetweenTheMethods) {
  struct Case {
    const char* method;
    const char* burn;  // the destination given to Burn
    const char* verify;
    const char* on_disc;
    int exit_code;  // 1: the verifier did not find the folder
  } const cases[] = {
      {"method=image", "\\Backup\\Photos", "\\Backup", "Backup/Photos/p.txt", 1},
      {"method=fly", "\\Backup\\Photos", "\\Backup", "Backup/Pics/p.txt", 0},
      // A first-level destination puts the folder in the root.
      {"method=fly", "\\Photos", "\\", "Pics/p.txt", 0},
      {"method=image", "\\Pics", "\\", "Pics/p.txt", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.burn);
    WriteFileBytes(dir_.File("E.iso"), "");
    DescribeDrive("medium = 0x11\n");
    HostRun run = Run(
        {Pair("Pics", c.burn, c.verify), Temp(), c.method, "wait", "burn", "verify"});
    EXPECT_EQ(c.exit_code, run.process.exit_code) << run.process.out;
    EXPECT_EQ(1, run.Count("burn 00000000 @6"));
    EXPECT_EQ((Tree{{c.on_disc, "pics\n"}}), Medium());
  }
}

}  // namespace
}  // namespace zztest
