// GetProcAddress, on which CQVWin64OS relies to find the WOW64 calls where
// they exist.
#include <windows.h>

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace qvlib {
namespace {

TEST(GetProcAddress, FindsExportsOfLoadedModulesOnly) {
  const HMODULE libc = GetModuleHandleW(L"libc.so.6");
  ASSERT_NE(nullptr, libc);
  const FARPROC found = GetProcAddress(libc, "strlen");
  // libc's own symbol, not one that a sanitizer put in front of it.
  void* object = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(nullptr, object);
  EXPECT_EQ(dlsym(object, "strlen"), reinterpret_cast<void*>(found));
  dlclose(object);
  SetLastError(0);
  EXPECT_EQ(nullptr, GetProcAddress(libc, "NoSuchFunctionAnywhere"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
  EXPECT_EQ(nullptr, GetProcAddress(libc, reinterpret_cast<LPCSTR>(1)));
  EXPECT_EQ(nullptr, GetProcAddress(nullptr, "strlen"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
  EXPECT_EQ(nullptr, GetModuleHandleW(L"kernel32"));
}

}  // namespace
}  // namespace qvlib
