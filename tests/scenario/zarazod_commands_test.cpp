// The tool's commands and options beyond burning a file set: the version
// and help, writing an image as it is, dry runs, rewritable media that hold
// data, the amount of output, where the log goes, and JSON for scripts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace zztest {
namespace {

// Drives the zarazod tool through its command line, one process per run, and checks exit codes,
// exact wording and the files left in the test's folder. Emulated media given with an image name
// keep their contents between runs, which lets a test burn in one run and inspect or overwrite in
// the next. Exit codes carry meaning throughout: 2 for a command line that cannot be acted on, 1
// for a run that is refused or fails, 3 for a disc that does not verify. Most tests use the
// fixture's Run; those that need a drives file build the environment themselves.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Counts hits from left to right, going on one character after each, so overlapping hits count
// too: "aa" is found twice in "aaa". Callers put a newline in front of the pattern to count whole
// lines.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The tool copied into the test's folder, with its logs under state/ and
// its temporary files in the folder.
class ToolCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the tool nothing else could work, so a missing build stops the test here and not at
    // some later check.
    ASSERT_TRUE(FileExists(ZZ_ZARAZOD_PATH));
    tool_ = CopyExecutable(ZZ_ZARAZOD_PATH, dir_.path());
    MakeDirs(dir_.File("src/sub"));
    WriteFileBytes(dir_.File("src/a.txt"), "alpha\n");
    // 70,000 bytes fill 34 sectors of 2048 and part of a 35th, so this file tests more than one
    // sector and an end that is not on a boundary.
    WriteFileBytes(dir_.File("src/sub/b.bin"), std::string(70000, 'b'));
  }

  // The virtual clock starts at the same instant in every run, and the empty ZARAZOD_DRIVES keeps
  // a drives file of the machine out of the test.
  ProcessResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tool_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv,
                      {"TMPDIR=" + dir_.path(), "XDG_STATE_HOME=" + dir_.File("state"),
                       "ZARAZOD_CLOCK=virtual:2024-01-05T09:30:12", "ZARAZOD_DRIVES="},
                      dir_.path());
  }

  // The folder appears with the first log, so before that the answer is an empty list and not an
  // attempt to list a missing folder.
  std::vector<std::string> Logs() {
    return FileExists(dir_.File("state/zarazod")) ? ListDir(dir_.File("state/zarazod"))
                                                  : std::vector<std::string>();
  }

  // The files of an image as bsdtar lists them.
  std::string Listing(const std::string& image) {
    return RunProcess({"/usr/bin/bsdtar", "tf", dir_.File(image)}).out;
  }

  TempDir dir_;
  std::string tool_;
};

// Help can be asked for in several forms: --help or -h after a command, the help command, and
// --help alone. All must end with 0 and begin with the usage line.
TEST_F(ToolCommandsTest, VersionAndEachCommandsHelp) {
  ProcessResult version = Run({"--version"});
  EXPECT_EQ(0, version.exit_code);
  EXPECT_EQ(std::string("zarazod ") + ZZ_PACKAGE_VERSION + "\n", version.out);

  struct Case {
    std::vector<std::string> args;
    std::string usage;
    std::string option;  // one of the command's own options
  };
  const Case cases[] = {
      {{"burn", "--help"}, "Usage: zarazod burn [OPTIONS] SOURCE[=DEST]...", "--dry-run"},
      {{"help", "write"}, "Usage: zarazod write [OPTIONS] IMAGE.iso", "--force"},
      {{"mkiso", "-h"}, "Usage: zarazod mkiso [OPTIONS] OUT.iso", "--volume NAME"},
      {{"info", "--help"}, "Usage: zarazod info [--drive L]", "--drive L"},
      {{"blank", "--help"}, "Usage: zarazod blank [--drive L] [--full]", "--full"},
      {{"--help"}, "Usage: zarazod [GLOBAL OPTIONS] COMMAND", "--log-level LEVEL"},
  };
  for (const Case& c : cases) {
    ProcessResult run = Run(c.args);
    EXPECT_EQ(0, run.exit_code) << c.usage;
    EXPECT_EQ(0u, run.out.find(c.usage)) << run.out;
    EXPECT_TRUE(Contains(run.out, c.option)) << run.out;
    // The tool's general help, asked for with a single argument, is not required to show an
    // example; the help of a command is.
    if (c.args.size() > 1) {
      EXPECT_TRUE(Contains(run.out, "\nExample:\n  zarazod ")) << run.out;
    }
    // Goes through the text line by line, from just after one newline to the next, and keeps each
    // line within 80 columns.
    for (size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
      EXPECT_LE(end - start, 80u) << run.out.substr(start, end - start);
    }
  }
  // Help is no run: it leaves no log anywhere.
  EXPECT_TRUE(Logs().empty());
  // The tool's copy lies in this folder, so a log written beside the executable would show up
  // here.
  for (const std::string& name : ListDir(dir_.path())) {
    EXPECT_EQ(std::string::npos, name.find(".log")) << name;
  }
}

// The image is burned byte for byte, not unpacked and built again, and input that is no image is
// turned away.
TEST_F(ToolCommandsTest, WriteBurnsAnImageAsItIs) {
  ProcessResult mkiso = Run({"mkiso", "made.iso", "src"});
  ASSERT_EQ(0, mkiso.exit_code) << mkiso.err;
  const std::string image = ReadFileBytes(dir_.File("made.iso"));

  ProcessResult run = Run({"--emulate", "cd-r:disc.iso", "write", "--eject", "made.iso"});
  ASSERT_EQ(0, run.exit_code) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "wrote made.iso to E:\nE: tray open\n")) << run.out;
  // The disc's file may be longer than the image, so just the part as long as the image is
  // compared.
  EXPECT_EQ(image, ReadFileBytes(dir_.File("disc.iso")).substr(0, image.size()));
  EXPECT_TRUE(Contains(Listing("disc.iso"), "src/sub/b.bin")) << Listing("disc.iso");

  // 3000 is 2048 + 952 bytes, one sector and a part of another, which cannot be a disc image.
  WriteFileBytes(dir_.File("odd.iso"), std::string(3000, 'x'));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case refused[] = {
      {{"--emulate", "cd-r:other.iso", "write", "missing.iso"}, "zarazod: image not found: missing.iso\n"},
      {{"--emulate", "cd-r:other.iso", "write", "odd.iso"},
       "zarazod: odd.iso is no disc image: its size is not a whole number of 2048-byte sectors\n"},
      {{"write"}, "zarazod: write needs the IMAGE.iso to burn\n"},
  };
  for (const Case& c : refused) {
    ProcessResult bad = Run(c.args);
    EXPECT_EQ(2, bad.exit_code) << c.err;
    // Position 0 means that the message opens the error output; more text may follow it.
    EXPECT_EQ(0u, bad.err.find(c.err)) << bad.err;
    // The medium's file is not even created, so the refusal comes before the emulated disc is
    // touched.
    EXPECT_FALSE(FileExists(dir_.File("other.iso")));
  }
}

// Lists an image file and a burned disc in the same layout: a size column twelve characters wide,
// with a dash for folders, then the rest of the entry and its name.
TEST_F(ToolCommandsTest, LsListsAnImageOrTheDiscInAWriter) {
  ASSERT_EQ(0, Run({"mkiso", "made.iso", "src"}).exit_code);
  ProcessResult root = Run({"ls", "made.iso"});
  ASSERT_EQ(0, root.exit_code) << root.err;
  // Eleven spaces and a dash: the first entry is a folder, which has no size to show.
  EXPECT_EQ(0u, root.out.find("           -  ")) << root.out;
  EXPECT_TRUE(Contains(root.out, "  src/\n")) << root.out;
  ProcessResult folder = Run({"ls", "made.iso", "/src"});
  ASSERT_EQ(0, folder.exit_code) << folder.err;
  // Folders first; sizes as the disc holds them.
  EXPECT_EQ(0u, folder.out.find("           -  ")) << folder.out;
  // The file's line directly follows the folder's. Its 6 is the length of "alpha" with the
  // newline.
  EXPECT_TRUE(Contains(folder.out, "  sub/\n           6  ")) << folder.out;
  EXPECT_TRUE(Contains(folder.out, "  a.txt\n")) << folder.out;
  // The path has a backslash and no leading slash, and still names the same folder as /src/sub.
  ProcessResult deep = Run({"--json", "ls", "made.iso", "src\\sub"});
  EXPECT_TRUE(Contains(deep.out, "{\"name\":\"b.bin\",\"folder\":false,\"size\":70000,")) << deep.out;
  // Reading leaves the image as it was, with no state beside it.
  EXPECT_FALSE(FileExists(dir_.File("made.iso.state")));

  // A destination after the equals sign is the folder that receives the source, so sub lands at
  // /Backup/sub.
  ASSERT_EQ(0, Run({"--emulate", "dvd-r:disc.iso", "burn", "src/sub=/Backup"}).exit_code);
  ProcessResult disc = Run({"--emulate", "dvd-r:disc.iso", "ls", "--drive", "E", "/Backup/sub"});
  ASSERT_EQ(0, disc.exit_code) << disc.err;
  EXPECT_TRUE(Contains(disc.out, "       70000  ")) << disc.out;

  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  };
  // A path that is missing on a readable image and a blank disc end with 1; a missing image file
  // and contradictory arguments end with 2.
  const Case refused[] = {
      {{"ls", "made.iso", "/nothing"}, 1, "zarazod: no folder /nothing on made.iso\n"},
      {{"ls", "gone.iso"}, 2, "zarazod: image not found: gone.iso\n"},
      {{"ls", "--drive", "E", "made.iso"}, 2, "zarazod: ls takes --drive or an IMAGE.iso, not both\n"},
      {{"--emulate", "dvd-r:blank.iso", "ls"}, 1, "zarazod: the DVD-R in E: is blank: no files to list\n"},
  };
  for (const Case& c : refused) {
    ProcessResult run = Run(c.args);
    EXPECT_EQ(c.exit_code, run.exit_code) << c.err << run.err;
    EXPECT_EQ(0u, run.err.find(c.err)) << run.err;
  }
}

// The same disc is offered three times: a burn onto the blank medium, a refused one and a forced
// one.
TEST_F(ToolCommandsTest, AWrittenRewritableMediumIsOverwrittenOnlyWithForce) {
  ASSERT_EQ(0, Run({"--emulate", "dvd+rw:rw.iso", "burn", "src/a.txt"}).exit_code);
  const std::string first = ReadFileBytes(dir_.File("rw.iso"));

  ProcessResult refused = Run({"--emulate", "dvd+rw:rw.iso", "burn", "src/sub"});
  EXPECT_EQ(1, refused.exit_code);
  EXPECT_TRUE(Contains(refused.err,
                       "zarazod: the DVD+RW in E: already holds data, which this burn would erase; "
                       "give --force to overwrite it\n"))
      << refused.err;
  // Equal bytes show that the refusal came before anything was erased or written.
  EXPECT_EQ(first, ReadFileBytes(dir_.File("rw.iso")));

  ProcessResult forced = Run({"--emulate", "dvd+rw:rw.iso", "burn", "--force", "src/sub"});
  ASSERT_EQ(0, forced.exit_code) << forced.err;
  EXPECT_TRUE(Contains(Listing("rw.iso"), "sub/b.bin"));
  // A forced burn replaces the old contents and does not add to them, so the file from the first
  // burn is gone.
  EXPECT_FALSE(Contains(Listing("rw.iso"), "a.txt"));
}

// A dry run has to count, measure and judge as the burn would, while the disc, the closed disc and
// the older image file stay as they were.
TEST_F(ToolCommandsTest, DryRunsMeasureAndWriteNothing) {
  ProcessResult burn = Run({"--emulate", "cd-r:disc.iso", "burn", "--dry-run", "src"});
  ASSERT_EQ(0, burn.exit_code) << burn.err;
  // The two files are a.txt and b.bin, the two folders src itself and src/sub.
  EXPECT_TRUE(Contains(burn.out, "would burn 2 files in 2 folders: 0.1 MB")) << burn.out;
  EXPECT_TRUE(Contains(burn.out, "the CD-R in E: has 737.0 MB free of 737.0 MB; it fits\n"))
      << burn.out;
  EXPECT_TRUE(Contains(burn.out, "nothing written (--dry-run)\n"));
  // An image file may exist as long as it is empty; what must not be there is data.
  EXPECT_FALSE(FileExists(dir_.File("disc.iso")) && !ReadFileBytes(dir_.File("disc.iso")).empty());

  // A closed write-once disc has no room left.
  ASSERT_EQ(0, Run({"--emulate", "dvd-r:full.iso", "burn", "src/a.txt"}).exit_code);
  const std::string written = ReadFileBytes(dir_.File("full.iso"));
  ProcessResult full = Run({"--emulate", "dvd-r:full.iso", "burn", "--dry-run", "src"});
  // A dry run that finds too little room ends with 1, so a script can use it as a test before the
  // burn.
  EXPECT_EQ(1, full.exit_code);
  EXPECT_TRUE(Contains(full.out, "; it does not fit\n")) << full.out;
  EXPECT_EQ(written, ReadFileBytes(dir_.File("full.iso")));

  // By the burn's own rules: what is neither file nor folder is named, a
  // link back up is not followed round and round, and a name the disc
  // cannot hold is given with the name it gets.
  MakeDirs(dir_.File("odd/deep"));
  WriteFileBytes(dir_.File("odd/deep/x;1"), "semicolon");
  ASSERT_EQ(0, RunProcess({"/usr/bin/mkfifo", dir_.File("odd/pipe")}).exit_code);
  // A link's target is resolved from the folder that holds it: "up" leads to odd, the parent of
  // deep.
  ASSERT_EQ(0, symlink("..", dir_.File("odd/deep/up").c_str()));
  // This one goes up and comes back down to deep, the folder it lies in, so following it would
  // never end either.
  ASSERT_EQ(0, symlink("../deep", dir_.File("odd/deep/again").c_str()));
  // What is left out is reported but is no failure: the run ends with 0 and counts x;1 as the one
  // file in the two folders odd and odd/deep.
  ProcessResult odd = Run({"--emulate", "cd-r", "burn", "--dry-run", "odd"});
  EXPECT_EQ(0, odd.exit_code) << odd.err;
  EXPECT_TRUE(Contains(odd.out, "would burn 1 files in 2 folders")) << odd.out;
  const std::string loop = "  left out (a link that loops back to a folder above it): ";
  // The notes name the source by its full path. The last one also shows the replacement: the
  // semicolon becomes an underscore, so x;1 is x_1 on the disc.
  for (const std::string& note : {"  left out (a FIFO): " + dir_.File("odd/pipe") + "\n",
                                  loop + dir_.File("odd/deep/up") + "\n",
                                  loop + dir_.File("odd/deep/again") + "\n",
                                  "  written to the disc as /odd/deep/x_1: " +
                                      dir_.File("odd/deep/x;1") + "\n"}) {
    EXPECT_TRUE(Contains(odd.out, note)) << note << odd.out;
  }

  // An older image stays as it was.
  WriteFileBytes(dir_.File("old.iso"), "older");
  ProcessResult mkiso = Run({"mkiso", "--dry-run", "old.iso", "src"});
  EXPECT_EQ(0, mkiso.exit_code) << mkiso.err;
  EXPECT_TRUE(Contains(mkiso.out, "would burn 2 files in 2 folders")) << mkiso.out;
  EXPECT_EQ("older", ReadFileBytes(dir_.File("old.iso")));
}

// The drive's own counts, not the kind's nominal size: a small medium, then
// the same medium once a burn has closed it.
TEST_F(ToolCommandsTest, InfoShowsTheMediumsSizeAndFreeSpace) {
  // 1000 sectors of 2048 bytes are 2,048,000 bytes, shown as 2.0 MB. No medium is named, and the
  // drive then holds a DVD-R, as the output below expects.
  WriteFileBytes(dir_.File("machine.ini"), "[E]\ncapacity = 1000\nimage = small.iso\n");
  // Does what the fixture's Run does, but with ZARAZOD_DRIVES naming the file above.
  auto run = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tool_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv,
                      {"TMPDIR=" + dir_.path(), "XDG_STATE_HOME=" + dir_.File("state"),
                       "ZARAZOD_CLOCK=virtual:2024-01-05T09:30:12",
                       "ZARAZOD_DRIVES=" + dir_.File("machine.ini")},
                      dir_.path());
  };
  ProcessResult blank = run({"info"});
  ASSERT_EQ(0, blank.exit_code) << blank.err;
  EXPECT_TRUE(Contains(blank.out, "medium        DVD-R, blank\ncapacity      2.0 MB\nfree          2.0 MB\n"))
      << blank.out;
  ProcessResult fits = run({"burn", "--dry-run", "src"});
  EXPECT_EQ(0, fits.exit_code) << fits.err;
  EXPECT_TRUE(Contains(fits.out, "has 2.0 MB free of 2.0 MB; it fits\n")) << fits.out;
  // 3,000,000 bytes against the 2,048,000 that the medium holds.
  WriteFileBytes(dir_.File("big.bin"), std::string(3000000, 'x'));
  ProcessResult too_big = run({"burn", "--dry-run", "big.bin"});
  EXPECT_EQ(1, too_big.exit_code);
  EXPECT_TRUE(Contains(too_big.out, "has 2.0 MB free of 2.0 MB; it does not fit\n")) << too_big.out;

  ASSERT_EQ(0, run({"burn", "src/a.txt"}).exit_code);
  ProcessResult closed = run({"info"});
  // The capacity is unchanged after the burn, while the free space is gone although a.txt took
  // very little: the disc is closed.
  EXPECT_TRUE(Contains(closed.out, "medium        DVD-R, written\ncapacity      2.0 MB\nfree          none\n"))
      << closed.out;
}

// Output here goes to a pipe, so progress comes as separate lines. An emulated CD-R without an
// image name is blank in each run, which lets the same burn be repeated without an overwrite.
TEST_F(ToolCommandsTest, QuietVerboseAndLinesWithoutATerminal) {
  ProcessResult quiet = Run({"--emulate", "cd-r", "burn", "-q", "src"});
  EXPECT_EQ(0, quiet.exit_code) << quiet.err;
  EXPECT_EQ("", quiet.out);
  // Quiet covers the error output as well when nothing goes wrong.
  EXPECT_EQ("", quiet.err);

  ProcessResult normal = Run({"--emulate", "cd-r", "burn", "src"});
  ASSERT_EQ(0, normal.exit_code) << normal.err;
  // A line per tenth of the write at least, each with the amount written.
  EXPECT_GE(Count(normal.out, "\nwriting: "), 10u) << normal.out;
  EXPECT_TRUE(Contains(normal.out, "writing: 50%, ")) << normal.out;
  EXPECT_TRUE(Contains(normal.out, "writing: 100%, 0.1 of 0.1 MB")) << normal.out;
  EXPECT_FALSE(Contains(normal.out, "event ")) << normal.out;

  // The check too: a line per tenth of the files, not one per file.
  MakeDirs(dir_.File("many"));
  // 40 files make four to each tenth. A line per file would give 40 lines and break the upper
  // limit of 11 below.
  for (int i = 0; i < 40; ++i) {
    WriteFileBytes(dir_.File("many/f" + std::to_string(i) + ".txt"), std::to_string(i));
  }
  ProcessResult many = Run({"--emulate", "cd-r", "burn", "many"});
  ASSERT_EQ(0, many.exit_code) << many.err;
  EXPECT_LE(Count(many.out, "\nverifying: "), 11u) << many.out;
  EXPECT_GE(Count(many.out, "\nverifying: "), 10u) << many.out;
  // The last line gives the full count, so the check did reach the final file even though most
  // files get no line of their own.
  EXPECT_TRUE(Contains(many.out, "verifying: 40 of 40 files\n")) << many.out;

  ProcessResult verbose = Run({"-v", "--emulate", "cd-r", "burn", "src"});
  ASSERT_EQ(0, verbose.exit_code) << verbose.err;
  // Events appear by name with -v; the normal run above must not show them.
  EXPECT_TRUE(Contains(verbose.out, "event WRITE_PROGRESS running ")) << verbose.out;
  EXPECT_TRUE(Contains(verbose.out, "event VERIFY done ")) << verbose.out;
}

// Logs collect in the state folder across runs, and old ones are removed to keep the number down.
TEST_F(ToolCommandsTest, LogsGoToTheStateFolderAndTheLastTwentyStay) {
  ASSERT_EQ(0, Run({"drives"}).exit_code);
  std::vector<std::string> logs = Logs();
  ASSERT_EQ(1u, logs.size());
  EXPECT_EQ(0u, logs[0].rfind("zarazod.", 0)) << logs[0];
  // Nothing beside the executable.
  for (const std::string& name : ListDir(dir_.path())) {
    EXPECT_EQ(std::string::npos, name.find(".log")) << name;
  }
  // With the first run that makes 23 logged runs, three more than are kept.
  for (int i = 0; i < 22; ++i) Run({"drives"});
  EXPECT_EQ(20u, Logs().size());

  Run({"--log-level", "off", "drives"});
  EXPECT_EQ(20u, Logs().size());
  ProcessResult bad = Run({"--log-level", "loud", "drives"});
  EXPECT_EQ(2, bad.exit_code);
  EXPECT_TRUE(Contains(bad.err, "--log-level is off, error, warning, info or trace, not 'loud'"));

  // A failed run says where its log is.
  WriteFileBytes(dir_.File("machine.ini"), "[E]\ncapacity = 5\nimage = small.iso\n");
  ProcessResult too_big = RunProcess(
      {tool_, "burn", "src"},
      {"TMPDIR=" + dir_.path(), "XDG_STATE_HOME=" + dir_.File("state"),
       "ZARAZOD_DRIVES=" + dir_.File("machine.ini")},
      dir_.path());
  EXPECT_EQ(1, too_big.exit_code);
  // Just the beginning of the log's path is compared, because the rest of its name depends on the
  // run.
  EXPECT_TRUE(Contains(too_big.err, "zarazod: the log of this run: " + dir_.File("state/zarazod/zarazod.")))
      << too_big.err;
}

// Writing succeeds and reading back fails, so the run gets as far as the check and ends with 3,
// the code that sets a bad copy apart from a burn that did not happen.
TEST_F(ToolCommandsTest, AVerificationFailureCountsFilesAndSaysWhatDiffered) {
  // The unreadable range starts at 0 and reaches far past the little that src takes up, so the
  // first file checked already fails.
  WriteFileBytes(dir_.File("machine.ini"), "[E]\nunreadable = 0-100000\nimage = bad.iso\n");
  ProcessResult run = RunProcess(
      {tool_, "burn", "src"},
      {"TMPDIR=" + dir_.path(), "XDG_STATE_HOME=" + dir_.File("state"),
       "ZARAZOD_CLOCK=virtual:2024-01-05T09:30:12", "ZARAZOD_DRIVES=" + dir_.File("machine.ini")},
      dir_.path());
  EXPECT_EQ(3, run.exit_code) << run.err;
  // The disc's copy is the one that cannot be read, and it is named.
  EXPECT_TRUE(Contains(run.out, "verifying 2 files\nverification error at file 1 of 2 "
                                "(/src/a.txt on the disc): a file is "
                                "missing on the disc or cannot be read\n"))
      << run.out;
}

// With --json even an error in the arguments is an object on standard output, and it carries the
// exit code, so a script can read one stream.
TEST_F(ToolCommandsTest, JsonForScripts) {
  ProcessResult bad = Run({"--json", "burn"});
  EXPECT_EQ(2, bad.exit_code);
  EXPECT_EQ("{\"step\":\"arguments\",\"error\":\"nothing to burn: give at least one SOURCE\",\"exit\":2}\n",
            bad.out);

  ProcessResult run = Run({"--emulate", "cd-r", "--json", "burn", "src"});
  ASSERT_EQ(0, run.exit_code) << run.err;
  // The library's request for the callback is plumbing, not an event.
  EXPECT_FALSE(Contains(run.out, "GET_CALLBACK")) << run.out;
  EXPECT_TRUE(Contains(run.out, "\"name\":\"VERIFY\"")) << run.out;
}

}  // namespace
// A folder's entries given by "DIR/" one by one: a name that is not UTF-8
// is burned and checked as it is inside a folder, by both methods.
TEST_F(ToolCommandsTest, ANameThatIsNotUtf8BurnsWhenGivenByItself) {
  MakeDirs(dir_.File("odd"));
  // The byte FF occurs nowhere in valid UTF-8, while Linux file names may hold any byte but a
  // slash and zero. The dot after it is no hex digit, so the escape ends there.
  WriteFileBytes(dir_.File("odd/bad\xFF.txt"), "not utf-8");
  for (const char* method : {"image", "fly"}) {
    ProcessResult run = Run({"--emulate", "cd-r", "burn", "--method", method, "odd/"});
    // A failed EXPECT lets the loop go on, so both methods are tried in one run.
    EXPECT_EQ(0, run.exit_code) << method << "\n" << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "verifying: 1 of 1 files\n")) << method << "\n" << run.out;
  }
}

}  // namespace zztest
