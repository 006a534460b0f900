// A file's content replaced in one step: permissions, leftovers, failures
// and writers that meet on one target.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include <winapi/atomic_replace.h>

#include "test_support.h"

namespace {

using winapi::fs::AtomicReplace;
using winapi::fs::ReplaceFileContent;
using zztest::ListDir;
using zztest::ReadFileBytes;
using zztest::TempDir;
using zztest::WriteFileBytes;

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(AtomicReplace, KeepsTheTargetsPermissionsAndGivesANewFileTheUsualOnes) {
  TempDir dir;
  const std::string kept = dir.File("kept");
  WriteFileBytes(kept, "old");
  ASSERT_EQ(0, ::chmod(kept.c_str(), 0640));
  ASSERT_EQ(ERROR_SUCCESS, ReplaceFileContent(kept, "new content"));
  EXPECT_EQ("new content", ReadFileBytes(kept));
  EXPECT_EQ(0640u, ModeOf(kept));
  // Without the flushes the replacement is just as whole.
  ASSERT_EQ(ERROR_SUCCESS, ReplaceFileContent(kept, "unflushed", 0666, /*durable=*/false));
  EXPECT_EQ("unflushed", ReadFileBytes(kept));
  EXPECT_EQ(0640u, ModeOf(kept));
  EXPECT_EQ(std::vector<std::string>{"kept"}, ListDir(dir.path()));

  const mode_t mask = ::umask(027);
  const std::string fresh = dir.File("fresh");
  const DWORD made = ReplaceFileContent(fresh, "x", 0666);
  ::umask(mask);
  ASSERT_EQ(ERROR_SUCCESS, made);
  EXPECT_EQ(0640u, ModeOf(fresh));
  EXPECT_EQ((std::vector<std::string>{"fresh", "kept"}), ListDir(dir.path()));
}

TEST(AtomicReplace, AnUncommittedOrFailedReplaceLeavesTheTargetAndNoTemporary) {
  TempDir dir;
  const std::string target = dir.File("state");
  WriteFileBytes(target, "before");
  {
    AtomicReplace replace(target);
    ASSERT_EQ(ERROR_SUCCESS, replace.Open());
    ASSERT_EQ(ERROR_SUCCESS, replace.Write("half", 4));
    EXPECT_EQ(2u, ListDir(dir.path()).size());
  }
  EXPECT_EQ("before", ReadFileBytes(target));
  EXPECT_EQ(std::vector<std::string>{"state"}, ListDir(dir.path()));

  // A target that is a folder cannot be replaced by a file.
  zztest::MakeDirs(dir.File("folder"));
  EXPECT_NE(DWORD{ERROR_SUCCESS}, ReplaceFileContent(dir.File("folder"), "x"));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, ReplaceFileContent(dir.File("none/state"), "x"));
  EXPECT_EQ((std::vector<std::string>{"folder", "state"}), ListDir(dir.path()));

  AtomicReplace unopened(target);
  EXPECT_EQ(DWORD{ERROR_INVALID_HANDLE}, unopened.Commit());
  EXPECT_EQ("before", ReadFileBytes(target));
}

// Two threads of one process saving the same file must never share a
// temporary: each commit puts one writer's whole content in place.
TEST(AtomicReplace, WritersOnOneTargetNeverMixTheirBytes) {
  TempDir dir;
  const std::string target = dir.File("state");
  const std::string a(100000, 'a'), b(100000, 'b');
  std::vector<std::thread> threads;
  std::vector<DWORD> results(8, ERROR_GEN_FAILURE);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        DWORD error = ReplaceFileContent(target, t % 2 ? a : b);
        if (error != ERROR_SUCCESS || i == 0) results[t] = error;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (DWORD result : results) EXPECT_EQ(DWORD{ERROR_SUCCESS}, result);
  const std::string now = ReadFileBytes(target);
  EXPECT_TRUE(now == a || now == b);
  EXPECT_EQ(std::vector<std::string>{"state"}, ListDir(dir.path()));
}

}  // namespace
