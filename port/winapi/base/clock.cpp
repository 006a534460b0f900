#include <winapi/clock.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "civil_time.h"

namespace winapi {
namespace clock {
namespace {

int64_t RealMonotonicTicks() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
}

Ticks RealNow() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return FromUnixSeconds(ts.tv_sec) + ts.tv_nsec / 100;
}

// "virtual:YYYY-MM-DDTHH:MM:SS" (UTC) -> ticks; false when it is anything
// else.
bool ParseVirtualStart(const char* text, Ticks* start) {
  int year, month, day, hour, minute, second;
  char tail;
  if (sscanf(text, "virtual:%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day,
             &hour, &minute, &second, &tail) != 6)
    return false;
  if (year < 1601 || month < 1 || month > 12 || day < 1 ||
      static_cast<unsigned>(day) >
          civil::DaysInMonth(year, static_cast<unsigned>(month)) ||
      hour < 0 || minute < 0 || second < 0 || hour > 23 || minute > 59 || second > 59)
    return false;
  int64_t days = civil::DaysFromCivil(year, static_cast<unsigned>(month),
                               static_cast<unsigned>(day));
  *start = FromUnixSeconds(days * 86400 + hour * 3600 + minute * 60 + second);
  return true;
}

int64_t SaturatingAdd(int64_t value, int64_t delta) {
  return value > INT64_MAX - delta ? INT64_MAX : value + delta;
}

// The clock's state. Readers of the time go through the atomics without
// the lock; changes and every wait take `lock`, the port's wait lock.
class ClockState {
 public:
  ClockState() : real_origin_(RealMonotonicTicks()) {
    const char* setting = getenv(kClockEnvironmentVariable);
    Ticks start;
    if (setting && ParseVirtualStart(setting, &start)) {
      virtual_now_.store(start);
      virtual_.store(true);
    }
  }

  Ticks Now() const {
    return virtual_.load(std::memory_order_acquire) ? virtual_now_.load()
                                                    : RealNow();
  }

  // Monotonic ticks since the clock started.
  int64_t Monotonic() const {
    if (virtual_.load(std::memory_order_acquire)) return virtual_monotonic_.load();
    return RealMonotonicTicks() - real_origin_ + real_offset_.load();
  }

  void UseVirtual(Ticks start) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (!virtual_.load()) virtual_monotonic_.store(Monotonic());
      virtual_now_.store(start);
      virtual_.store(true, std::memory_order_release);
    }
    cv.notify_all();
  }

  void UseReal() {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (!virtual_.load()) return;
      // The real count resumes where the virtual one stopped, so the
      // monotonic time never goes back.
      int64_t reached = virtual_monotonic_.load();
      real_offset_.store(reached - (RealMonotonicTicks() - real_origin_));
      virtual_.store(false, std::memory_order_release);
    }
    cv.notify_all();
  }

  bool IsVirtual() const { return virtual_.load(); }

  void Advance(Ticks delta) {
    if (delta <= 0) return;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (!virtual_.load()) return;
      // Saturates instead of wrapping round to a time before the start.
      virtual_now_.store(SaturatingAdd(virtual_now_.load(), delta));
      virtual_monotonic_.store(SaturatingAdd(virtual_monotonic_.load(), delta));
    }
    cv.notify_all();
  }

  void SetVirtualNow(Ticks when) {
    std::lock_guard<std::mutex> guard(lock);
    if (virtual_.load()) virtual_now_.store(when);
  }

  std::mutex lock;
  std::condition_variable cv;

 private:
  const int64_t real_origin_;
  std::atomic<int64_t> real_offset_{0};
  std::atomic<bool> virtual_{false};
  std::atomic<Ticks> virtual_now_{0};
  std::atomic<int64_t> virtual_monotonic_{0};
};

// Never destroyed: threads may still sleep or wait while statics are torn
// down at exit.
ClockState& State() {
  static ClockState* state = new ClockState;
  return *state;
}

Ticks MillisecondsToTicks(uint64_t milliseconds) {
  constexpr uint64_t kLimit = INT64_MAX / kTicksPerMillisecond;
  return milliseconds >= kLimit ? INT64_MAX
                                : static_cast<Ticks>(milliseconds) * kTicksPerMillisecond;
}

}  // namespace

Ticks Now() { return State().Now(); }

uint64_t MonotonicMilliseconds() {
  return static_cast<uint64_t>(State().Monotonic() / kTicksPerMillisecond);
}

void UseVirtualTime(Ticks start) { State().UseVirtual(start); }
void UseRealTime() { State().UseReal(); }
bool IsVirtual() { return State().IsVirtual(); }
void Advance(Ticks delta) { State().Advance(delta); }
void SetVirtualNow(Ticks when) { State().SetVirtualNow(when); }

void SleepMilliseconds(uint64_t milliseconds) {
  ClockState& state = State();
  // A sleep without end never returns, on either clock: moving virtual time
  // to the end of time would only wrap it round.
  if (milliseconds == UINT64_MAX) {
    std::unique_lock<std::mutex> guard(state.lock);
    for (;;) state.cv.wait(guard);
  }
  if (state.IsVirtual()) {
    state.Advance(MillisecondsToTicks(milliseconds));
    // Let other threads run, as a real sleep would.
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool WaitFor(const std::function<bool()>& ready, uint64_t milliseconds) {
  ClockState& state = State();
  std::unique_lock<std::mutex> guard(state.lock);
  if (ready()) return true;
  if (milliseconds == 0) return false;
  if (milliseconds == UINT64_MAX) {
    state.cv.wait(guard, ready);
    return true;
  }
  if (state.IsVirtual()) {
    // Nobody else can make progress on a virtual clock that this thread
    // holds still, so the wait runs out at once.
    guard.unlock();
    state.Advance(MillisecondsToTicks(milliseconds));
    return false;
  }
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(milliseconds);
  while (!ready()) {
    if (state.cv.wait_until(guard, deadline) == std::cv_status::timeout)
      return ready();
  }
  return true;
}

void NotifyWaiters() {
  ClockState& state = State();
  // Taking the lock orders the caller's change before any waiter's next
  // look at its condition, so no wake-up is lost.
  { std::lock_guard<std::mutex> guard(state.lock); }
  state.cv.notify_all();
}

}  // namespace clock
}  // namespace winapi
