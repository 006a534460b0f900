// zarazod blank: rewritable media made blank through the module's erase,
// write-once media and empty drives refused, a full erase's progress.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace zztest {
namespace {

// Runs the zarazod tool as a separate process for each step and checks its exit code, its output
// and the image file that stands for the medium. A medium keeps its contents from one run to the
// next through that image, so a test can burn, blank, look and burn again. Media are named either
// by --emulate on the command line or by an INI file passed through ZARAZOD_DRIVES. The clock is
// virtual, so a full erase that lasts many seconds of drive time has a known length.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each test gets its own folder, with the tool, a one-file source, the images and the logs all
// inside it.
class ToolBlankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = CopyExecutable(ZZ_ZARAZOD_PATH, dir_.path());
    MakeDirs(dir_.File("src"));
    WriteFileBytes(dir_.File("src/a.txt"), "alpha\n");
  }

  // Relative names such as src or once.iso resolve in the test's folder, which is the working
  // directory. An empty drives string means no drives file; a test then describes its medium with
  // --emulate.
  ProcessResult Run(const std::vector<std::string>& args, const std::string& drives = "") {
    std::vector<std::string> argv = {tool_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv,
                      {"TMPDIR=" + dir_.path(), "XDG_STATE_HOME=" + dir_.File("state"),
                       "ZARAZOD_CLOCK=virtual:2024-01-05T09:30:12", "ZARAZOD_DRIVES=" + drives},
                      dir_.path());
  }

  TempDir dir_;
  std::string tool_;
};

// Each rewritable kind: written, blanked (quick and full), then burned
// again without --force; its image holds nothing after the blank.
TEST_F(ToolBlankTest, ARewritableMediumIsBlankAfterwardsAndTheNextBurnNeedsNoForce) {
  struct Kind {
    const char* emulate;
    const char* name;
  } kinds[] = {{"cd-rw", "CD-RW"}, {"dvd-rw", "DVD-RW"}, {"dvd+rw", "DVD+RW"}, {"bd-re", "BD-RE"}};
  for (const Kind& kind : kinds) {
    for (const char* full : {"", "--full"}) {
      SCOPED_TRACE(std::string(kind.emulate) + " " + full);
      // Kind and image file in one argument, for instance cd-rw:cd-rw.iso. The quick and the full
      // pass of a kind share that image.
      const std::string medium = std::string(kind.emulate) + ":" + kind.emulate + ".iso";
      // The full pass finds the disc that the quick pass burned at its end, so this first burn
      // needs --force to get through.
      ASSERT_EQ(0, Run({"--emulate", medium, "burn", "--force", "src"}).exit_code);
      // Without data on the image beforehand, the empty image after the blank would prove nothing.
      ASSERT_NE("", ReadFileBytes(dir_.File(std::string(kind.emulate) + ".iso")));
      std::vector<std::string> args = {"--emulate", medium, "blank"};
      // The quick pass has an empty string here; passed on, it would reach the tool as an argument
      // of its own.
      if (*full) args.push_back(full);
      ProcessResult blank = Run(args);
      EXPECT_EQ(0, blank.exit_code) << blank.out << blank.err;
      EXPECT_EQ("blanking the disc in E:\nthe " + std::string(kind.name) + " in E: is blank\n",
                blank.out);
      EXPECT_EQ("", ReadFileBytes(dir_.File(std::string(kind.emulate) + ".iso")));
      EXPECT_TRUE(Contains(Run({"--emulate", medium, "info"}).out,
                           std::string(kind.name) + ", blank"));
      // No --force this time: the tool refuses to burn over a rewritable medium that holds data,
      // so success shows that it takes the medium for blank.
      ProcessResult burn = Run({"--emulate", medium, "burn", "src"});
      EXPECT_EQ(0, burn.exit_code) << burn.out << burn.err;
    }
  }
}

TEST_F(ToolBlankTest, WriteOnceMediaAndEmptyDrivesAreRefused) {
  ASSERT_EQ(0, Run({"--emulate", "dvd-r:once.iso", "burn", "src"}).exit_code);
  // Kept to compare once the refusals are over: a refused blank must leave the disc's bytes as
  // they were.
  const std::string written = ReadFileBytes(dir_.File("once.iso"));
  // One disc that has been burned and one that is still blank: the refusal goes by the kind of
  // medium, not by what is on it.
  struct Case {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"--emulate", "dvd-r:once.iso", "blank"},
       "zarazod: the DVD-R in E: cannot be blanked: only rewritable discs (CD-RW, DVD-RW, "
       "DVD+RW, BD-RE) can\n"},
      {{"--emulate", "bd-r", "blank", "--full"}, "zarazod: the BD-R in E: cannot be blanked"},
  };
  for (const Case& c : cases) {
    ProcessResult run = Run(c.args);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_TRUE(Contains(run.err, c.said)) << run.err;
    // Refused before anything began.
    EXPECT_FALSE(Contains(run.out, "blanking")) << run.out;
  }
  EXPECT_EQ(written, ReadFileBytes(dir_.File("once.iso")));

  WriteFileBytes(dir_.File("empty.ini"), "[E]\nmedium = none\n");
  ProcessResult empty = Run({"blank"}, dir_.File("empty.ini"));
  EXPECT_EQ(1, empty.exit_code);
  EXPECT_TRUE(Contains(empty.err, "zarazod: no medium in E: to blank")) << empty.err;

  // blank has no --force option, so this is an error in the arguments and ends with 2, where a
  // medium that cannot be blanked ends with 1.
  ProcessResult bad = Run({"--emulate", "cd-rw", "blank", "--force"});
  EXPECT_EQ(2, bad.exit_code);
}

// A full erase goes over the whole medium at the drive's pace: a line per
// tenth without a terminal, JSON objects for scripts, and the erase's own
// outcome.
TEST_F(ToolBlankTest, AFullEraseShowsItsProgress) {
  // 2,298,496 sectors at 100,000 a second: 23 s of the virtual clock.
  WriteFileBytes(dir_.File("slow.ini"),
                 "[E]\nmedium = 0x14\nstate = closed\nspeed = 100000\nimage = rw.iso\n");
  // 64 sectors of 2048 bytes, so that the closed disc has contents to erase.
  WriteFileBytes(dir_.File("rw.iso"), std::string(64 * 2048, 'x'));
  ProcessResult full = Run({"blank", "--full"}, dir_.File("slow.ini"));
  ASSERT_EQ(0, full.exit_code) << full.err;
  int tenths = 0;
  // Each search resumes one character past the last hit. The colon in the pattern keeps the
  // opening line, "blanking the disc in E:", out of the count.
  for (size_t at = 0; (at = full.out.find("\nblanking: ", at)) != std::string::npos; ++at) {
    ++tenths;
  }
  EXPECT_GE(tenths, 9) << full.out;
  EXPECT_TRUE(Contains(full.out, "blanking: 100%\nthe DVD-RW in E: is blank\n")) << full.out;

  // The first erase has emptied the image, so the second run needs its contents put back.
  WriteFileBytes(dir_.File("rw.iso"), std::string(64 * 2048, 'x'));
  ProcessResult json = Run({"--json", "blank", "--full"}, dir_.File("slow.ini"));
  ASSERT_EQ(0, json.exit_code) << json.err;
  EXPECT_TRUE(Contains(json.out, "{\"event\":46,\"name\":\"ERASE\",\"status\":1,\"phase\":\"begin\""))
      << json.out;
  // Seconds so far against seconds expected, once the drive has said how far it is.
  int running = 0;
  for (size_t at = 0; (at = json.out.find("\"name\":\"ERASE\",\"status\":2,\"phase\":\"running\",\"current\":", at)) != std::string::npos; ++at) {
    ++running;
  }
  EXPECT_GE(running, 10) << json.out;
  // 2,298,496 sectors at 100,000 a second take 22.98 seconds, which is shown as a total of 23; a
  // report at 20 proves that the count moves between the ends.
  EXPECT_TRUE(Contains(json.out, "\"phase\":\"running\",\"current\":20,\"total\":23}")) << json.out;
  EXPECT_TRUE(Contains(json.out, "\"name\":\"ERASE\",\"status\":4,\"phase\":\"done\"")) << json.out;
  // The closing object gives the result of the step as a whole, apart from the ERASE events that
  // lead up to it.
  EXPECT_TRUE(Contains(json.out, "{\"step\":\"blank\",\"result\":\"0x00000000\",\"result_name\":\"S_OK\"}\n"))
      << json.out;
}

}  // namespace
}  // namespace zztest
