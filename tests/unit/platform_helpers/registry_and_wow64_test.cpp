// CQVRegistry::ReadString and CQVWin64OS.
#include "platform/qvregistry.h"
#include "platform/qvwin64os.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace qvlib {
namespace {

// Gives each test a registry file of its own in a temporary directory, with one key open for
// writing. The tests store values through that handle, while ReadString is given the root and the
// path.
class ReadStringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the first registry call, so the key is created in this test's file.
    setenv("ZARAZOD_REGISTRY", dir_.File("registry.reg").c_str(), 1);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Product",
                                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key_, nullptr));
  }
  void TearDown() override {
    RegCloseKey(key_);
    unsetenv("ZARAZOD_REGISTRY");
  }
  // The count is in characters and is turned into bytes here. It includes the terminator only if
  // the caller counts it: L"abc" with 3 stores none, with 4 it would.
  void Set(const wchar_t* name, const wchar_t* chars, size_t count) {
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(chars),
                             static_cast<DWORD>(count * sizeof(wchar_t))));
  }

  zztest::TempDir dir_;
  HKEY key_ = nullptr;
};

TEST_F(ReadStringTest, ReadsTextUpToItsTerminatorOrItsEnd) {
  // 20 characters and the terminator, the usual form of a stored string.
  Set(L"Settings", L"C:\\data\\settings.xml", 21);
  Set(L"NoEnd", L"abc", 3);            // no terminator stored
  Set(L"Early", L"ab\0cd", 6);         // text ends at the first one
  // A value with no data at all, not even a terminator, reads as empty text and still counts as
  // found.
  Set(L"Empty", L"", 0);
  struct Case {
    const wchar_t* name;
    const wchar_t* text;
  } cases[] = {{L"Settings", L"C:\\data\\settings.xml"},
               {L"noend", L"abc"},
               {L"Early", L"ab"},
               {L"Empty", L""}};
  for (const Case& c : cases) {
    CQVRegistry registry;
    // Old text in the output shows that a successful read replaces it, also when the result is
    // empty.
    CQVString out = L"old";
    EXPECT_EQ(1, registry.ReadString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Product", c.name, out))
        << c.name;
    EXPECT_EQ(std::wstring(c.text), out.str()) << c.name;
    EXPECT_EQ(0u, registry.m_error.m_code);
  }
}

// A missing value in an existing key and a missing key look the same to the caller: result 0, the
// same code in m_error and in the last error, and the output text left alone.
TEST_F(ReadStringTest, MissingValueOrKeyGivesCodeTwo) {
  for (const wchar_t* key : {L"SOFTWARE\\Product", L"SOFTWARE\\Nothing"}) {
    CQVRegistry registry;
    CQVString out = L"kept";
    SetLastError(0);
    EXPECT_EQ(0, registry.ReadString(HKEY_LOCAL_MACHINE, key, L"Missing", out));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), registry.m_error.m_code);
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ(std::wstring(L"kept"), out.str());
  }
}

// Disabling reports 0 and stores no old value, yet enabling still reports 1 with nothing to
// restore.
TEST(CQVWin64OS, NoWow64Here) {
  CQVWin64OS os;
  EXPECT_EQ(nullptr, os.m_oldValue);
  EXPECT_EQ(0, os.IsWow64());
  EXPECT_EQ(0, os.DisableFsRedirection());
  EXPECT_EQ(1, os.EnableFsRedirection());
  EXPECT_EQ(nullptr, os.m_oldValue);
}

// The run-time lookup the WOW64 helper relies on.
TEST(GetProcAddress, FindsExportsOfLoadedModulesOnly) {
  const HMODULE libc = GetModuleHandleW(L"libc.so.6");
  ASSERT_NE(nullptr, libc);
  const FARPROC found = GetProcAddress(libc, "strlen");
  // libc's own symbol, not one that a sanitizer put in front of it.
  void* object = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
  // RTLD_NOLOAD gives a handle only if the library is already loaded. It still takes a reference,
  // which dlclose gives back.
  ASSERT_NE(nullptr, object);
  EXPECT_EQ(dlsym(object, "strlen"), reinterpret_cast<void*>(found));
  dlclose(object);
  SetLastError(0);
  EXPECT_EQ(nullptr, GetProcAddress(libc, "NoSuchFunctionAnywhere"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
  // A pointer this small is an ordinal by Windows convention, not the address of a name, and finds
  // nothing here.
  EXPECT_EQ(nullptr, GetProcAddress(libc, reinterpret_cast<LPCSTR>(1)));
  EXPECT_EQ(nullptr, GetProcAddress(nullptr, "strlen"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
  EXPECT_EQ(nullptr, GetModuleHandleW(L"kernel32"));
}

}  // namespace
}  // namespace qvlib
