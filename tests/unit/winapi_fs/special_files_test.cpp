// FIFOs, sockets and devices are no Windows files: opening one to read or
// write is refused at once (a FIFO would wait for a writer), while asking
// about one still answers.
#include <gtest/gtest.h>

#include <windows.h>

#include <sys/stat.h>

#include "test_support.h"

namespace {

TEST(SpecialFilesTest, FifosAreRefusedWithoutBlockingButCanBeAskedAbout) {
  zztest::TempDir dir;
  ASSERT_EQ(0, mkfifo(dir.File("pipe").c_str(), 0644));
  const std::wstring pipe = dir.WinPath("pipe");
  for (DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}, DWORD{GENERIC_READ | GENERIC_WRITE}}) {
    HANDLE h = CreateFileW(pipe.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, h) << access;
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError()) << access;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  HANDLE about = CreateFileW(pipe.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, about);
  if (about != INVALID_HANDLE_VALUE) CloseHandle(about);
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(pipe.c_str()));
}

}  // namespace
