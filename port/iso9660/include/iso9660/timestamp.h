// A point in time as the engine stores it: seconds since 1970-01-01 UTC.
#ifndef ZARAZOD_PORT_ISO9660_TIMESTAMP_H_
#define ZARAZOD_PORT_ISO9660_TIMESTAMP_H_

#include <stdint.h>

namespace iso9660 {

struct Timestamp {
  int64_t unix_seconds = 0;
  uint32_t nanoseconds = 0;  // 0..999,999,999

  friend bool operator==(const Timestamp& a, const Timestamp& b) {
    return a.unix_seconds == b.unix_seconds && a.nanoseconds == b.nanoseconds;
  }
};

// Convenience for callers on the FILETIME scale (100 ns since 1601 UTC).
Timestamp TimestampFromFileTimeTicks(int64_t ticks);
int64_t FileTimeTicksFromTimestamp(const Timestamp& t);

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_TIMESTAMP_H_
