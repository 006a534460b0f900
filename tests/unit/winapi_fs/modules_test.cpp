/*
 * Checks GetModuleFileNameW and GetModuleHandleW against what Linux itself says about the running
 * process. /proc/self/exe supplies the expected path of the executable and dladdr the expected
 * load addresses. The last test replaces the executable's path through the testing hooks and must
 * clear it again, because the other tests expect the real one.
 */
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <windows.h>
#include <winapi/testing.h>

#include <string>

#include "test_support.h"

namespace {

std::string Executable() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length. Failure gives an
  // empty string.
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : "";
}

TEST(Modules, ExecutableNameAndTruncation) {
  const std::wstring expected = zztest::ToWindowsPath(Executable());
  wchar_t buffer[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  EXPECT_EQ(std::wstring(buffer, length), expected);
  EXPECT_EQ(buffer[length], L'\0');

  // Too small: nSize - 1 characters, a terminator, nSize.
  SetLastError(0);
  // Size 5 leaves room for four characters and the terminator. The return value equals the size,
  // which is how a caller notices truncation.
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 5), 5u);
  EXPECT_EQ(std::wstring(buffer), expected.substr(0, 4));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Exactly the length: no room for the terminator, truncated the same way.
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(expected.size())),
            static_cast<DWORD>(expected.size()));
  EXPECT_EQ(std::wstring(buffer), expected.substr(0, expected.size() - 1));
}

TEST(Modules, HandlesAreImageBases) {
  HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_NE(self, nullptr);
  Dl_info info;
  // Any function of this executable would do: dladdr finds the image that contains the address,
  // and its base must equal the handle.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&Executable), &info), 0);
  EXPECT_EQ(reinterpret_cast<void*>(self), info.dli_fbase);

  wchar_t buffer[MAX_PATH];
  DWORD length = GetModuleFileNameW(self, buffer, MAX_PATH);
  EXPECT_EQ(std::wstring(buffer, length), zztest::ToWindowsPath(Executable()));

  // A shared object by its Windows-style name.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&dlopen), &info), 0);
  std::string file = info.dli_fname;
  std::string base = file.substr(file.rfind('/') + 1);  // e.g. libc.so.6
  HMODULE libc = GetModuleHandleW(zztest::Widen(base).c_str());
  EXPECT_EQ(reinterpret_cast<void*>(libc), info.dli_fbase);
  length = GetModuleFileNameW(libc, buffer, MAX_PATH);
  EXPECT_NE(length, 0u);

  std::wstring exe = zztest::Widen(Executable().substr(Executable().rfind('/') + 1));
  // The name is put in upper case and given ".EXE", so the lookup has to ignore case and accept
  // the extension although the file on disk may have none.
  for (wchar_t& c : exe) c = towupper(c);
  EXPECT_EQ(GetModuleHandleW((exe + L".EXE").c_str()), self);

  EXPECT_EQ(GetModuleHandleW(L"NoSuchModule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // An address that is no module's base must be rejected with a code, not used.
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x10), buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Modules, ExecutablePathCanBeSetForTests) {
  zztest::TempDir dir;
  HMODULE self = GetModuleHandleW(nullptr);
  // Nothing was created under "host", so the path is taken as text and need not exist.
  winapi::SetProcessImagePathForTesting(dir.WinPath("host\\Tool.exe"));
  wchar_t buffer[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  EXPECT_EQ(std::wstring(buffer, length), dir.WinPath("host\\Tool.exe"));
  // The replacement holds for the executable's real handle as well as for null, and the lookup by
  // name below follows it too.
  length = GetModuleFileNameW(self, buffer, MAX_PATH);
  EXPECT_EQ(std::wstring(buffer, length), dir.WinPath("host\\Tool.exe"));
  EXPECT_EQ(GetModuleHandleW(L"tool.EXE"), self);

  // A POSIX path is taken to drive C:.
  winapi::SetProcessImagePathForTesting(zztest::Widen(dir.File("bin/app")));
  length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  EXPECT_EQ(std::wstring(buffer, length), dir.WinPath("bin\\app"));

  // The replaced path outlives this test's objects, so it is cleared explicitly. The check after
  // it shows that the real path is back.
  winapi::ClearProcessImagePathForTesting();
  length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  EXPECT_EQ(std::wstring(buffer, length), zztest::ToWindowsPath(Executable()));
}

}  // namespace
