// Events, waits, critical sections and interlocked operations.
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>
#include <winapi/clock.h>

namespace {

namespace clk = winapi::clock;

TEST(Events, ManualResetStaysSetAutoResetReleasesOneWait) {
  // The second argument selects manual reset and the third the initial state, so both events start
  // out set.
  HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, L"ignored name");
  ASSERT_NE(manual, nullptr);
  ASSERT_NE(automatic, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  // The wait before this one consumed the signal of the auto-reset event, whereas the manual one
  // stayed set through two waits.
  EXPECT_EQ(WaitForSingleObject(automatic, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(SetEvent(automatic));
  EXPECT_TRUE(SetEvent(automatic));  // a second set before a wait is not kept
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  EXPECT_TRUE(CloseHandle(manual));
  EXPECT_TRUE(CloseHandle(automatic));
  SetLastError(0);
  // A closed handle is recognised as such: set, wait and a second close all fail. No new handle is
  // created in between, so the old value cannot have been given out again.
  EXPECT_FALSE(SetEvent(manual));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(manual));
}

TEST(Events, InfiniteWaitIsReleasedByAnotherThread) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Starts as a failure, so the check cannot pass unless the thread stored a result.
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] { result = WaitForSingleObject(event, INFINITE); });
  // This may run before or after the waiter begins to wait. Both orders work because a
  // manual-reset event stays set.
  SetEvent(event);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  CloseHandle(event);
}

TEST(Events, EachSetOfAnAutoResetEventReleasesExactlyOneWaiter) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  constexpr int kWaiters = 4;
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) ++released;
    });
  }
  // The next set waits until the previous release has been counted. Two sets without a wait
  // between them would merge into one, leaving a waiter blocked for good and the join below
  // hanging.
  for (int i = 1; i <= kWaiters; ++i) {
    SetEvent(event);
    while (released.load() < i) std::this_thread::yield();
    EXPECT_EQ(released.load(), i);
  }
  for (std::thread& t : waiters) t.join();
  // Four sets were used up by four waits, so no signal is left over.
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(event);
}

TEST(Events, TimedWaitOnTheVirtualClockTimesOutAtOnceAndMovesIt) {
  // The clock is shared by the process, so the test has to switch back to real time at its end;
  // later timed waits would otherwise not really wait.
  clk::UseVirtualTime(clk::FromUnixSeconds(1704447012));
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const clk::Ticks before = clk::Now();
  const ULONGLONG ticks = GetTickCount64();
  // Nobody sets the event, so the 5000 ms pass on the virtual clock alone: Now() advances by five
  // seconds of ticks and GetTickCount64 by 5000 ms.
  EXPECT_EQ(WaitForSingleObject(event, 5000), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(clk::Now() - before, 5 * clk::kTicksPerSecond);
  EXPECT_EQ(GetTickCount64() - ticks, 5000u);
  // A wait that is satisfied at once does not move the clock.
  SetEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(clk::Now() - before, 5 * clk::kTicksPerSecond);
  CloseHandle(event);
  clk::UseRealTime();
}

TEST(Events, RealTimedWaitTimesOut) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // The clock is the real one here, so this wait blocks for about a millisecond.
  EXPECT_EQ(WaitForSingleObject(event, 1), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(event);
}

class CriticalSection : public testing::Test {
 protected:
  void SetUp() override { InitializeCriticalSection(&section_); }
  void TearDown() override { DeleteCriticalSection(&section_); }

  // The attempt needs a second thread because the owner's own attempt would succeed as a repeated
  // entry. That thread also leaves the section itself, since only the owner may. The join comes
  // before the result is read, so a plain bool is enough.
  bool TryFromAnotherThread() {
    bool entered = false;
    std::thread other([&] {
      entered = TryEnterCriticalSection(&section_);
      if (entered) LeaveCriticalSection(&section_);
    });
    other.join();
    return entered;
  }

  CRITICAL_SECTION section_;
};

TEST_F(CriticalSection, OwnerMayEnterAgainAndMustLeaveAsOften) {
  EnterCriticalSection(&section_);
  EnterCriticalSection(&section_);
  // This is the third entry of the owner; a successful try counts like an enter and needs its own
  // leave.
  EXPECT_TRUE(TryEnterCriticalSection(&section_));
  EXPECT_FALSE(TryFromAnotherThread());
  LeaveCriticalSection(&section_);
  LeaveCriticalSection(&section_);
  // Two of three entries are undone, so the section is still held.
  EXPECT_FALSE(TryFromAnotherThread());
  LeaveCriticalSection(&section_);
  EXPECT_TRUE(TryFromAnotherThread());
}

TEST_F(CriticalSection, ExcludesOtherThreads) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 50000;
  long counter = 0;  // deliberately not atomic
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        EnterCriticalSection(&section_);
        // Read and write are separate steps. If two threads were inside at once, one could
        // overwrite the other's increment and the total would fall short of 4 * 50000 = 200000.
        long seen = counter;
        counter = seen + 1;
        LeaveCriticalSection(&section_);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, kThreads * kRounds);
}

TEST(Interlocked, OperationsAreAtomicAndReturnTheDocumentedValues) {
  LONG value = 5;
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  // The new value comes before the expected one. The old value is returned whether or not the
  // exchange happened, so a caller detects success by comparing the result with the expected
  // value.
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 7), 9);  // no match: kept
  EXPECT_EQ(value, 9);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 9), 9);
  EXPECT_EQ(value, 1);

  LONG volatile shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // An increment that was not atomic would lose updates between the four threads and end below
      // 200000.
      for (int i = 0; i < 50000; ++i) InterlockedIncrement(&shared);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(shared, 200000);
}

TEST(ProcessIds, ThreadsHaveTheirOwnIds) {
  DWORD main_id = GetCurrentThreadId();
  DWORD other_id = 0;
  std::thread other([&] { other_id = GetCurrentThreadId(); });
  other.join();
  // The main thread was alive while the other one took its id, so the two cannot be equal.
  EXPECT_NE(main_id, other_id);
  EXPECT_EQ(GetCurrentThreadId(), main_id);
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

TEST(LastError, EachThreadHasItsOwn) {
  SetLastError(5);
  // Starts at 1 so that the 0 expected below must come from the new thread, whose last error
  // begins clear.
  DWORD seen = 1;
  std::thread other([&] {
    seen = GetLastError();
    SetLastError(87);
  });
  other.join();
  EXPECT_EQ(seen, 0u);
  // The 87 stored by the other thread did not reach this one.
  EXPECT_EQ(GetLastError(), 5u);
}

}  // namespace
