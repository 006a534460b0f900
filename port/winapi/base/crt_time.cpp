// The C run-time's 64-bit clock over the port clock.
#include <errno.h>
#include <time.h>

#include <winapi/clock.h>
#include <winapi/crt.h>

namespace {

// The Microsoft run-time converts times up to the end of the year 3000.
constexpr __time64_t kMaxTime = 32535215999LL;

// Validates the arguments the way the Microsoft run-time does: a bad time
// leaves every field of the result at -1.
int CheckConversion(struct tm* tm_dest, const __time64_t* source_time) {
  if (!tm_dest) return EINVAL;
  if (!source_time || *source_time < 0 || *source_time > kMaxTime) {
    *tm_dest = tm{};
    tm_dest->tm_sec = tm_dest->tm_min = tm_dest->tm_hour = -1;
    tm_dest->tm_mday = tm_dest->tm_mon = tm_dest->tm_year = -1;
    tm_dest->tm_wday = tm_dest->tm_yday = tm_dest->tm_isdst = -1;
    return EINVAL;
  }
  return 0;
}

}  // namespace

extern "C" {

__time64_t _time64(__time64_t* destTime) {
  __time64_t now = winapi::clock::ToUnixSeconds(winapi::clock::Now());
  if (destTime) *destTime = now;
  return now;
}

int _localtime64_s(struct tm* tmDest, const __time64_t* sourceTime) {
  if (int error = CheckConversion(tmDest, sourceTime)) return error;
  time_t t = static_cast<time_t>(*sourceTime);
  // localtime_r honours TZ as it was when the time zone was last loaded
  // (tzset); the zone is not read again for every call.
  return localtime_r(&t, tmDest) ? 0 : EINVAL;
}

int _gmtime64_s(struct tm* tmDest, const __time64_t* sourceTime) {
  if (int error = CheckConversion(tmDest, sourceTime)) return error;
  time_t t = static_cast<time_t>(*sourceTime);
  return gmtime_r(&t, tmDest) ? 0 : EINVAL;
}

}  // extern "C"
