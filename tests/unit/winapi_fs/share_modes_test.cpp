/*
 * Checks the Windows sharing rules through real opens, deletes, moves and copies on files in a
 * fresh temporary directory. The first tests hold one handle and watch what a second request gets,
 * including the exact last error. The later ones send many threads at the same path through
 * RaceThreads, which releases them together and counts the successes. Handles close when their
 * ScopedHandle leaves scope, so the braces and loop bodies decide which conflicts are in force.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "fs_test_util.h"
#include "test_support.h"

namespace {

using fstest::Open;
using fstest::ScopedHandle;

constexpr DWORD R = GENERIC_READ;
constexpr DWORD W = GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ;
constexpr DWORD SW = FILE_SHARE_WRITE;
constexpr DWORD SD = FILE_SHARE_DELETE;

// Two opens agree only if each one's access is allowed by the other's share mode, so both
// directions count. With first W/SR and second R/SR, the read is allowed by the first, but the
// write already held is not allowed by the second, hence false.
struct ShareCase {
  DWORD first_access, first_share;
  DWORD second_access, second_share;
  bool second_opens;
};

TEST(ShareModes, SecondOpenAgainstFirstHandle) {
  // Only reading, writing and deleting take part in the check. FILE_APPEND_DATA counts as writing,
  // and GENERIC_ALL includes DELETE, which is why sharing both reading and writing is still not
  // enough in the last row.
  const ShareCase cases[] = {
      {R, SR, R, SR, true},
      {R, SR, W, SR | SW, false},      // the first does not share writing
      {R, SR | SW, W, SR, true},
      {R, SR | SW, W, SW, false},      // the second does not share reading
      {W, SR, R, SR | SW, true},
      {W, SR, R, SR, false},           // a log's file, read by a viewer
      {R | W, SR, R | W, SR, false},
      {R, 0, R, SR | SW | SD, false},
      {R, SR | SW | SD, R, 0, false},
      {0, 0, R | W, 0, true},          // no access rights: no conflict
      {R | W, 0, 0, 0, true},
      {FILE_READ_ATTRIBUTES, 0, W, 0, true},
      {W, 0, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, true},
      {DELETE, SR | SW, R, SR | SW, false},
      {DELETE, SR | SW | SD, R, SR | SW | SD, true},
      {FILE_APPEND_DATA, SR, R, SR, false},
      {GENERIC_ALL, SR | SW, R, SR | SW, false},
  };
  zztest::TempDir dir;
  zztest::WriteFileBytes(dir.File("f"), "data");
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first_access << "/" << c.first_share
                                    << " then " << c.second_access << "/" << c.second_share);
    // Both handles live for one pass only, so no row inherits a conflict from the row before.
    ScopedHandle first = Open(dir.WinPath("f"), c.first_access, c.first_share, OPEN_EXISTING);
    ASSERT_TRUE(first.valid());
    ScopedHandle second = Open(dir.WinPath("f"), c.second_access, c.second_share, OPEN_EXISTING);
    EXPECT_EQ(second.valid(), c.second_opens);
    if (!c.second_opens) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
  }
}

TEST(ShareModes, AConflictNeverTruncatesTheFile) {
  zztest::TempDir dir;
  zztest::WriteFileBytes(dir.File("f"), "precious");
  ScopedHandle reader = Open(dir.WinPath("f"), R, SR, OPEN_EXISTING);
  // CREATE_ALWAYS empties an existing file, so the sharing check has to come before the
  // truncation.
  EXPECT_FALSE(Open(dir.WinPath("f"), W, SR | SW, CREATE_ALWAYS).valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Copying a file onto itself is the same conflict.
  EXPECT_FALSE(CopyFileW(dir.WinPath("f").c_str(), dir.WinPath("F").c_str(), FALSE));
  reader.Reset();
  EXPECT_EQ(zztest::ReadFileBytes(dir.File("f")), "precious");
}

TEST(ShareModes, DeletingOrRenamingAnOpenFileNeedsShareDelete) {
  zztest::TempDir dir;
  zztest::WriteFileBytes(dir.File("f"), "data");
  const std::wstring f = dir.WinPath("f");
  const std::wstring g = dir.WinPath("g");
  {
    // Deleting and renaming both need DELETE access to the file, and this handle shares everything
    // except that. Both calls fail, so f is still there for the blocks below.
    ScopedHandle open = Open(f, R, SR | SW, OPEN_EXISTING);
    EXPECT_FALSE(DeleteFileW(f.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileExW(f.c_str(), g.c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  {
    // The target of a replacing move counts too.
    zztest::WriteFileBytes(dir.File("g"), "other");
    ScopedHandle open = Open(g, R, SR, OPEN_EXISTING);
    EXPECT_FALSE(MoveFileExW(f.c_str(), g.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  {
    // A handle without access rights takes no part in sharing, so its share mode of 0 does not
    // block the move or the delete.
    ScopedHandle metadata = Open(f, 0, 0, OPEN_EXISTING);
    ScopedHandle open = Open(f, R, SR | SD, OPEN_EXISTING);
    ASSERT_TRUE(MoveFileExW(f.c_str(), g.c_str(), MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(DeleteFileW(g.c_str()));
    // The handle follows the file and not its name: f was renamed over g and then deleted, yet the
    // content is still "data", not the "other" that g held before.
    EXPECT_EQ(fstest::ReadAll(open.get()), "data") << "the handle keeps its file";
  }
  // Checked after the block, when both handles are closed and the deletion is complete.
  EXPECT_EQ(zztest::ListDir(dir.path()).size(), 0u);
}

// Starts `count` threads at once on `work` and returns how many succeeded.
template <typename Work>
int RaceThreads(int count, Work work) {
  std::mutex lock;
  std::condition_variable go;
  int waiting = 0;
  std::atomic<int> succeeded{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&] {
      {
        std::unique_lock<std::mutex> guard(lock);
        // The last thread to arrive wakes the others. The predicate below covers spurious wakeups
        // and also lets that last thread pass without waiting.
        if (++waiting == count) go.notify_all();
        go.wait(guard, [&] { return waiting == count; });
      }
      if (work()) ++succeeded;
    });
  }
  // The threads use this function's locals by reference, so all must be joined before it returns.
  for (std::thread& thread : threads) thread.join();
  return succeeded;
}

TEST(ShareModes, ConcurrentConflictingOpensLetExactlyOneIn) {
  zztest::TempDir dir;
  zztest::WriteFileBytes(dir.File("f"), "x");
  const std::wstring path = dir.WinPath("f");
  constexpr int kThreads = 12;
  for (int round = 0; round < 20; ++round) {
    std::vector<ScopedHandle> kept(kThreads);
    std::atomic<int> next{0};
    std::atomic<int> wrong_errors{0};
    int opened = RaceThreads(kThreads, [&] {
      // Wants to write but shares only reading, so any two of these opens conflict.
      ScopedHandle handle = Open(path, W, SR, OPEN_EXISTING);
      if (!handle.valid()) {
        // The last error is kept per thread, so it must be read in the thread whose open failed.
        if (GetLastError() != ERROR_SHARING_VIOLATION) ++wrong_errors;
        return false;
      }
      // The atomic index gives each winner its own slot, even if the test fails and several get
      // in. Were the handle closed on return, a late thread could open the file too and the count
      // would exceed 1.
      kept[next++] = std::move(handle);  // held until every thread has tried
      return true;
    });
    EXPECT_EQ(opened, 1) << "round " << round;
    EXPECT_EQ(wrong_errors, 0);
  }
}

TEST(ShareModes, ConcurrentCreateNewMakesOneFile) {
  zztest::TempDir dir;
  for (int round = 0; round < 20; ++round) {
    // Each round needs a fresh name, because the file made by the round before still exists.
    const std::wstring path = dir.WinPath("new" + std::to_string(round));
    std::atomic<int> wrong_errors{0};
    int created = RaceThreads(12, [&] {
      // No handle has to be kept here: the file remains after the winner closes it, so late
      // threads still get ERROR_FILE_EXISTS.
      ScopedHandle handle = Open(path, W, SR | SW, CREATE_NEW);
      if (!handle.valid() && GetLastError() != ERROR_FILE_EXISTS) ++wrong_errors;
      return handle.valid();
    });
    EXPECT_EQ(created, 1);
    EXPECT_EQ(wrong_errors, 0);
  }
}

}  // namespace
