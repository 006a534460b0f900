// Concurrent lines: each is written whole and exactly once.
#include <set>
#include <thread>

#include "log_fixture.h"

namespace zztest {
namespace {

TEST_F(LogTest, EightThreadsNeverInterleave) {
  constexpr int kThreads = 8;
  constexpr int kLines = 10000;
  auto log = OpenLog();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) {
        // Enter, info and exit of one thread can mix with those of the other seven, since nothing
        // here orders the threads; only the single line has to stay whole.
        log->LogEnter(L"T%d()", t);
        log->LogInfo(L"thread %d line %d", t, i);
        log->LogExit();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(log->m_depth, 0u);
  EXPECT_TRUE(log->m_callNames.empty());

  std::set<std::pair<int, int>> seen;
  int entries = 0;
  int exits = 0;
  for (const std::wstring& line : BodyLines()) {
    ASSERT_EQ(line.rfind(kStartStamp, 0), 0u) << Utf8(line);
    std::wstring body = line.substr(wcslen(kStartStamp));
    // The indent varies with the call depth at the time of writing, so it is dropped before the
    // body is matched.
    body.erase(0, body.find_first_not_of(L' '));
    int t = -1;
    int i = -1;
    wchar_t rest = 0;
    if (body.rfind(L"Entering  T", 0) == 0) {
      ++entries;
    } else if (body.rfind(L"Exiting   T", 0) == 0) {
      ++exits;
    } else {
      // The closing %lc finds something only if text follows the second number. Exactly two
      // conversions therefore mean that the line ends where it should.
      ASSERT_EQ(swscanf(body.c_str(), L"Info:    thread %d line %d%lc", &t, &i, &rest), 2)
          << Utf8(line);
      EXPECT_TRUE(seen.insert({t, i}).second) << "twice: " << Utf8(line);
    }
  }
  // With repeats ruled out above, 80000 distinct pairs mean none was lost.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
  EXPECT_EQ(entries, kThreads * kLines);
  EXPECT_EQ(exits, kThreads * kLines);
}

}  // namespace
}  // namespace zztest
