// CQVRegistry::ReadString and CQVWin64OS, over the port's registry on POSIX
// hosts and over the system's own (wine's under a cross-build) on Windows.
#include "platform/qvregistry.h"
#include "platform/qvwin64os.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace qvlib {
namespace {

class ReadStringTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(_WIN32)
    // A key of this process below the user's own hive, which needs no
    // administrator, removed again afterwards.
    root_ = HKEY_CURRENT_USER;
    subkey_ = L"Software\\ZARAZOD2 test " + std::to_wstring(GetCurrentProcessId());
#else
    setenv("ZARAZOD_REGISTRY", dir_.File("registry.reg").c_str(), 1);
#endif
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root_, subkey_.c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key_, nullptr));
  }
  void TearDown() override {
    RegCloseKey(key_);
#if defined(_WIN32)
    RegDeleteTreeW(root_, subkey_.c_str());
#else
    unsetenv("ZARAZOD_REGISTRY");
#endif
  }
  void Set(const wchar_t* name, const wchar_t* chars, size_t count) {
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(chars),
                             static_cast<DWORD>(count * sizeof(wchar_t))));
  }

  zztest::TempDir dir_;
  HKEY root_ = HKEY_LOCAL_MACHINE;
  std::wstring subkey_ = L"SOFTWARE\\Product";
  HKEY key_ = nullptr;
};

TEST_F(ReadStringTest, ReadsTextUpToItsTerminatorOrItsEnd) {
  Set(L"Settings", L"C:\\data\\settings.xml", 21);
  Set(L"NoEnd", L"abc", 3);            // no terminator stored
  Set(L"Early", L"ab\0cd", 6);         // text ends at the first one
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
    CQVString out = L"old";
    EXPECT_EQ(1, registry.ReadString(root_, subkey_.c_str(), c.name, out)) << c.name;
    EXPECT_EQ(std::wstring(c.text), out.str()) << c.name;
    EXPECT_EQ(0u, registry.m_error.m_code);
  }
}

TEST_F(ReadStringTest, MissingValueOrKeyGivesCodeTwo) {
  const std::wstring missing_key = subkey_ + L"\\Nothing";
  for (const std::wstring& key : {subkey_, missing_key}) {
    CQVRegistry registry;
    CQVString out = L"kept";
    SetLastError(0);
    EXPECT_EQ(0, registry.ReadString(root_, key.c_str(), L"Missing", out));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), registry.m_error.m_code);
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ(std::wstring(L"kept"), out.str());
  }
}

// The tests are 64-bit processes on Windows, never under WOW64, and POSIX
// hosts have no WOW64 calls at all: the same answers on both.
TEST(CQVWin64OS, NoWow64Here) {
  CQVWin64OS os;
  EXPECT_EQ(nullptr, os.m_oldValue);
  EXPECT_EQ(0, os.IsWow64());
  EXPECT_EQ(0, os.DisableFsRedirection());
  EXPECT_EQ(1, os.EnableFsRedirection());
  EXPECT_EQ(nullptr, os.m_oldValue);
}

}  // namespace
}  // namespace qvlib
