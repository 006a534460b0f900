// The zarazod tool where processes meet on one drive and on its stored
// state: a second writer, a writer killed mid-write, and what the tool may
// and may not touch.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "tool_environment.h"

extern char** environ;

namespace zztest {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

long long SizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// "C:\\tmp\\...\\name" for a POSIX path, as a drives file written on
// Windows has it.
std::string ToWindowsPathForIni(const std::string& posix) {
  std::string path = "C:" + posix;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The tool in a folder of its own, its log kept to errors.
class SharedDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = CopyExecutable(ZZ_ZARAZOD_PATH, dir_.path());
    WriteFileBytes(dir_.File("QV_LOG.INI"), "[log]\nloglevel=1\n");
    WriteFileBytes(dir_.File("drives.ini"), "");
  }

  // The environment of a run: the drives file (when given) and the clock.
  std::vector<std::string> Environment(const std::string& drives_ini, bool virtual_clock) const {
    return ToolEnvironment(dir_, "drives.ini", drives_ini, virtual_clock);
  }

  ProcessResult Run(const std::vector<std::string>& args, const std::string& drives_ini = "") {
    std::vector<std::string> argv = {tool_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, Environment(drives_ini, true), dir_.path());
  }

  // Starts the tool on the real clock without waiting for it; its output
  // goes to files in the test's folder.
  pid_t Start(const std::vector<std::string>& args, const std::string& drives_ini) {
    std::vector<std::string> argv = {tool_};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::vector<std::string> extra = Environment(drives_ini, false);
    std::vector<std::string> env = extra;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string& own : extra) {
        replaced = replaced || entry.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0;
      }
      if (!replaced) env.push_back(entry);
    }
    std::vector<char*> argp, envp;
    for (std::string& a : argv) argp.push_back(&a[0]);
    for (std::string& e : env) envp.push_back(&e[0]);
    argp.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, dir_.File("first.out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, dir_.File("first.err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // Waits (up to a minute) until `done` holds or the process has ended.
  static bool WaitUntil(pid_t pid, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  static void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
  }

  TempDir dir_;
  std::string tool_;
};

// One process writes a DVD-R slowly; a second burn to the same drive is
// refused before it writes anything, the first is killed mid-write, and the
// next process finds a medium that holds data, not a blank one.
TEST_F(SharedDriveTest, ASecondBurnIsRefusedAndAKilledWriteLeavesAWrittenMedium) {
  MakeDirs(dir_.File("big"));
  WriteFileBytes(dir_.File("big/data.bin"), std::string(16 << 20, 'b'));
  WriteFileBytes(dir_.File("small.txt"), "second\n");
  const std::string image = dir_.File("E.iso");
  // 64 sectors a second: the first write takes minutes, in blocks of 64
  // sectors that reach the image at once.
  const std::string slow = "[E]\nmedium = 0x11\nimage = E.iso\nspeed = 64\n";
  // On the fly, since a write through an image file takes that file over
  // whole at its end and the medium's image shows nothing before.
  const pid_t first = Start({"burn", "--no-verify", "--method", "fly", "big"}, slow);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitUntil(first, [&] { return SizeOf(image) > 0; }))
      << ReadFileBytes(dir_.File("first.err"));
  const std::string mid_write = ReadFileBytes(image);

  ProcessResult listed = Run({"drives"}, slow);
  EXPECT_TRUE(Contains(listed.out, "medium        in use by another program")) << listed.out;
  ProcessResult second = Run({"burn", "--no-verify", "small.txt"}, slow);
  EXPECT_EQ(1, second.exit_code) << second.out << second.err;
  EXPECT_TRUE(Contains(second.err, "drive E: is in use by another program")) << second.err;
  EXPECT_FALSE(Contains(second.out, "burned")) << second.out;
  // Nothing of the second burn reached the medium: the first one's bytes
  // are still its first bytes.
  EXPECT_EQ(mid_write, ReadFileBytes(image).substr(0, mid_write.size()));

  Kill(first);
  EXPECT_FALSE(FileExists(image + ".state"));
  ProcessResult drives = Run({"drives"}, slow);
  ASSERT_EQ(0, drives.exit_code) << drives.err;
  EXPECT_TRUE(Contains(drives.out, "medium        DVD-R, written")) << drives.out;
  ProcessResult again = Run({"burn", "--no-verify", "small.txt"}, slow);
  EXPECT_NE(0, again.exit_code) << again.out;
  EXPECT_EQ(mid_write, ReadFileBytes(image).substr(0, mid_write.size()));
}

// Two runs in the same second (the virtual clock stands still between
// them) each keep a whole log of their own.
TEST_F(SharedDriveTest, TwoRunsInOneSecondKeepBothLogs) {
  for (int run = 0; run < 2; ++run) {
    ProcessResult drives = Run({"--log-level", "trace", "--emulate", "dvd-r", "drives"});
    ASSERT_EQ(0, drives.exit_code) << drives.err;
  }
  const std::string folder = dir_.File("state/zarazod");
  std::vector<std::string> logs;
  for (const std::string& name : ListDir(folder)) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0) logs.push_back(name);
  }
  ASSERT_EQ(2u, logs.size());
  for (const std::string& log : logs) {
    const std::wstring text = DecodeUtf16Le(ReadFileBytes(folder + "/" + log).substr(2));
    EXPECT_NE(std::wstring::npos, text.find(L"Log started")) << log;
    EXPECT_GT(SplitLines(text).size(), 8u) << log;  // the run's lines after the header
  }
}

// What the tool is not asked to touch it leaves alone: a special file or a
// folder named as mkiso's output, and a medium that --temp would turn into
// the temporary image (written over and deleted after the burn).
TEST_F(SharedDriveTest, RefusesToDestroyWhatItWasNotAskedTo) {
  WriteFileBytes(dir_.File("a.txt"), "a\n");
  ASSERT_EQ(0, mkfifo(dir_.File("fifo").c_str(), 0600));
  MakeDirs(dir_.File("folder"));
  for (const char* out : {"fifo", "folder"}) {
    ProcessResult mkiso = Run({"mkiso", out, "a.txt"});
    EXPECT_EQ(2, mkiso.exit_code) << out;
    EXPECT_TRUE(Contains(mkiso.err, std::string(out) + " exists and is not a regular file"))
        << mkiso.err;
  }
  struct stat st;
  ASSERT_EQ(0, lstat(dir_.File("fifo").c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(std::vector<std::string>{}, ListDir(dir_.File("folder")));

  MakeDirs(dir_.File("work"));
  const std::string drives = "[E]\nmedium = 0x1A\nimage = work/Image.iso\n";  // DVD+RW
  ASSERT_EQ(0, Run({"burn", "a.txt"}, drives).exit_code);
  const std::string medium = ReadFileBytes(dir_.File("work/Image.iso"));
  ProcessResult onto_itself = Run({"burn", "--temp", "work", "a.txt"}, drives);
  EXPECT_EQ(2, onto_itself.exit_code) << onto_itself.out;
  EXPECT_TRUE(Contains(onto_itself.err, "--temp work holds the medium of E: as Image.iso"))
      << onto_itself.err;
  EXPECT_EQ(medium, ReadFileBytes(dir_.File("work/Image.iso")));
}

TEST_F(SharedDriveTest, DrivesFileEdges) {
  WriteFileBytes(dir_.File("a.txt"), "a\n");
  // A Windows path to the medium survives --emulate's copy of the file.
  const std::string windows_image = ToWindowsPathForIni(dir_.File("media/f.iso"));
  MakeDirs(dir_.File("media"));
  ProcessResult joined = Run({"--emulate", "dvd-r", "burn", "--drive", "F", "--no-verify", "a.txt"},
                             "[F]\nmedium = 0x11\nimage = " + windows_image + "\n");
  EXPECT_EQ(0, joined.exit_code) << joined.err;
  EXPECT_GT(ReadFileBytes(dir_.File("media/f.iso")).size(), 0u);

  // A folder as the drives file, and a quote left open, with and without
  // --emulate: errors that say what is wrong, never "no writers found".
  MakeDirs(dir_.File("folder.ini"));
  struct Case {
    std::vector<std::string> args;
    std::string drives_file;
    std::string said;
  };
  const std::string open_quote = "[E]\nmedium = 0x11\nimage = \"e.iso\n";
  const Case cases[] = {
      {{"drives"}, dir_.File("folder.ini"), "folder.ini: cannot be read"},
      {{"--emulate", "bd-r", "drives"}, dir_.File("folder.ini"),
       "cannot read the drives file " + dir_.File("folder.ini")},
      {{"drives"}, "", "drives.ini:3: image: \"e.iso: the quote is not closed"},
      {{"--emulate", "bd-r", "drives"}, "", "drives.ini:3: image: the quote is not closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> env = Environment(c.drives_file.empty() ? open_quote : "", true);
    if (!c.drives_file.empty()) env.push_back("ZARAZOD_DRIVES=" + c.drives_file);
    std::vector<std::string> argv = {tool_};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProcessResult run = RunProcess(argv, env, dir_.path());
    EXPECT_NE(0, run.exit_code) << run.out;
    EXPECT_TRUE(Contains(run.err, c.said)) << run.err;
    EXPECT_FALSE(Contains(run.out, "no writers found")) << run.out;
  }

  // A tray described open: closed by one process, remembered by the next,
  // which burns; a burn also closes such a tray by itself.
  const std::string open_tray = "[E]\nmedium = 0x11\nimage = e.iso\ntray = open\n";
  ASSERT_EQ(0, Run({"close"}, open_tray).exit_code);
  ProcessResult after_close = Run({"burn", "a.txt"}, open_tray);
  EXPECT_EQ(0, after_close.exit_code) << after_close.err;
  const std::string open_tray_g = "[G]\nmedium = 0x11\nimage = g.iso\ntray = open\n";
  ProcessResult straight = Run({"burn", "a.txt"}, open_tray_g);
  EXPECT_EQ(0, straight.exit_code) << straight.err;
  EXPECT_GT(ReadFileBytes(dir_.File("g.iso")).size(), 0u);
}

}  // namespace
}  // namespace zztest
