// The file: its name, header and footer, the write path in default and
// forced-flush mode, and a file that cannot be made.
#include <windows.h>

#include <stdio.h>

#include <sstream>

#include "log_fixture.h"

namespace zztest {
namespace {

using qvlib::CQVLog;

// Opens the file as a reader that lets nobody write: possible only while
// no writer holds it.
DWORD TryExclusiveRead(const std::wstring& path) {
  // Leaving out FILE_SHARE_WRITE makes the open fail with a sharing violation while another handle
  // has write access.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  // The probe must let go at once, or its own share mode would keep a forced-flush log from
  // reopening the file for its next line.
  CloseHandle(h);
  return 0;
}

// Compares the whole file, so any added, missing or reordered header line fails here. Other tests
// rely on this layout when they skip eight lines.
TEST_F(LogTest, NewFileIsNamedAfterTheHostAndHeaded) {
  auto log = OpenLog();
  EXPECT_EQ(log->m_openCount, 1);
  EXPECT_EQ(log->m_isOpen, 1);
  // The name is the base path, a dot, the opening time as 14 digits, an underscore and the open
  // count.
  EXPECT_EQ(log->GetFileName().str(), dir_.WinPath("host") + L".20240105093012_1.log");
  EXPECT_EQ(LogFiles(), std::vector<std::string>{"host.20240105093012_1.log"});
  EXPECT_EQ(log->LogInfo(L"first"), 1);
  // The file is read while the log is still open, so the line must already have reached it without
  // a Close.
  EXPECT_EQ(SplitLines(Text(LogFiles()[0])), (std::vector<std::wstring>{
                                                 kRule,
                                                 L"Log started Friday 2024-01-05  at 09:30:12 ",
                                                 L"\tUsing qv_log.ini: 0 ",
                                                 L"\tLog level: 63 ",
                                                 L"\tForced flush: 0 ",
                                                 L"\tCompressed: 0 ",
                                                 L"\tEncrypted: 0 ",
                                                 kRule,
                                                 std::wstring(kStartStamp) + L"Info:    first",
                                             }));
  // Kept as Unix seconds, not as the text that is written to the file.
  EXPECT_EQ(log->m_lastStamp, kStartUnixSeconds);
}

// Runs in the same second (always so on the virtual clock) and files left
// by others: each log takes the next free name, none is ever truncated.
TEST_F(LogTest, AnExistingFileIsNeverTruncatedTheNextFreeNameIsTaken) {
  // Number 2 is taken in advance, so the second log has to step over two names: its own
  // predecessor's and the foreign file's.
  WriteFileBytes(dir_.File("host.20240105093012_2.log"), "someone else's");
  auto first = OpenLog();
  ASSERT_EQ(first->LogInfo(L"first run"), 1);
  first->Close(false);
  auto second = OpenLog();
  ASSERT_EQ(second->LogInfo(L"second run"), 1);
  // The count moves on with each name that is taken, so it can be 3 for a log that has opened only
  // one file.
  EXPECT_EQ(second->m_openCount, 3);
  EXPECT_EQ(second->GetFileName().str(), dir_.WinPath("host") + L".20240105093012_3.log");
  second->Close(false);
  EXPECT_EQ(LogFiles(), (std::vector<std::string>{"host.20240105093012_1.log",
                                                  "host.20240105093012_2.log",
                                                  "host.20240105093012_3.log"}));
  EXPECT_NE(Text("host.20240105093012_1.log").find(L"Info:    first run"), std::wstring::npos);
  EXPECT_EQ(ReadFileBytes(dir_.File("host.20240105093012_2.log")), "someone else's");
  EXPECT_NE(Text("host.20240105093012_3.log").find(L"Info:    second run"), std::wstring::npos);
}

TEST_F(LogTest, CloseWritesTheFooterOnce) {
  auto log = OpenLog();
  // 61 seconds after 09:30:12 is 09:31:13, which shows that the footer carries the time of closing
  // and not of opening.
  winapi::clock::Advance(61 * winapi::clock::kTicksPerSecond);
  EXPECT_TRUE(log->Close(false));
  EXPECT_EQ(log->m_isOpen, 0);
  // With the name gone, LogText has nothing to go by, so the file is found through LogFiles below.
  EXPECT_TRUE(log->GetFileName().IsEmpty());
  // A second Close reports false and adds nothing; the comparison of the file's tail would fail if
  // anything followed the footer.
  EXPECT_FALSE(log->Close(false));
  std::wstring text = Text(LogFiles()[0]);
  const std::wstring footer = std::wstring(kRule) + L"\r\nLog ended Friday 2024-01-05  at 09:31:13 \r\n" +
                              kRule + L"\r\n";
  ASSERT_GE(text.size(), footer.size());
  EXPECT_EQ(text.substr(text.size() - footer.size()), footer);
  EXPECT_EQ(log->LogInfo(L"after close"), 0);
  EXPECT_EQ(log->m_error.m_code, 10u);
}

// No file with the new time stamp exists, so number 2 comes from the count kept in the log object
// and not from a search for a free name.
TEST_F(LogTest, ReopeningStartsTheNextFile) {
  auto log = OpenLog();
  EXPECT_TRUE(log->Close(false));
  winapi::clock::Advance(winapi::clock::kTicksPerSecond);
  EXPECT_TRUE(log->Open(false, false));
  EXPECT_EQ(log->m_useIni, 0);
  EXPECT_EQ(LogFiles(), (std::vector<std::string>{"host.20240105093012_1.log",
                                                  "host.20240105093013_2.log"}));
}

// The log is built by hand because OpenLog expects Open to succeed.
TEST_F(LogTest, FileThatCannotBeMadeLeavesTheLogClosed) {
  WriteFileBytes(dir_.File("plainfile"), "x");
  struct Case {
    const char* what;
    std::wstring base;
  };
  const Case cases[] = {
      {"missing folder", dir_.WinPath("missing\\app")},
      {"a file where a folder should be", dir_.WinPath("plainfile\\app")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQVLog log;
    log.SetLevel(0x3F);
    log.SetPath(c.base.c_str());
    EXPECT_FALSE(log.Open(true, false));
    EXPECT_EQ(log.m_isOpen, 0);
    EXPECT_NE(log.m_error.m_code, 0u);
    // Open leaves the system's reason in m_error. Code 10 is stored only by the later line calls
    // on a closed log, so the cause must be read before the next line is logged.
    EXPECT_NE(log.m_error.m_code, 10u);
    std::wostringstream stream;
    EXPECT_EQ(log.LogInfo(L"i"), 0);
    EXPECT_EQ(log.LogWarning(L"w"), 0);
    EXPECT_EQ(log.LogError(L"e"), 0);
    EXPECT_EQ(log.LogEnter(L"F()"), 0);
    EXPECT_EQ(log.LogVariable(L"v", 1, 0, 1), 0);
    EXPECT_EQ(log.LogEnterToStream(stream, L"S"), 0);
    // An exit call hands back its argument even on a closed log, so it can stand in a return
    // statement whether or not logging works.
    EXPECT_EQ(log.LogExitReturnHex(3), 3u);
    EXPECT_EQ(log.m_error.m_code, 10u);
  }
  EXPECT_TRUE(LogFiles().empty());
}

TEST_F(LogTest, DefaultModeKeepsTheHandleAndForcedFlushLetsItGo) {
  {
    // The inner block destroys this log before the INI is written, so the two modes do not
    // overlap.
    auto log = OpenLog();
    log->LogInfo(L"line");
    EXPECT_EQ(TryExclusiveRead(log->GetFileName().str()),
              static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  WriteIni("[log]\nloglevel=63\nflush=1\n");
  auto log = OpenLog();
  EXPECT_EQ(log->m_flush, 1);
  const std::wstring name = log->GetFileName().str();
  EXPECT_EQ(TryExclusiveRead(name), 0u) << "closed right after the header";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(log->LogInfo(L"line %d", i), 1);
    EXPECT_EQ(TryExclusiveRead(name), 0u) << "between lines";
  }
  std::vector<std::wstring> lines = SplitLines(LogText(*log));
  // Eight header lines and three lines of text: reopening the file for each line appends and does
  // not repeat the header.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[4], L"\tForced flush: 1 ");
  EXPECT_EQ(lines[10], std::wstring(kStartStamp) + L"Info:    line 2");
}

TEST_F(LogTest, ForcedFlushFileMovedAwayLosesLinesUntilItIsBack) {
  WriteIni("[log]\nloglevel=63\nflush=1\n");
  auto log = OpenLog();
  // The rename below is a POSIX call, so the Windows path loses its drive letter and its
  // backslashes first.
  const std::string path = PosixPath(log->GetFileName().str());
  EXPECT_EQ(log->LogInfo(L"one"), 1);
  // Moving the file works between lines because forced flush holds no handle then.
  ASSERT_EQ(rename(path.c_str(), (path + ".away").c_str()), 0);
  EXPECT_EQ(log->LogInfo(L"two"), 0);
  // The reopen accepts only an existing file. It does not create a new one, so a line logged in
  // the meantime is lost and not put in a file without a header.
  EXPECT_EQ(log->m_error.m_code, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(log->LogInfo(L"three"), 0);
  EXPECT_EQ(log->m_flush, 1) << "a failed reopen restores the mode";
  ASSERT_EQ(rename((path + ".away").c_str(), path.c_str()), 0);
  EXPECT_EQ(log->LogInfo(L"four"), 1);
  std::vector<std::wstring> lines = SplitLines(LogText(*log));
  // Eight header lines plus "one" and "four"; the two lost lines are not held back and written
  // later.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[8], std::wstring(kStartStamp) + L"Info:    one");
  EXPECT_EQ(lines[9], std::wstring(kStartStamp) + L"Info:    four");
}

// Before appending, the reopen checks for the byte-order mark. A file that was replaced by
// something else is left byte for byte as it was, and the line is dropped.
TEST_F(LogTest, ForcedFlushRefusesAFileWithoutMark) {
  WriteIni("[log]\nloglevel=63\nflush=1\n");
  auto log = OpenLog();
  const std::string path = PosixPath(log->GetFileName().str());
  WriteFileBytes(path, "plain");
  EXPECT_EQ(log->LogInfo(L"lost"), 0);
  EXPECT_EQ(log->m_error.m_code, static_cast<DWORD>(ERROR_BAD_FORMAT));
  EXPECT_EQ(ReadFileBytes(path), "plain");
  EXPECT_EQ(TryExclusiveRead(log->GetFileName().str()), 0u) << "no handle left behind";
}

// The last argument of LogVariable asks for a flush of this one line.
TEST_F(LogTest, VariableWithForceFlushFlushesOnlyThatLine) {
  auto log = OpenLog();
  const std::wstring name = log->GetFileName().str();
  EXPECT_EQ(log->LogVariable(L"n", 5, 0, 1), 1);
  // The mode is switched only for the length of the call, so it must read 0 again afterwards.
  EXPECT_EQ(log->m_flush, 0);
  EXPECT_EQ(TryExclusiveRead(name), static_cast<DWORD>(ERROR_SHARING_VIOLATION))
      << "the handle is back for the default mode";
  // Shows that the handle taken back after the flush can be written to and stands at the end of
  // the file.
  EXPECT_EQ(log->LogInfo(L"next"), 1);
  std::vector<std::wstring> lines = BodyLines();
  EXPECT_EQ(lines, (std::vector<std::wstring>{std::wstring(kStartStamp) + L"Variable n=5",
                                               std::wstring(kStartStamp) + L"Info:    next"}));
}

}  // namespace
}  // namespace zztest
