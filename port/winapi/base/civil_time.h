// Calendar arithmetic on the proleptic Gregorian calendar (private to
// base/), independent of the C library's time zone handling.
#ifndef ZARAZOD_PORT_WINAPI_BASE_CIVIL_TIME_H_
#define ZARAZOD_PORT_WINAPI_BASE_CIVIL_TIME_H_

#include <stdint.h>

namespace winapi {
namespace civil {

// Days from 1970-01-01 to year-month-day.
constexpr int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end.
  year -= month <= 2;
  // Rounds down for negative years too: year -1 gives era -1 and year 399 within it.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  // Days since 1 March; for 1 April the month term is (153 + 2) / 5 = 31.
  const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01, 4 * 146097 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Date {
  int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

// The date `days` after 1970-01-01.
constexpr Date CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing, so the era's last day, 146096, gives 145999 / 365 =
  // 399 and not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return Date{static_cast<int64_t>(yoe) + era * 400 + (month <= 2), month, day};
}

constexpr bool IsLeapYear(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr unsigned DaysInMonth(int64_t year, unsigned month) {
  constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` must be 1 to 12, as it indexes the table unchecked.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// 0 for Sunday.
constexpr unsigned WeekdayFromDays(int64_t days) {
  // Day 0 was a Thursday, hence 4. Adding 7 lifts a negative remainder: day -1 gives 10 % 7 = 3,
  // Wednesday.
  return static_cast<unsigned>((days % 7 + 7 + 4) % 7);
}

}  // namespace civil
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_BASE_CIVIL_TIME_H_
