// A private hive file per test and small helpers over the Reg* calls.
#ifndef ZARAZOD_TESTS_UNIT_WINAPI_REGISTRY_REGISTRY_FIXTURE_H_
#define ZARAZOD_TESTS_UNIT_WINAPI_REGISTRY_REGISTRY_FIXTURE_H_

#include <stdlib.h>
#include <wchar.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace zzreg {

// Each test runs with ZARAZOD_REGISTRY naming a file in its own temporary directory; the variable
// is set before the test body and cleared after it. Tests open keys through Create, write with the
// setters and read back with Text or Data, which ask for the size first and then fetch the bytes.
// Closing the keys is left to the test.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("ZARAZOD_REGISTRY", hive_.c_str(), 1); }
  void TearDown() override { unsetenv("ZARAZOD_REGISTRY"); }

  // Creates (or opens) a key with every right; fails the test otherwise.
  HKEY Create(HKEY root, const wchar_t* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    // EXPECT is not fatal, so after a failure the test runs on with whatever key holds.
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key,
                                             disposition));
    return key;
  }

  static LSTATUS SetText(HKEY key, const wchar_t* name, const wchar_t* text,
                         DWORD type = REG_SZ) {
    // The size is in bytes and includes the terminator: "abc" gives 4 * sizeof(wchar_t). Text with
    // embedded nulls is cut at the first one.
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
  }
  static LSTATUS SetDword(HKEY key, const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&value), sizeof value);
  }

  // The value's text (for string types), or a marker of the failure.
  static std::wstring Text(HKEY key, const wchar_t* name, DWORD* type = nullptr) {
    DWORD size = 0;
    LSTATUS code = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
    if (code != ERROR_SUCCESS) return L"<error " + std::to_wstring(code) + L">";
    // The extra zeroed element terminates data stored without a null and covers a size that is not
    // a whole number of characters.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    code = RegQueryValueExW(key, name, nullptr, type,
                            reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (code != ERROR_SUCCESS) return L"<error " + std::to_wstring(code) + L">";
    return buffer.data();
  }

  static std::vector<BYTE> Data(HKEY key, const wchar_t* name, DWORD* type) {
    DWORD size = 0;
    // A failed query and an empty value both return an empty vector.
    if (RegQueryValueExW(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) {
      return {};
    }
    std::vector<BYTE> data(size);
    RegQueryValueExW(key, name, nullptr, type, data.data(), &size);
    return data;
  }

  zztest::TempDir dir_;
  // Must stay below dir_, since members initialise in declaration order.
  const std::string hive_ = dir_.File("registry.reg");
};

}  // namespace zzreg

#endif  // ZARAZOD_TESTS_UNIT_WINAPI_REGISTRY_REGISTRY_FIXTURE_H_
