// The one clock behind every time, sleep and timed wait of the port.
//
// Hosts run on the real clock. Tests switch it to virtual time, where the
// clock stands still until Sleep, a timed wait that times out, or Advance
// moves it: "a disc arrives after 3 s while the writer polls every second"
// then runs in microseconds and the same way every time. Switching is
// process-wide and safe from any thread.
#ifndef ZARAZOD_PORT_WINAPI_CLOCK_H_
#define ZARAZOD_PORT_WINAPI_CLOCK_H_

#include <stdint.h>

#include <functional>

namespace winapi {
namespace clock {

// 100-nanosecond intervals since 1601-01-01 UTC (the FILETIME scale).
using Ticks = int64_t;

constexpr Ticks kTicksPerMillisecond = 10000;
constexpr Ticks kTicksPerSecond = 10000000;
// Ticks between 1601-01-01 and 1970-01-01.
constexpr Ticks kUnixEpochTicks = 116444736000000000LL;

// Current UTC time.
Ticks Now();
// Milliseconds since the clock started (the process start on the real
// clock), monotonic; GetTickCount reads it.
uint64_t MonotonicMilliseconds();

// Switches to virtual time starting at `start` (UTC). The monotonic count
// keeps going from where it was.
void UseVirtualTime(Ticks start);
// Back to the real clock.
void UseRealTime();
bool IsVirtual();
// Moves virtual time forward (no effect on the real clock) and wakes the
// timed waits whose deadline has passed.
void Advance(Ticks delta);
// Sets virtual time to `when` (it may go backwards, as a user's clock may).
void SetVirtualNow(Ticks when);

// Sleeps `milliseconds` on the current clock: on the virtual clock the
// clock moves at once.
void SleepMilliseconds(uint64_t milliseconds);

// Waits until `ready()` is true or `milliseconds` of the clock have passed;
// UINT64_MAX waits without limit. `ready` is evaluated under the port's wait
// lock, and Notify() must be called (under no lock of the caller's) after
// whatever makes it true. On the virtual clock a wait that is not satisfied
// at once moves the clock to the deadline and gives false. Returns whether
// `ready()` held.
bool WaitFor(const std::function<bool()>& ready, uint64_t milliseconds);
void NotifyWaiters();

// The environment variable ZARAZOD_CLOCK=virtual:YYYY-MM-DDTHH:MM:SS (UTC)
// switches a process to virtual time when the clock is first used, so that a
// host or a child process of a test runs on the virtual clock too.
constexpr const char* kClockEnvironmentVariable = "ZARAZOD_CLOCK";

// Seconds since 1970 UTC <-> ticks.
constexpr Ticks FromUnixSeconds(int64_t seconds) {
  return seconds * kTicksPerSecond + kUnixEpochTicks;
}
constexpr int64_t ToUnixSeconds(Ticks ticks) {
  return (ticks - kUnixEpochTicks) / kTicksPerSecond;
}

}  // namespace clock
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_CLOCK_H_
