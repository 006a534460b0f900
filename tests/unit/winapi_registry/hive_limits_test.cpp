// What the hive file cannot hold and how big it may get: names that UTF-8
// cannot carry, keys deeper than Windows allows, and keys with very many
// values, which must neither be renamed by a save nor make a read slow.
#include "registry_fixture.h"

namespace zzreg {
namespace {

const char kVersion[] = "Windows Registry Editor Version 5.00\r\n";

std::string Utf16File(const std::wstring& text) {
  return "\xFF\xFE" + zztest::EncodeUtf16Le(text);
}

// The key path "Deep\k\k..." with `levels` keys below the root.
std::wstring DeepPath(int levels) {
  std::wstring path = L"Deep";
  for (int i = 1; i < levels; ++i) path += L"\\k";
  return path;
}

// Left as they are, these names would come back as "?" after the next
// save: the file is refused instead, as a file that is not UTF-8 is.
TEST_F(RegistryTest, NamesThatUtf8CannotCarryAreRefused) {
  const std::wstring lone(1, static_cast<wchar_t>(0xD800));
  const std::wstring files[] = {
      L"[HKEY_CURRENT_USER\\x\\a" + lone + L"b]\r\n",
      L"[HKEY_CURRENT_USER\\x]\r\n\"a" + lone + L"\"=dword:1\r\n",
  };
  for (const std::wstring& body : files) {
    zztest::WriteFileBytes(hive_, Utf16File(zztest::Widen(kVersion) + body));
    testing::internal::CaptureStderr();
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_BADDB, RegOpenKeyExW(HKEY_CURRENT_USER, L"x", 0, KEY_READ, &key));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("not Unicode text"));
  }

  // The calls refuse such names too, rather than saving them renamed.
  zztest::WriteFileBytes(hive_, "");
  HKEY key = Create(HKEY_CURRENT_USER, L"x");
  const std::wstring beyond(1, static_cast<wchar_t>(0x110000));
  for (const std::wstring& name : {lone, L"a" + beyond}) {
    EXPECT_EQ(ERROR_INVALID_PARAMETER, SetDword(key, name.c_str(), 1));
    HKEY sub = nullptr;
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegCreateKeyExW(key, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &sub, nullptr));
  }
  RegCloseKey(key);
}

// The same unit in a value's data is no name: it is kept, as hex(1), and
// reads back unchanged.
TEST_F(RegistryTest, LoneSurrogatesInTextDataSurviveASave) {
  zztest::WriteFileBytes(
      hive_, Utf16File(zztest::Widen(kVersion) + L"[HKEY_CURRENT_USER\\x]\r\n\"t\"=\"a" +
                       std::wstring(1, static_cast<wchar_t>(0xDC00)) + L"b\"\r\n"));
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"x", 0, KEY_ALL_ACCESS, &key));
  const std::wstring before = Text(key, L"t");
  ASSERT_EQ(3u, before.size());
  ASSERT_EQ(ERROR_SUCCESS, SetDword(key, L"other", 1));  // saves the file
  EXPECT_EQ(before, Text(key, L"t"));
  RegCloseKey(key);
}

TEST_F(RegistryTest, KeysGoAtMost512LevelsDeep) {
  const std::string at_limit = std::string(kVersion) + "[HKEY_CURRENT_USER\\" +
                               zztest::Utf8(DeepPath(512)) + "]\r\n";
  zztest::WriteFileBytes(hive_, at_limit);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_CURRENT_USER, DeepPath(512).c_str(), 0, KEY_READ, &key));
  RegCloseKey(key);

  // One more in the file makes it unreadable, however long the line: a
  // tree that deep would exhaust the stack when saved or freed.
  for (int levels : {513, 200000}) {
    SCOPED_TRACE(levels);
    zztest::WriteFileBytes(hive_, std::string(kVersion) + "[HKEY_CURRENT_USER\\" +
                                      zztest::Utf8(DeepPath(levels)) + "]\r\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ERROR_BADDB, RegOpenKeyExW(HKEY_CURRENT_USER, L"Deep", 0, KEY_READ, &key));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("deeper than 512"));
  }

  // The calls cannot create what the file could not hold; 512 levels they
  // create and save, and the file reads back.
  zztest::WriteFileBytes(hive_, "");
  HKEY base = Create(HKEY_CURRENT_USER, DeepPath(500).c_str());
  std::wstring rest = L"k";
  for (int i = 1; i < 13; ++i) rest += L"\\k";
  HKEY deeper = nullptr;
  EXPECT_EQ(ERROR_INVALID_PARAMETER,
            RegCreateKeyExW(base, rest.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &deeper, nullptr));
  rest.resize(rest.size() - 2);
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(base, rest.c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &deeper, nullptr));
  EXPECT_EQ(ERROR_SUCCESS, SetDword(deeper, L"v", 7));
  RegCloseKey(deeper);
  RegCloseKey(base);
  EXPECT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_CURRENT_USER, DeepPath(512).c_str(), 0, KEY_READ, &key));
  RegCloseKey(key);
}

// A key with a hundred thousand values reads in a moment (it once took
// minutes: every value searched all the others), and values removed on
// the way leave every other one found and in its order.
TEST_F(RegistryTest, ManyValuesInOneKeyReadQuicklyAndKeepTheirPlaces) {
  constexpr int kCount = 100000;
  std::string text = std::string(kVersion) + "[HKEY_CURRENT_USER\\Many]\r\n";
  for (int i = 0; i < kCount; ++i) {
    text += "\"v" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\r\n";
  }
  // Removals in the middle, a value set again (keeps its place) and one
  // removed and set again (goes to the end).
  text += "\"v10\"=-\r\n\"V500\"=-\r\n\"v7\"=dword:9\r\n\"v3\"=-\r\n\"v3\"=dword:5\r\n";
  zztest::WriteFileBytes(hive_, text);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Many", 0, KEY_READ, &key));
  DWORD values = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, &values, nullptr,
                                            nullptr, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(kCount - 2), values);

  auto name_at = [&](DWORD index) {
    wchar_t name[16];
    DWORD count = 16;
    if (RegEnumValueW(key, index, name, &count, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      return std::wstring(L"<none>");
    }
    return std::wstring(name);
  };
  EXPECT_EQ(L"v2", name_at(2));
  EXPECT_EQ(L"v4", name_at(3));
  EXPECT_EQ(L"v11", name_at(9));
  EXPECT_EQ(L"v501", name_at(498));
  EXPECT_EQ(L"v99999", name_at(kCount - 4));
  EXPECT_EQ(L"v3", name_at(kCount - 3));

  DWORD data = 0;
  for (const auto& [name, expected] :
       std::vector<std::pair<const wchar_t*, DWORD>>{
           {L"v7", 9}, {L"V3", 5}, {L"v99999", 9}, {L"v11", 1}}) {
    SCOPED_TRACE(name);
    DWORD size = sizeof data;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, name, nullptr, nullptr,
                                              reinterpret_cast<BYTE*>(&data), &size));
    EXPECT_EQ(expected, data);
  }
  for (const wchar_t* gone : {L"v10", L"v500"}) {
    DWORD size = sizeof data;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, gone, nullptr, nullptr,
                                                     reinterpret_cast<BYTE*>(&data), &size));
  }
  RegCloseKey(key);
}

}  // namespace
}  // namespace zzreg
