// QV_LOG.INI and rotation by day of the month and by size.
#include <windows.h>

#include "diag/qvlog_support.h"
#include "log_fixture.h"

namespace zztest {
namespace {

using qvlib::CQVLog;
using winapi::clock::FromUnixSeconds;
using winapi::clock::kTicksPerSecond;

// Counted in seconds, so it can be added to a Unix time as it is, but has to be multiplied by
// kTicksPerSecond before it goes to Advance.
constexpr int64_t kDay = 86400;
// A file begun by rotation opens with this line in place of the eight-line header.
constexpr const wchar_t kContinued[] = L"Continued from previous log ...";
// The leading line break follows the line end of the last log line, so a rotated file normally
// shows an empty line before the footer.
constexpr const wchar_t kRotatingFooter[] = L"\r\nrotating log...\r\n";

// The size test has to come first: with a tail longer than the text, the unsigned subtraction
// would wrap and compare would throw std::out_of_range.
bool EndsWith(const std::wstring& text, const std::wstring& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Section and key names are given in mixed case as well as the file name, so the lookup must
// ignore case at each of the three places.
TEST_F(LogTest, IniKeysAreReadIntoTheLog) {
  // Found whatever its case: Windows names are case-insensitive.
  WriteIni(
      "[LOG]\r\n"
      "Path=" + Utf8(dir_.WinPath("app")) + "\r\n"
      "maxfilesize=3\r\n"
      "rotateByDate=1\r\n"
      "LogOnlyLatestFunction=1\r\n"
      "rotateBySize=7\r\n"
      "loglevel=9\r\n"
      "flush=1\r\n"
      "encrypt=1\r\n"
      "compress=2\r\n",
      "qv_log.ini");
  auto log = OpenLog();
  EXPECT_EQ(log->m_useIni, 1);
  // Path replaces the host's path as the base of the file name, which is why the file below begins
  // with "app" and not "host".
  EXPECT_EQ(log->m_basePath.str(), dir_.WinPath("app"));
  EXPECT_EQ(log->m_maxFileSizeMB, 3);
  EXPECT_EQ(log->m_rotateByDate, 1);
  EXPECT_EQ(log->m_logOnlyLatestFunction, 1);
  EXPECT_EQ(log->m_rotateBySize, 0) << "a flag other than 0 or 1 reads as 0";
  EXPECT_EQ(log->m_level, 9u);
  EXPECT_EQ(log->m_flush, 1);
  EXPECT_EQ(log->m_savedFlush, 1);
  EXPECT_EQ(log->m_encrypt, 1);
  EXPECT_EQ(log->m_compress, 2);
  EXPECT_EQ(LogFiles(), std::vector<std::string>{"app.20240105093012_1.log"});
  // The text is still read back as plain UTF-16 although encrypt and compress are set: the two
  // values show up in the header, and the log file itself stays readable.
  std::vector<std::wstring> head = SplitLines(LogText(*log));
  ASSERT_GE(head.size(), 8u);
  // Elements 0 and 1 are the rule and the start line, so the five settings are elements 2 to 6;
  // the end iterator, begin + 7, is exclusive.
  EXPECT_EQ(std::vector<std::wstring>(head.begin() + 2, head.begin() + 7),
            (std::vector<std::wstring>{L"\tUsing qv_log.ini: 1 ", L"\tLog level: 9 ",
                                       L"\tForced flush: 1 ", L"\tCompressed: 2 ",
                                       L"\tEncrypted: 1 "}));
}

// Numbers are read up to the first character that does not fit: " 12xyz" skips the blank and gives
// 12. A text with no leading digits, such as "abc", counts as unreadable, while -2 is kept with
// its sign.
TEST_F(LogTest, MissingAndUnreadableKeys) {
  struct Case {
    const char* ini;
    DWORD level;
    int32_t max_mb;
    BOOL flush;
  };
  // The module entry's mask is 0x3F; a missing loglevel means errors only,
  // an unreadable one keeps the mask; an unreadable MaxFileSize is 0.
  const Case cases[] = {
      {"[log]\n", 1, 10, 0},
      {"[log]\nloglevel=abc\nMaxFileSize=abc\nflush=x\n", 0x3F, 0, 0},
      {"[log]\nloglevel= 12xyz\nMaxFileSize=-2\nflush=1\n", 12, -2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    // The INI has to be in place before OpenLog, because the settings are taken in while the log
    // is being opened.
    WriteIni(c.ini);
    auto log = OpenLog();
    EXPECT_EQ(log->m_level, c.level);
    EXPECT_EQ(log->m_maxFileSizeMB, c.max_mb);
    EXPECT_EQ(log->m_flush, c.flush);
    EXPECT_TRUE(log->m_basePath.IsEmpty());
  }
}

// A missing section is not the same as a missing key. With an empty [log] section the level falls
// to 1, but without the section ReadConfig fails and the mask set beforehand stays.
TEST_F(LogTest, IniWithoutLogSectionStores1168) {
  WriteIni("[other]\nloglevel=1\n");
  CQVLog log;
  log.SetLevel(0x3F);
  // The flag is already set before ReadConfig or Open is called, so the INI must exist when the
  // log object is made.
  EXPECT_EQ(log.m_useIni, 1);
  EXPECT_FALSE(log.ReadConfig());
  EXPECT_EQ(log.m_error.m_code, static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_EQ(log.m_level, 0x3Fu);
  // A failed read of the settings does not stop the log from opening.
  EXPECT_TRUE(log.Open(true, false));
  EXPECT_EQ(log.m_level, 0x3Fu);
}

TEST_F(LogTest, WithoutIniNothingIsRead) {
  CQVLog log;
  EXPECT_EQ(log.m_useIni, 0);
  // Cleared by hand so that a code stored by ReadConfig would show; having no INI at all returns
  // false but is not recorded as an error.
  log.m_error.m_code = 0;
  EXPECT_FALSE(log.ReadConfig());
  EXPECT_EQ(log.m_error.m_code, 0u);
}

// An INI that exists but cannot be read (here a folder of that name) keeps
// every default: the header says the file was seen, and all lines get out.
TEST_F(LogTest, UnreadableIniKeepsTheDefaults) {
  MakeDirs(dir_.File("QV_LOG.INI"));
  auto log = OpenLog();
  EXPECT_EQ(log->m_useIni, 1);
  // 0x3F is the mask OpenLog sets, and the header below prints it in decimal as 63.
  EXPECT_EQ(log->m_level, 0x3Fu);
  EXPECT_EQ(log->m_flush, 0);
  EXPECT_EQ(log->LogInfo(L"still here"), 1);
  std::vector<std::wstring> lines = SplitLines(LogText(*log));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[2], L"\tUsing qv_log.ini: 1 ");
  EXPECT_EQ(lines[3], L"\tLog level: 63 ");
  EXPECT_EQ(lines[8], std::wstring(kStartStamp) + L"Info:    still here");
}

TEST_F(LogTest, LogLevelZeroSuppressesEveryLine) {
  WriteIni("[log]\nloglevel=0\n");
  auto log = OpenLog();
  // A pending system error must not push an error line through when the error bit is off.
  SetLastError(5);
  EXPECT_EQ(log->LogError(L"e"), 0);
  EXPECT_EQ(log->LogWarning(L"w"), 0);
  EXPECT_EQ(log->LogInfo(L"i"), 0);
  EXPECT_EQ(log->LogEnter(L"F()"), 0);
  EXPECT_EQ(log->LogVariable(L"v", 1, 1, 0), 0);
  std::vector<std::wstring> lines = SplitLines(LogText(*log));
  // Eight lines are the header alone, which is written whatever the level is.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[3], L"\tLog level: 0 ");
}

// Each line takes 139 characters with its line end: 22 for the stamp, 9 for the "Info:" prefix, 6
// for the number and its blank, 100 for the payload and 2 for the line end. That is 278 bytes in
// UTF-16, so 1 MiB is reached after about 3,770 lines.
TEST_F(LogTest, RotationBySizeAtOneMiB) {
  WriteIni("[log]\nloglevel=63\nrotateBySize=1\nMaxFileSize=1\n");
  auto log = OpenLog();
  const std::wstring payload(100, L'x');
  int written = 0;
  // The second condition only ends the loop if rotation never happens; it is well above the number
  // of lines needed.
  while (LogFiles().size() == 1 && written < 10000) {
    ASSERT_EQ(log->LogInfo(L"%05d %s", written, payload.c_str()), 1);
    ++written;
  }
  ASSERT_EQ(LogFiles(), (std::vector<std::string>{"host.20240105093012_1.log",
                                                  "host.20240105093012_2.log"}));
  EXPECT_EQ(log->m_openCount, 2);
  const std::wstring first = Text(LogFiles()[0]);
  const std::wstring second = Text(LogFiles()[1]);
  ASSERT_TRUE(EndsWith(first, kRotatingFooter));
  // Everything before the footer reached the limit, and did not before its
  // last write (a body, or the line end that the body's write left over).
  const std::wstring before = first.substr(0, first.size() - wcslen(kRotatingFooter));
  const size_t limit = 1048576;
  // Two bytes for the byte-order mark, which Text strips, and two for each character.
  const size_t before_bytes = 2 + 2 * before.size();
  EXPECT_GE(before_bytes, limit);
  // If the text ends in a line end, that was the last write, 2 characters long. Otherwise it was
  // the body after the last line end, here 137 characters or 274 bytes. Taking it away gives the
  // size before that write, which must still be under the limit.
  size_t last_write = EndsWith(before, L"\r\n") ? 2 : before.size() - before.rfind(L"\r\n") - 2;
  EXPECT_LT(before_bytes - 2 * last_write, limit);
  EXPECT_EQ(second.rfind(std::wstring(kContinued) + L"\r\n", 0), 0u) << "no header in file 2";
  // Every line is in one file or the other, exactly once.
  std::vector<std::wstring> lines = SplitLines(before + second.substr(wcslen(kContinued) + 2));
  // The two texts are joined before they are split, so a body at the end of file 1 and its line
  // end at the start of file 2 still make one line.
  ASSERT_EQ(lines.size(), 8u + static_cast<size_t>(written));
  for (int i = 0; i < written; ++i) {
    std::wstring number = std::to_wstring(i);
    // Pads like %05d, so 42 becomes 00042. The loop bound keeps the number within four digits, so
    // the unsigned subtraction cannot wrap.
    number.insert(0, 5 - number.size(), L'0');
    EXPECT_EQ(lines[8 + i], std::wstring(kStartStamp) + L"Info:    " + number + L" " + payload);
  }
}

// A limit of 0 would give one file per line; it means the default limit,
// and the first file says so once.
TEST_F(LogTest, MaxFileSizeZeroOrUnreadableKeepsTheDefaultLimitAndSaysSoOnce) {
  // "none" reads as 0, and 4096 MiB is 2^32 bytes, which is 0 in 32 bits. All three values
  // therefore end at the same default.
  for (const char* value : {"0", "none", "4096"}) {
    SCOPED_TRACE(value);
    TempDir dir;
    // Every value gets a folder of its own so that its file is number 1 again. WriteIni cannot be
    // used here, as it writes to the fixture's folder.
    winapi::SetProcessImagePathForTesting(dir.WinPath("host"));
    WriteFileBytes(dir.File("QV_LOG.INI"),
                   std::string("[log]\nrotateBySize=1\nloglevel=63\nMaxFileSize=") + value + "\n");
    auto log = OpenLog();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(log->LogInfo(L"line %d", i), 1);
    EXPECT_EQ(log->m_openCount, 1);
    std::vector<std::wstring> lines = SplitLines(TextAt(dir.File("host.20240105093012_1.log")));
    ASSERT_EQ(lines.size(), 8u + 1u + 100u);
    // The warning quotes the number as it was read, so "none" appears as 0 while 4096 appears
    // unchanged.
    EXPECT_EQ(lines[8], std::wstring(kStartStamp) + L"Warning: MaxFileSize " +
                            (std::string(value) == "4096" ? L"4096" : L"0") +
                            L" gives no size limit; the log rotates at 10 MiB");
    EXPECT_EQ(lines[9], std::wstring(kStartStamp) + L"Info:    line 0");
  }
}

// Only the day number is compared: January 5 plus 31 days is February 5, which counts as the same
// day, and one more day makes it 6.
TEST_F(LogTest, RotationByDateFollowsTheDayOfTheMonth) {
  WriteIni("[log]\nloglevel=63\nrotateByDate=1\n");
  auto log = OpenLog();
  EXPECT_EQ(log->LogInfo(L"january 5"), 1);
  // Same day of the next month: no rotation.
  winapi::clock::SetVirtualNow(FromUnixSeconds(kStartUnixSeconds + 31 * kDay));
  EXPECT_EQ(log->LogInfo(L"february 5"), 1);
  EXPECT_EQ(LogFiles().size(), 1u);
  winapi::clock::Advance(kDay * kTicksPerSecond);
  EXPECT_EQ(log->LogInfo(L"february 6"), 1);
  ASSERT_EQ(LogFiles(), (std::vector<std::string>{"host.20240105093012_1.log",
                                                  "host.20240206093012_2.log"}));
  const std::wstring first = Text(LogFiles()[0]);
  EXPECT_TRUE(EndsWith(first, std::wstring(L"Info:    february 5\r\n") + kRotatingFooter));
  // The line that triggers the rotation goes into the new file, stamped with the new time.
  EXPECT_EQ(Text(LogFiles()[1]), std::wstring(kContinued) +
                                     L"\r\n[2024-02-06 09:30:12] Info:    february 6\r\n");
}

TEST_F(LogTest, RotationRereadsTheIni) {
  WriteIni("[log]\nloglevel=63\nrotateByDate=1\n");
  auto log = OpenLog();
  // Rewriting the INI does nothing to the open log; the new level and path take effect at the next
  // rotation.
  WriteIni("[log]\nloglevel=8\nrotateByDate=1\npath=" + Utf8(dir_.WinPath("later")) + "\n");
  winapi::clock::Advance(kDay * kTicksPerSecond);
  EXPECT_EQ(log->LogInfo(L"moved"), 1);
  EXPECT_EQ(log->m_level, 8u);
  // The file number carries on at 2 although the base name has changed.
  EXPECT_EQ(LogFiles(), (std::vector<std::string>{"host.20240105093012_1.log",
                                                  "later.20240106093012_2.log"}));
  EXPECT_EQ(log->LogWarning(L"off now"), 0);
}

// The old file gets its footer and is given up before the new one is tried, so when the new path
// has no folder there is no file to fall back on.
TEST_F(LogTest, FailedRotationLeavesTheLogClosed) {
  WriteIni("[log]\nloglevel=63\nrotateByDate=1\n");
  auto log = OpenLog();
  WriteIni("[log]\nloglevel=63\nrotateByDate=1\npath=" + Utf8(dir_.WinPath("gone\\app")) + "\n");
  winapi::clock::Advance(kDay * kTicksPerSecond);
  EXPECT_EQ(log->LogInfo(L"lost"), 0);
  EXPECT_EQ(log->m_isOpen, 0);
  EXPECT_EQ(log->LogInfo(L"still lost"), 0);
  // Code 10 comes from the second call, which finds the log closed and does not try to rotate
  // again.
  EXPECT_EQ(log->m_error.m_code, 10u);
  EXPECT_TRUE(EndsWith(Text(LogFiles()[0]), kRotatingFooter));
}

// A megabyte count is multiplied by 2^20 modulo 2^32: 2048 gives 2^31 and still fits, 4097 leaves
// 2^20, and 4096 leaves 0, which is then replaced by 10 MiB.
TEST(LogLimitTest, SizeLimitIsComputedIn32BitsAndZeroMeansTheDefault) {
  struct Case {
    int32_t megabytes;
    uint32_t bytes;
  };
  const Case cases[] = {
      {1, 1u << 20},     {2048, 1u << 31}, {4097, 1u << 20},  // wrapped
      {0, 10u << 20},    {4096, 10u << 20},                   // wrapped to 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes, qvlib::logsupport::SizeLimitBytes(c.megabytes)) << c.megabytes;
  }
}

}  // namespace
}  // namespace zztest
