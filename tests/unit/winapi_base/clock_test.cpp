// The port clock, Win32 time conversions and the C run-time's clock.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>
#include <windows.h>
#include <winapi/clock.h>

#include "test_support.h"

namespace {

namespace clk = winapi::clock;

// 2024-01-05 09:30:12 UTC, a Friday.
constexpr int64_t kStartUnix = 1704447012;

// The clock mode is shared by the whole process, so each test starts afresh at kStartUnix and
// TearDown returns to real time. Without that, a later test in the same run would inherit a
// standing clock.
class VirtualClock : public testing::Test {
 protected:
  void SetUp() override { clk::UseVirtualTime(clk::FromUnixSeconds(kStartUnix)); }
  void TearDown() override { clk::UseRealTime(); }
};

// Sets TZ for the scope of one test and loads it.
class ScopedTimeZone {
 public:
  // Copies the old value before setenv, which may invalidate the pointer getenv returned. had_old_
  // keeps an unset TZ apart from one set to an empty string, so the destructor can restore either
  // state. tzset makes the C library take up the change.
  explicit ScopedTimeZone(const char* zone) {
    const char* old = getenv("TZ");
    had_old_ = old != nullptr;
    if (old) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_old_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_old_ = false;
  std::string old_;
};

// Leaves wDayOfWeek at 0. SystemTimeToFileTime ignores that field, so the tests can check the
// weekday that the conversion back works out.
SYSTEMTIME MakeSystemTime(WORD year, WORD month, WORD day, WORD hour, WORD minute,
                          WORD second, WORD ms) {
  SYSTEMTIME st{};
  st.wYear = year;
  st.wMonth = month;
  st.wDay = day;
  st.wHour = hour;
  st.wMinute = minute;
  st.wSecond = second;
  st.wMilliseconds = ms;
  return st;
}

// Joins the two halves into one count of 100-nanosecond ticks since 1601, so that times can be
// compared and added as plain integers.
uint64_t Value(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The inverse of Value: the first cast keeps the low 32 bits, the shift supplies the high ones.
// The order follows the fields of FILETIME, low half first.
FILETIME FromValue(uint64_t value) {
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

TEST_F(VirtualClock, StandsStillUntilSleepOrAdvanceMovesIt) {
  EXPECT_TRUE(clk::IsVirtual());
  EXPECT_EQ(clk::Now(), clk::FromUnixSeconds(kStartUnix));
  SYSTEMTIME st;
  GetSystemTime(&st);
  EXPECT_EQ(st.wYear, 2024);
  EXPECT_EQ(st.wMonth, 1);
  EXPECT_EQ(st.wDay, 5);
  EXPECT_EQ(st.wDayOfWeek, 5);
  EXPECT_EQ(st.wHour, 9);
  EXPECT_EQ(st.wMinute, 30);
  EXPECT_EQ(st.wSecond, 12);
  EXPECT_EQ(st.wMilliseconds, 0);

  const ULONGLONG ticks = GetTickCount64();
  Sleep(1500);
  // One millisecond is 10,000 ticks, so 1500 ms moves the clock by 15,000,000.
  EXPECT_EQ(clk::Now(), clk::FromUnixSeconds(kStartUnix) + 15000000);
  EXPECT_EQ(GetTickCount64(), ticks + 1500);
  clk::Advance(clk::kTicksPerSecond);
  // The sleep and the advance add up to 2.5 seconds; _time64 counts whole seconds and so shows 2,
  // while the tick count shows all 2500 ms.
  EXPECT_EQ(_time64(nullptr), kStartUnix + 2);
  EXPECT_EQ(GetTickCount64(), ticks + 2500);
  // The 32-bit count is the 64-bit one cut to its low half, so the expected value is cut the same
  // way.
  EXPECT_EQ(GetTickCount(), static_cast<DWORD>(ticks + 2500));

  // Setting the wall clock back leaves the monotonic count alone.
  clk::SetVirtualNow(clk::FromUnixSeconds(kStartUnix - 3600));
  EXPECT_EQ(_time64(nullptr), kStartUnix - 3600);
  EXPECT_EQ(GetTickCount64(), ticks + 2500);

  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  EXPECT_EQ(static_cast<int64_t>(Value(ft)), clk::Now());
}

// A very long wait moves virtual time to its end and no further: it never
// wraps round to a time before the start.
TEST_F(VirtualClock, HugeAdvancesSaturate) {
  // The clock already stands at a positive time, so adding INT64_MAX would overflow a signed
  // 64-bit sum. The result has to stop at the maximum instead.
  clk::Advance(INT64_MAX);
  EXPECT_EQ(clk::Now(), INT64_MAX);
  // INFINITE itself asks for an endless wait; one less is the longest finite sleep.
  Sleep(INFINITE - 1);
  clk::Advance(clk::kTicksPerSecond);
  EXPECT_EQ(clk::Now(), INT64_MAX);
  EXPECT_GT(clk::MonotonicMilliseconds(), 0u);
}

TEST_F(VirtualClock, MonotonicCountNeverGoesBackAcrossSwitches) {
  // Puts the virtual count an hour ahead, so the switch to real time must carry that lead over for
  // the count not to drop.
  clk::Advance(3600 * clk::kTicksPerSecond);
  const uint64_t reached = clk::MonotonicMilliseconds();
  clk::UseRealTime();
  EXPECT_GE(clk::MonotonicMilliseconds(), reached);
  EXPECT_FALSE(clk::IsVirtual());
  const int64_t real_now = clk::ToUnixSeconds(clk::Now());
  EXPECT_GT(real_now, 1600000000);  // a real date, not the virtual one
}

TEST_F(VirtualClock, LocalTimeFollowsTheTimeZone) {
  // POSIX zone strings count offsets westward, hence the minus sign for a zone in the east: 09:30
  // UTC becomes 12:30 local.
  ScopedTimeZone zone("XYZ-3");  // three hours east of UTC
  SYSTEMTIME local;
  GetLocalTime(&local);
  EXPECT_EQ(local.wHour, 12);
  EXPECT_EQ(local.wMinute, 30);
  EXPECT_EQ(local.wDay, 5);

  __time64_t now = _time64(nullptr);
  struct tm tm_local, tm_utc;
  ASSERT_EQ(_localtime64_s(&tm_local, &now), 0);
  ASSERT_EQ(_gmtime64_s(&tm_utc, &now), 0);
  EXPECT_EQ(tm_local.tm_hour, 12);
  EXPECT_EQ(tm_utc.tm_hour, 9);
  wchar_t text[64];
  wcsftime(text, 64, L"%A %Y-%m-%d  at %H:%M:%S", &tm_local);
  EXPECT_STREQ(text, L"Friday 2024-01-05  at 12:30:12");
}

TEST(CrtTime, ConversionsRefuseBadArguments) {
  struct tm result;
  __time64_t negative = -1;
  // One second past 23:59:59 on 31 December 3000 UTC, the last moment these functions accept.
  __time64_t beyond = 32535215999LL + 1;
  EXPECT_EQ(_localtime64_s(&result, &negative), EINVAL);
  // A refused time still writes to the result, setting its fields to -1, so no earlier contents
  // pass for a date.
  EXPECT_EQ(result.tm_year, -1);
  EXPECT_EQ(_gmtime64_s(&result, &beyond), EINVAL);
  EXPECT_EQ(_gmtime64_s(&result, nullptr), EINVAL);
  __time64_t zero = 0;
  EXPECT_EQ(_gmtime64_s(nullptr, &zero), EINVAL);
  EXPECT_EQ(_gmtime64_s(&result, &zero), 0);
  // tm_year counts from 1900, so 70 stands for 1970.
  EXPECT_EQ(result.tm_year, 70);
}

TEST(FileTime, SystemTimeConversionsRoundTrip) {
  struct Case {
    SYSTEMTIME st;
    uint64_t ticks;
    WORD weekday;
  };
  // Ticks are counted from 1601, and weekdays from Sunday as 0. In the leap-day row, 999 ms adds
  // 9,990,000 ticks to the whole seconds. The year 30827 row gives no expected ticks or weekday
  // and is checked only for coming back unchanged.
  const Case cases[] = {
      {MakeSystemTime(1601, 1, 1, 0, 0, 0, 0), 0, 1},
      {MakeSystemTime(1970, 1, 1, 0, 0, 0, 0), 116444736000000000ULL, 4},
      {MakeSystemTime(2024, 2, 29, 23, 59, 59, 999),
       clk::FromUnixSeconds(1709251199) + 9990000, 4},
      {MakeSystemTime(2000, 3, 1, 12, 0, 0, 5), clk::FromUnixSeconds(951912000) + 50000, 3},
      {MakeSystemTime(30827, 12, 31, 23, 59, 59, 999), 0, 0},
  };
  for (const Case& c : cases) {
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft)) << c.st.wYear;
    // Zero ticks means "not given", except in the 1601 row, where zero is the true value.
    if (c.ticks != 0 || c.st.wYear == 1601) {
      EXPECT_EQ(Value(ft), c.ticks) << c.st.wYear;
    }
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMinute, c.st.wMinute);
    EXPECT_EQ(back.wSecond, c.st.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    if (c.ticks != 0 || c.st.wYear == 1601) {
      EXPECT_EQ(back.wDayOfWeek, c.weekday) << c.st.wYear;
    }
  }
}

TEST(FileTime, OutOfRangeValuesAreRefused) {
  // Each entry breaks one rule: a leap day in a common year, month 13, a year before 1601, hour
  // 24, minute 60, millisecond 1000, and 31 April.
  const SYSTEMTIME bad[] = {
      MakeSystemTime(2023, 2, 29, 0, 0, 0, 0), MakeSystemTime(2024, 13, 1, 0, 0, 0, 0),
      MakeSystemTime(1600, 12, 31, 0, 0, 0, 0), MakeSystemTime(2024, 1, 1, 24, 0, 0, 0),
      MakeSystemTime(2024, 1, 1, 0, 60, 0, 0), MakeSystemTime(2024, 1, 1, 0, 0, 0, 1000),
      MakeSystemTime(2024, 4, 31, 0, 0, 0, 0)};
  for (const SYSTEMTIME& st : bad) {
    FILETIME ft;
    // Cleared before each call, so an error left by the previous entry cannot satisfy the check
    // below.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // With the top bit set the value is negative as a signed 64-bit number, which the conversion
  // refuses.
  FILETIME top = FromValue(0x8000000000000000ULL);
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&top, &st));
}

TEST(FileTime, LocalConversionsUseTheOffsetOfTheInstant) {
  // One hour ahead of UTC in winter and two from the last Sunday of March to the last Sunday of
  // October. Both instants are converted in one run, so a single offset taken from the current
  // date would fail one of them.
  ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const uint64_t winter = clk::FromUnixSeconds(1704447012);  // January
  const uint64_t summer = clk::FromUnixSeconds(1719826212);  // July
  const uint64_t hour = 3600ULL * clk::kTicksPerSecond;
  for (auto [utc, offset] : {std::pair{winter, hour}, std::pair{summer, 2 * hour}}) {
    FILETIME in = FromValue(utc), local, back;
    ASSERT_TRUE(FileTimeToLocalFileTime(&in, &local));
    EXPECT_EQ(Value(local), utc + offset);
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(Value(back), utc);
  }
  FILETIME a = FromValue(5), b = FromValue(7);
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

// Runs in a child process started by the next test, with ZARAZOD_CLOCK
// set before the clock was first used.
TEST(ClockEnvironment, ChildStartsOnTheVirtualClock) {
  // In an ordinary run the variable is unset and the test skips; the parent test below supplies
  // it.
  const char* setting = getenv(clk::kClockEnvironmentVariable);
  if (!setting) GTEST_SKIP() << "runs only as the child of StartsVirtualWhenAsked";
  EXPECT_TRUE(clk::IsVirtual());
  EXPECT_EQ(clk::Now(), clk::FromUnixSeconds(1709210096));  // 2024-02-29 12:34:56
}

TEST(ClockEnvironment, StartsVirtualWhenAsked) {
  if (getenv(clk::kClockEnvironmentVariable)) GTEST_SKIP() << "already the child";
  char self[4096];
  // readlink does not terminate what it writes, so one byte is held back for the null added below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  zztest::ProcessResult run = zztest::RunProcess(
      {self, "--gtest_filter=ClockEnvironment.ChildStartsOnTheVirtualClock"},
      {"ZARAZOD_CLOCK=virtual:2024-02-29T12:34:56"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  // A skipped test also exits with 0, so the summary line is needed to prove that the child really
  // ran its checks.
  EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
  // A setting that is not a valid start leaves the real clock.
  run = zztest::RunProcess({self, "--gtest_filter=ClockEnvironment.ChildStartsOnTheVirtualClock"},
                           {"ZARAZOD_CLOCK=virtual:2024-02-30T12:34:56"});
  // February 2024 has 29 days, so the start is refused, the child stays on real time and its own
  // IsVirtual check fails. That failure is the result wanted here.
  EXPECT_NE(run.exit_code, 0);
}

}  // namespace
