/*
 * Converts timestamps to and from 100-nanosecond file time ticks and two date forms on disc, one
 * of 7 binary bytes and one of 16 digits plus an offset byte. Writing shifts the time by the zone
 * offset, splits it into calendar fields and clamps the year to what the form can hold. Reading
 * checks the fields, counts the days and takes the offset off again; bad fields give a default
 * Timestamp.
 */
#include "iso9660/timestamp.h"

#include <stdio.h>

#include "on_disc.h"

namespace iso9660 {
namespace {

constexpr int64_t kTicksPerSecond = 10000000;
// The tick count at 1970-01-01, which is 134774 days after tick zero.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian),
// valid for every year the fields can hold.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so the leap day falls at the end; January and February belong to
  // the year before.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years: -1 gives era -1 and year 399
  // within it.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era 4 gives 584388 and doe is 135080; together they are 719468, so the result
  // is 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month, day, hour, minute, second;
};

Civil CivilFromSeconds(int64_t s) {
  int64_t days = s / 86400;
  int64_t rem = s % 86400;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 becomes day -1 and
  // second 86399, which is 1969-12-31 23:59:59.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  Civil c;
  c.day = doy - (153 * mp + 2) / 5 + 1;
  // Month 0 is March, so 10 and 11 are January and February, and the next line moves those two
  // into the following year.
  c.month = mp < 10 ? mp + 3 : mp - 9;
  c.year = static_cast<int64_t>(yoe) + era * 400 + (c.month <= 2);
  c.hour = static_cast<unsigned>(rem / 3600);
  c.minute = static_cast<unsigned>(rem / 60 % 60);
  c.second = static_cast<unsigned>(rem % 60);
  return c;
}

int8_t OffsetByte(int gmt_offset_minutes) {
  // Counts quarter hours with a sign: 60 minutes give 4, and -300 give -20.
  return static_cast<int8_t>(gmt_offset_minutes / 15);
}

bool ValidFields(int64_t year, unsigned month, unsigned day, unsigned hour,
                 unsigned minute, unsigned second) {
  (void)year;
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour < 24 &&
         minute < 60 && second < 60;
}

}  // namespace

Timestamp TimestampFromFileTimeTicks(int64_t ticks) {
  const int64_t since_epoch = ticks - kUnixEpochTicks;
  int64_t seconds = since_epoch / kTicksPerSecond;
  int64_t rest = since_epoch % kTicksPerSecond;
  // Keeps the nanoseconds from going negative: one tick before 1970 becomes second -1 with
  // 999999900 nanoseconds.
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  return Timestamp{seconds, static_cast<uint32_t>(rest * 100)};
}

int64_t FileTimeTicksFromTimestamp(const Timestamp& t) {
  return kUnixEpochTicks + t.unix_seconds * kTicksPerSecond +
         t.nanoseconds / 100;
}

namespace disc {

void PutDate7(uint8_t* p, const Timestamp& t, int gmt_offset_minutes) {
  Civil c = CivilFromSeconds(t.unix_seconds + gmt_offset_minutes * 60);
  // The year is stored as one byte counted from 1900, so only 1900 to 2155 fit.
  if (c.year < 1900) c = Civil{1900, 1, 1, 0, 0, 0};
  if (c.year > 2155) c = Civil{2155, 12, 31, 23, 59, 59};
  p[0] = static_cast<uint8_t>(c.year - 1900);
  p[1] = static_cast<uint8_t>(c.month);
  p[2] = static_cast<uint8_t>(c.day);
  p[3] = static_cast<uint8_t>(c.hour);
  p[4] = static_cast<uint8_t>(c.minute);
  p[5] = static_cast<uint8_t>(c.second);
  p[6] = static_cast<uint8_t>(OffsetByte(gmt_offset_minutes));
}

void PutDate17(uint8_t* p, const Timestamp& t, int gmt_offset_minutes) {
  Civil c = CivilFromSeconds(t.unix_seconds + gmt_offset_minutes * 60);
  if (c.year < 1) c = Civil{1, 1, 1, 0, 0, 0};
  // A fifth year digit would shift all the fields after it.
  if (c.year > 9999) c = Civil{9999, 12, 31, 23, 59, 59};
  char text[20];
  snprintf(text, sizeof text, "%04d%02u%02u%02u%02u%02u%02u",
           static_cast<int>(c.year), c.month, c.day, c.hour, c.minute,
           c.second, t.nanoseconds / 10000000u % 100u);
  // Copies the 16 digits without the terminating zero; the next byte holds the binary offset.
  memcpy(p, text, 16);
  p[16] = static_cast<uint8_t>(OffsetByte(gmt_offset_minutes));
}

void PutDate17Unspecified(uint8_t* p) {
  // These are the characters '0', not zero bytes; GetDate17 reads the year as 0 and returns a
  // default Timestamp.
  memset(p, '0', 16);
  p[16] = 0;
}

Timestamp GetDate7(const uint8_t* p) {
  const int64_t year = 1900 + p[0];
  if (!ValidFields(year, p[1], p[2], p[3], p[4], p[5])) return Timestamp();
  const int offset = static_cast<int8_t>(p[6]) * 15;
  const int64_t local = DaysFromCivil(year, p[1], p[2]) * 86400 +
                        p[3] * 3600 + p[4] * 60 + p[5];
  // The fields are local time: an offset byte of 4 means 60 minutes, so 3600 seconds come off.
  return Timestamp{local - offset * 60, 0};
}

Timestamp GetDate17(const uint8_t* p) {
  unsigned v[7];
  int64_t year = 0;
  for (int i = 0; i < 4; ++i) {
    if (p[i] < '0' || p[i] > '9') return Timestamp();
    year = year * 10 + (p[i] - '0');
  }
  for (int f = 0; f < 6; ++f) {
    const uint8_t a = p[4 + 2 * f], b = p[5 + 2 * f];
    if (a < '0' || a > '9' || b < '0' || b > '9') return Timestamp();
    // Fills month, day, hour, minute, second and hundredths, in that order.
    v[f] = (a - '0') * 10u + (b - '0');
  }
  if (year == 0) return Timestamp();  // "not specified"
  if (!ValidFields(year, v[0], v[1], v[2], v[3], v[4])) return Timestamp();
  const int offset = static_cast<int8_t>(p[16]) * 15;
  const int64_t local = DaysFromCivil(year, v[0], v[1]) * 86400 +
                        v[2] * 3600 + v[3] * 60 + v[4];
  return Timestamp{local - offset * 60, v[5] * 10000000u};
}

}  // namespace disc
}  // namespace iso9660
