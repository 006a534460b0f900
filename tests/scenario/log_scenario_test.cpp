// The module loaded by a host with dlopen: its log file beside the host,
// QV_LOG.INI beside the host, rotation, forced flush, and a log that cannot
// be made. Each test copies the host into its own folder and runs it there
// on the virtual clock, in UTC, so the log's name is known in advance.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace zztest {
namespace {

constexpr const char kHostName[] = "ScenarioHost";
// Built as the host's file name, the start time from the virtual clock, then "_1" for the first
// file of the run. The clock value in RunHost, this name, kStamp, the date line in Header and the
// "_2" and "app." names in the tests all spell the same instant, so they must change together.
constexpr const char kLogName[] = "ScenarioHost.20240105093012_1.log";
constexpr const wchar_t kStamp[] = L"[2024-01-05 09:30:12] ";
constexpr const wchar_t kRule[] =
    L"________________________________________________________________________________";

// The host is copied under a fixed name because the log takes its name from the executable. `dir`
// serves as the host's folder and its working folder, so an INI file must be written there before
// this call.
ProcessResult RunHost(const TempDir& dir, const std::vector<std::string>& commands) {
  std::string host =
      CopyExecutable(std::string(ZZ_HOSTS_DIR) + "/log_host", dir.path(), kHostName);
  std::vector<std::string> argv = {host, ZZ_MODULE_PATH};
  argv.insert(argv.end(), commands.begin(), commands.end());
  return RunProcess(argv, {"ZARAZOD_CLOCK=virtual:2024-01-05T09:30:12", "TZ=UTC"}, dir.path());
}

std::vector<std::string> LogFilesIn(const std::string& folder) {
  std::vector<std::string> out;
  for (const std::string& name : ListDir(folder)) {
    // Without the length check, `size() - 4` would wrap for a shorter name and compare would
    // throw. The order of ListDir is kept, and the rotation test relies on it to see "_1" before
    // "_2".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0) out.push_back(name);
  }
  return out;
}

// The text after the mark, which must be there.
std::wstring LogText(const std::string& path) {
  std::string bytes = ReadFileBytes(path);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2)) << path;
  // substr throws when its start lies past the end, so a file shorter than the mark yields empty
  // text here and the check above reports it.
  return DecodeUtf16Le(bytes.substr(bytes.size() < 2 ? bytes.size() : 2));
}

// The eight lines every first file opens with, so a test finds its own first line at index 8. The
// trailing spaces are part of the expected text.
std::vector<std::wstring> Header(int using_ini, int level, int flush) {
  return {kRule,
          L"Log started Friday 2024-01-05  at 09:30:12 ",
          L"\tUsing qv_log.ini: " + std::to_wstring(using_ini) + L" ",
          L"\tLog level: " + std::to_wstring(level) + L" ",
          L"\tForced flush: " + std::to_wstring(flush) + L" ",
          L"\tCompressed: 0 ",
          L"\tEncrypted: 0 ",
          kRule};
}

std::vector<std::wstring> Stamped(const std::vector<std::wstring>& bodies) {
  std::vector<std::wstring> out;
  for (const std::wstring& body : bodies) out.push_back(kStamp + body);
  return out;
}

std::vector<std::wstring> Concat(std::vector<std::wstring> a, const std::vector<std::wstring>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// With no INI file the level is 63 and flush is off. In "trace=111 0 7" the ones are the two
// entries and the info line between them, and 0 and 7 are the values handed through the two exit
// calls. Each entry indents what follows by two spaces: "inside B" sits at depth two, behind four
// spaces, and B's exit line is back at two.
TEST(LogScenarioTest, LoadingOpensOneLogNamedAfterTheHost) {
  TempDir dir;
  ProcessResult run = RunHost(dir, {"info:hello", "trace", "state"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{kHostName, kLogName}));
  EXPECT_NE(run.out.find("trace=111 0 7\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("open=1 code=0 level=63 file=" + Utf8(dir.WinPath(kLogName))),
            std::string::npos)
      << run.out;
  EXPECT_EQ(SplitLines(LogText(dir.File(kLogName))),
            Concat(Header(0, 63, 0), Stamped({
                                         L"Info:    hello",
                                         L"Entering  Host::A : count:2",
                                         L"  Entering  Host::B : ",
                                         L"    Info:    inside B",
                                         L"  Exiting   Host::B RETURNED 0x0",
                                         L"Exiting   Host::A RETURNED 7",
                                     })));
}

// The path value is a folder plus the start of the file name: "logs\app" gives
// logs/app.20240105093012_1.log. Level 9 keeps info and error lines and drops the warning and the
// trace, which leaves three lines after the header.
TEST(LogScenarioTest, IniBesideTheHostSetsLevelPathAndFlush) {
  TempDir dir;
  MakeDirs(dir.File("logs"));
  // Lower case on disk: the lookup of QV_LOG.INI ignores case.
  WriteFileBytes(dir.File("qv_log.ini"), "[log]\r\nloglevel=9\r\nflush=1\r\npath=" +
                                             Utf8(dir.WinPath("logs\\app")) + "\r\n");
  ProcessResult run = RunHost(dir, {"info:kept", "trace", "warning:dropped", "probe", "error:e"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("probe=1 code=0\n"), std::string::npos)
      << "forced flush: no handle between lines\n"
      << run.out;
  EXPECT_TRUE(LogFilesIn(dir.path()).empty());
  ASSERT_EQ(LogFilesIn(dir.File("logs")), std::vector<std::string>{"app.20240105093012_1.log"});
  std::vector<std::wstring> lines = SplitLines(LogText(dir.File("logs/app.20240105093012_1.log")));
  // Must stop the test on a mismatch, since the lines below index up to 10.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(std::vector<std::wstring>(lines.begin(), lines.begin() + 8), Header(1, 9, 1));
  EXPECT_EQ(lines[8], kStamp + std::wstring(L"Info:    kept"));
  // Trace is off: no entry line, so no depth either.
  EXPECT_EQ(lines[9], kStamp + std::wstring(L"Info:    inside B"));
  EXPECT_EQ(lines[10], kStamp + std::wstring(L"  |-> e"));
}

// Counterpart of the forced flush test: the log now keeps its handle open for writing. The probe
// shares reading only, which conflicts with that handle, so its open fails with 32, the Win32
// sharing violation.
TEST(LogScenarioTest, DefaultModeLetsOthersOnlyRead) {
  TempDir dir;
  ProcessResult run = RunHost(dir, {"info:one", "probe"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("probe=0 code=32\n"), std::string::npos) << run.out;
}

// Each line has 22 characters of stamp, 9 of label, 7 of number and space and 100 of filler: 138
// characters or 276 bytes before its line end. 5000 of them make at least 1,380,000 bytes, more
// than one limit of 1,048,576 and less than two, so exactly one rotation is due.
TEST(LogScenarioTest, RotationBySizeStartsFileTwo) {
  TempDir dir;
  WriteFileBytes(dir.File("QV_LOG.INI"), "[log]\nloglevel=63\nrotateBySize=1\nMaxFileSize=1\n");
  // About 1.3 MiB of lines of 260 bytes each.
  ProcessResult run = RunHost(dir, {"lines:5000:100", "state"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("lines=5000\n"), std::string::npos) << run.out;
  ASSERT_EQ(LogFilesIn(dir.path()),
            (std::vector<std::string>{kLogName, "ScenarioHost.20240105093012_2.log"}));
  const std::wstring first = LogText(dir.File(kLogName));
  const std::wstring second = LogText(dir.File("ScenarioHost.20240105093012_2.log"));
  const std::wstring footer = L"\r\nrotating log...\r\n";
  ASSERT_GE(first.size(), footer.size());
  EXPECT_EQ(first.substr(first.size() - footer.size()), footer);
  // Turns characters back into bytes, two each plus two for the mark. The footer is left out
  // because the limit must have been reached before it was written; a smaller value would mean the
  // log rotated too early.
  EXPECT_GE(2 + 2 * (first.size() - footer.size()), 1048576u);
  EXPECT_EQ(second.rfind(L"Continued from previous log ...\r\n", 0), 0u);
  EXPECT_NE(run.out.find("file=" + Utf8(dir.WinPath("ScenarioHost.20240105093012_2.log"))),
            std::string::npos);
}

// Opening fails for a missing folder, for a file in the folder's place and for a folder without
// write permission. The logging calls then answer 0, yet the exit calls still return their
// caller's value, hence "000 0 7". The state line shows the file name that was tried, and no log
// may appear beside the host instead.
TEST(LogScenarioTest, UnwritableLogFolderLeavesTheLogClosedAndTheHostRunning) {
  TempDir dir;
  WriteFileBytes(dir.File("plainfile"), "x");
  MakeDirs(dir.File("readonly"));
  chmod(dir.File("readonly").c_str(), 0555);
  std::vector<std::string> bases = {"missing\\app", "plainfile\\app"};
  // Permissions do not stop root.
  if (geteuid() != 0) bases.push_back("readonly\\app");
  for (const std::string& base : bases) {
    SCOPED_TRACE(base);
    WriteFileBytes(dir.File("QV_LOG.INI"),
                   "[log]\nloglevel=63\npath=" + Utf8(dir.WinPath(base)) + "\n");
    ProcessResult run = RunHost(dir, {"info:a", "warning:b", "error:c", "variable:v:1", "trace",
                                      "state"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "info=0\nwarning=0\nerror=0\nvariable=0\ntrace=000 0 7\n"
              "open=0 code=10 level=63 file=" +
                  Utf8(dir.WinPath(base)) + ".20240105093012_1.log\n");
    EXPECT_TRUE(LogFilesIn(dir.path()).empty());
    EXPECT_TRUE(LogFilesIn(dir.File("readonly")).empty());
  }
  // The loop above uses EXPECT only, so a failed check still reaches this line; an ASSERT there
  // would return and leave the folder read-only.
  chmod(dir.File("readonly").c_str(), 0755);
}

}  // namespace
}  // namespace zztest
