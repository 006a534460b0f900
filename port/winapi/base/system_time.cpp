// Win32 time: SYSTEMTIME and FILETIME over the port clock.
#include <time.h>

#include <winapi/clock.h>
#include <winapi/errors.h>

#include "civil_time.h"

namespace {

using winapi::clock::kTicksPerMillisecond;
using winapi::clock::kTicksPerSecond;
using winapi::clock::Ticks;

constexpr int64_t kSecondsPerDay = 86400;
// 1601-01-01 relative to 1970-01-01, in days.
constexpr int64_t kFileTimeEpochDays = winapi::civil::DaysFromCivil(1601, 1, 1);

uint64_t FromFileTime(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME ToFileTime(uint64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

// Ticks since 1601 -> calendar fields (no time zone).
void TicksToSystemTime(uint64_t ticks, SYSTEMTIME* st) {
  const uint64_t ticks_per_day = static_cast<uint64_t>(kSecondsPerDay) * kTicksPerSecond;
  const int64_t day_number = static_cast<int64_t>(ticks / ticks_per_day);
  const uint64_t in_day = ticks % ticks_per_day;
  const int64_t days = day_number + kFileTimeEpochDays;
  const winapi::civil::Date date = winapi::civil::CivilFromDays(days);
  const uint64_t seconds = in_day / kTicksPerSecond;
  st->wYear = static_cast<WORD>(date.year);
  st->wMonth = static_cast<WORD>(date.month);
  st->wDay = static_cast<WORD>(date.day);
  st->wDayOfWeek = static_cast<WORD>(winapi::civil::WeekdayFromDays(days));
  st->wHour = static_cast<WORD>(seconds / 3600);
  st->wMinute = static_cast<WORD>(seconds / 60 % 60);
  st->wSecond = static_cast<WORD>(seconds % 60);
  st->wMilliseconds = static_cast<WORD>(in_day % kTicksPerSecond / kTicksPerMillisecond);
}

// The offset of local time from UTC, in seconds, at the UTC instant
// `unix_seconds`, as the C library's time zone (TZ) gives it.
int64_t LocalOffsetAt(int64_t unix_seconds) {
  time_t t = static_cast<time_t>(unix_seconds);
  tm local;
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

int64_t UnixSecondsOf(uint64_t ticks) {
  return static_cast<int64_t>(ticks / kTicksPerSecond) -
         winapi::clock::kUnixEpochTicks / kTicksPerSecond;
}

}  // namespace

extern "C" {

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime) return;
  TicksToSystemTime(static_cast<uint64_t>(winapi::clock::Now()), lpSystemTime);
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime) return;
  uint64_t ticks = static_cast<uint64_t>(winapi::clock::Now());
  int64_t offset = LocalOffsetAt(UnixSecondsOf(ticks));
  TicksToSystemTime(ticks + static_cast<uint64_t>(offset * kTicksPerSecond),
                    lpSystemTime);
}

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  if (!lpSystemTimeAsFileTime) return;
  *lpSystemTimeAsFileTime = ToFileTime(static_cast<uint64_t>(winapi::clock::Now()));
}

DWORD GetTickCount(void) {
  return static_cast<DWORD>(winapi::clock::MonotonicMilliseconds());
}

ULONGLONG GetTickCount64(void) { return winapi::clock::MonotonicMilliseconds(); }

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  if (!lpFileTime || !lpSystemTime) return winapi::FailWith(ERROR_INVALID_PARAMETER);
  uint64_t ticks = FromFileTime(*lpFileTime);
  // Win32 refuses values with the top bit set.
  if (ticks >= 0x8000000000000000ULL) return winapi::FailWith(ERROR_INVALID_PARAMETER);
  TicksToSystemTime(ticks, lpSystemTime);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
  if (!lpSystemTime || !lpFileTime) return winapi::FailWith(ERROR_INVALID_PARAMETER);
  const SYSTEMTIME& st = *lpSystemTime;
  // The day of the week is ignored, as Win32 does.
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 ||
      st.wDay < 1 || st.wDay > winapi::civil::DaysInMonth(st.wYear, st.wMonth) ||
      st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
      st.wMilliseconds > 999)
    return winapi::FailWith(ERROR_INVALID_PARAMETER);
  int64_t days = winapi::civil::DaysFromCivil(st.wYear, st.wMonth, st.wDay) -
                 kFileTimeEpochDays;
  int64_t seconds = days * kSecondsPerDay + st.wHour * 3600 + st.wMinute * 60 +
                    st.wSecond;
  uint64_t ticks = static_cast<uint64_t>(seconds) * kTicksPerSecond +
                   static_cast<uint64_t>(st.wMilliseconds) * kTicksPerMillisecond;
  *lpFileTime = ToFileTime(ticks);
  return TRUE;
}

// Both directions use the offset in force at the instant converted
// (daylight saving time included), so a conversion there and back returns
// the same value outside the hour a clock change repeats.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
  if (!lpFileTime || !lpLocalFileTime) return winapi::FailWith(ERROR_INVALID_PARAMETER);
  uint64_t ticks = FromFileTime(*lpFileTime);
  int64_t offset = LocalOffsetAt(UnixSecondsOf(ticks));
  *lpLocalFileTime = ToFileTime(ticks + static_cast<uint64_t>(offset * kTicksPerSecond));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
  if (!lpLocalFileTime || !lpFileTime) return winapi::FailWith(ERROR_INVALID_PARAMETER);
  uint64_t local = FromFileTime(*lpLocalFileTime);
  // The offset belongs to the UTC instant, which is what we are looking
  // for: guess with the offset at the local value read as UTC, then take
  // the offset at that guess.
  int64_t guess = LocalOffsetAt(UnixSecondsOf(local));
  uint64_t first = local - static_cast<uint64_t>(guess * kTicksPerSecond);
  int64_t offset = LocalOffsetAt(UnixSecondsOf(first));
  *lpFileTime = ToFileTime(local - static_cast<uint64_t>(offset * kTicksPerSecond));
  return TRUE;
}

LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
  uint64_t a = FromFileTime(*lpFileTime1);
  uint64_t b = FromFileTime(*lpFileTime2);
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // extern "C"
