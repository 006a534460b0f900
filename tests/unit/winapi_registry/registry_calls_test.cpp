// The answers and errors of each Reg* call.
#include <string.h>

#include "registry_fixture.h"

namespace zzreg {
namespace {

// Checks the return codes and output parameters of the Reg* calls, mostly through handles that one
// call gives out and the next ones take. Keys are reached from the predefined roots, and names
// match whatever their case, which many tests use by asking in another spelling than they wrote.
// Several tests depend on their order of calls: a key is filled, then emptied or deleted, and the
// same handle is used again to see what it answers. Two look at the hive file itself, to see what
// a call saved or that failures saved nothing.
TEST_F(RegistryTest, CreateReportsNewThenExistingAndOpenFindsIt) {
  DWORD disposition = 0;
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Vendor\\Product", &disposition);
  EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
  RegCloseKey(key);
  // The other case and the trailing backslash both lead to the key made above. Only a backslash at
  // the end is tolerated; `OpenAndCreateFailures` covers a leading and a doubled one.
  key = Create(HKEY_CURRENT_USER, L"software\\VENDOR\\product\\", &disposition);
  EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);
  RegCloseKey(key);

  HKEY opened = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\vendor",
                                         0, KEY_READ, &opened));
  EXPECT_NE(nullptr, opened);
  RegCloseKey(opened);
  // The intermediate key was made too, keeping the case first written.
  EXPECT_NE(std::string::npos, zztest::ReadFileBytes(hive_).find(
                                   "[HKEY_CURRENT_USER\\Software\\Vendor]"));
}

TEST_F(RegistryTest, OpenAndCreateFailures) {
  // Starts as a non-null value so that the null check after the failed open proves that the call
  // cleared it.
  HKEY key = reinterpret_cast<HKEY>(0x1234);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"No\\Such", 0, KEY_READ, &key));
  EXPECT_EQ(nullptr, key);
  // 0x999 is neither a predefined root nor a handle that a call returned. The bad handle is
  // reported, not the missing key.
  EXPECT_EQ(ERROR_INVALID_HANDLE,
            RegOpenKeyExW(reinterpret_cast<HKEY>(0x999), L"x", 0, KEY_READ, &key));
  EXPECT_EQ(ERROR_INVALID_PARAMETER,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"x", 0, KEY_READ, nullptr));
  for (const wchar_t* bad : {L"\\Leading", L"a\\\\b"}) {
    EXPECT_EQ(ERROR_BAD_PATHNAME,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, bad, 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr))
        << bad;
  }
  // A line break in a name would break the file for everyone.
  EXPECT_EQ(ERROR_INVALID_PARAMETER,
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"two\nlines", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr));
  // No call above succeeded in changing anything, so no file may have appeared; a failed create
  // must not save an empty registry.
  EXPECT_FALSE(zztest::FileExists(hive_));
}

TEST_F(RegistryTest, ValuesOfEachTypeComeBackAsStored) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test");
  // Quotes and backslashes have to be escaped in the file, so this text also catches an escape
  // that is missing or applied twice.
  ASSERT_EQ(ERROR_SUCCESS, SetText(key, L"Name", L"text \"quoted\" C:\\dir"));
  ASSERT_EQ(ERROR_SUCCESS, SetText(key, L"Path", L"%TEMP%\\x", REG_EXPAND_SZ));
  ASSERT_EQ(ERROR_SUCCESS, SetText(key, nullptr, L"default"));
  // The top bit is set, which would show up a value treated as signed on the way.
  ASSERT_EQ(ERROR_SUCCESS, SetDword(key, L"Count", 0xDEADBEEF));
  const BYTE blob[] = {0, 1, 2, 0xFE, 0xFF};
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExW(key, L"Blob", 0, REG_BINARY, blob, sizeof blob));
  RegCloseKey(key);

  // A fresh handle, and names in another case.
  key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"software\\test", 0, KEY_READ, &key));
  DWORD type = 0;
  EXPECT_EQ(L"text \"quoted\" C:\\dir", Text(key, L"NAME", &type));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ(L"%TEMP%\\x", Text(key, L"path", &type));
  EXPECT_EQ(static_cast<DWORD>(REG_EXPAND_SZ), type);
  // A null name and an empty name both mean the key's default value.
  EXPECT_EQ(L"default", Text(key, nullptr));
  EXPECT_EQ(L"default", Text(key, L""));
  std::vector<BYTE> data = Data(key, L"Count", &type);
  ASSERT_EQ(4u, data.size());
  DWORD count;
  // Copied with `memcpy` because a byte buffer need not be read as a DWORD in place; the length
  // was checked first.
  memcpy(&count, data.data(), 4);
  EXPECT_EQ(0xDEADBEEFu, count);
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  EXPECT_EQ(std::vector<BYTE>(blob, blob + sizeof blob), Data(key, L"Blob", &type));
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
  RegCloseKey(key);
}

TEST_F(RegistryTest, QuerySizesAndShortBuffers) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Sizes");
  ASSERT_EQ(ERROR_SUCCESS, SetText(key, L"v", L"abc"));
  // Sizes are in bytes and include the terminator: "abc" is 4 characters, 16 bytes where `wchar_t`
  // has 4. That is why the 8-byte buffer below is too short.
  const DWORD full = 4 * sizeof(wchar_t);
  DWORD size = 0;
  DWORD type = 0;
  // With a size but no buffer the call only reports the length, and that is success, not
  // ERROR_MORE_DATA.
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"v", nullptr, &type, nullptr, &size));
  EXPECT_EQ(full, size);
  // Too small: 234, the size needed, and the caller's bytes untouched.
  BYTE small[8];
  memset(small, 0x5A, sizeof small);
  // The size goes both ways: the query above left the full length here, so it must be set to the
  // buffer's real capacity before the next call.
  size = sizeof small;
  EXPECT_EQ(ERROR_MORE_DATA,
            RegQueryValueExW(key, L"v", nullptr, &type, small, &size));
  EXPECT_EQ(full, size);
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ(0x5A, small[0]);
  // A buffer without a size gives the call no limit to write within, so it is refused.
  EXPECT_EQ(ERROR_INVALID_PARAMETER,
            RegQueryValueExW(key, L"v", nullptr, nullptr, small, nullptr));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegQueryValueExW(key, L"missing", nullptr, nullptr, nullptr, &size));
  // Existence test with neither buffer nor size.
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"v", nullptr, nullptr, nullptr, nullptr));
  RegCloseKey(key);
}

TEST_F(RegistryTest, AccessRightsAndHandles) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, L"Rights\\Child"));
  HKEY read_only = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Rights", 0, KEY_READ, &read_only));
  // KEY_READ does not include the right to set values.
  EXPECT_EQ(ERROR_ACCESS_DENIED, SetDword(read_only, L"x", 1));
  // There is no value `x`, so this answer shows that the right is checked before the name is
  // looked up.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueW(read_only, L"x"));
  HKEY sub = nullptr;
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegCreateKeyExW(read_only, L"New", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &sub, nullptr));
  // Opening an existing subkey needs no right on the parent handle.
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(read_only, L"Child", 0, nullptr, 0,
                                           KEY_READ, nullptr, &sub, nullptr));
  RegCloseKey(sub);
  HKEY write_only = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Rights", 0, KEY_SET_VALUE, &write_only));
  DWORD size = 0;
  // KEY_SET_VALUE alone allows neither queries nor enumeration, and again the missing right is
  // reported before the missing value.
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegQueryValueExW(write_only, L"x", nullptr, nullptr, nullptr, &size));
  wchar_t name[16];
  DWORD count = 16;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegEnumKeyExW(write_only, 0, name, &count, nullptr,
                                               nullptr, nullptr, nullptr));
  // A key with subkeys is not deleted by RegDeleteKeyW, and roots never are.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Rights"));
  // An empty subkey name means the key of the handle itself, here a root.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_LOCAL_MACHINE, L""));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(read_only));
  // A closed handle is recognised as such: a second close and a later write both get an error
  // back.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(read_only));
  EXPECT_EQ(ERROR_INVALID_HANDLE, SetDword(read_only, L"x", 1));
  // Closing a predefined root counts as success, although no open call handed it out.
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_LOCAL_MACHINE));
  RegCloseKey(write_only);
}

TEST_F(RegistryTest, EnumeratesSubkeysByNameAndValuesInOrder) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Enum");
  // Created out of alphabetical order, so the list below shows sorting and not creation order. The
  // values `z` and `a` do the opposite: they must come back as they were set.
  for (const wchar_t* name : {L"beta", L"Alpha", L"gamma"}) {
    RegCloseKey(Create(key, name));
  }
  SetDword(key, L"z", 1);
  SetDword(key, L"a", 2);
  std::vector<std::wstring> names;
  // The index has no upper limit; the loop ends at ERROR_NO_MORE_ITEMS, and the assertion leaves
  // the test on another error.
  for (DWORD i = 0;; ++i) {
    wchar_t name[32];
    // Goes in as the room in characters, terminator included, and comes out as the length without
    // it, so it is set afresh for each key.
    DWORD count = 32;
    FILETIME time{};
    const LSTATUS code =
        RegEnumKeyExW(key, i, name, &count, nullptr, nullptr, nullptr, &time);
    if (code == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(ERROR_SUCCESS, code);
    EXPECT_EQ(wcslen(name), count);
    // A FILETIME counts 100 ns steps from 1601, and its low half wraps about every seven minutes,
    // so a zero high half would mean that no real time was filled in.
    EXPECT_NE(0u, time.dwHighDateTime);
    names.push_back(name);
  }
  EXPECT_EQ((std::vector<std::wstring>{L"Alpha", L"beta", L"gamma"}), names);
  // "gamma" needs 6 characters with its terminator.
  wchar_t name[8];
  DWORD count = 5;
  EXPECT_EQ(ERROR_MORE_DATA,
            RegEnumKeyExW(key, 2, name, &count, nullptr, nullptr, nullptr, nullptr));
  // Exactly enough for "gamma" and its terminator; it is set again because the call that failed
  // may have changed it.
  count = 6;
  EXPECT_EQ(ERROR_SUCCESS,
            RegEnumKeyExW(key, 2, name, &count, nullptr, nullptr, nullptr, nullptr));

  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof data;
  count = 8;
  EXPECT_EQ(ERROR_SUCCESS, RegEnumValueW(key, 0, name, &count, nullptr, &type,
                                         reinterpret_cast<BYTE*>(&data), &size));
  EXPECT_EQ(std::wstring(L"z"), name);
  EXPECT_EQ(1u, data);
  count = 8;
  EXPECT_EQ(ERROR_SUCCESS,
            RegEnumValueW(key, 1, name, &count, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(std::wstring(L"a"), name);
  count = 8;
  // The key has two values, at indexes 0 and 1, so 2 is the first one past the end.
  EXPECT_EQ(ERROR_NO_MORE_ITEMS,
            RegEnumValueW(key, 2, name, &count, nullptr, nullptr, nullptr, nullptr));

  DWORD subkeys = 0, values = 0, longest = 0;
  EXPECT_EQ(ERROR_SUCCESS,
            RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longest,
                             nullptr, &values, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(3u, subkeys);
  EXPECT_EQ(2u, values);
  // The longest name is counted in characters without the terminator: 5 for both "Alpha" and
  // "gamma".
  EXPECT_EQ(5u, longest);
  RegCloseKey(key);
}

TEST_F(RegistryTest, DeletesValuesKeysAndTrees) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, L"Del\\Leaf");
  SetDword(key, L"v", 1);
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, L"V"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(key, L"v"));
  // RegDeleteKeyW accepts this key because it has no subkeys; that `key` is still open on it does
  // not prevent the deletion.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Del\\Leaf"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Del\\Leaf"));
  // The open handle outlives its key, as on Windows, and says so.
  EXPECT_EQ(ERROR_KEY_DELETED, SetDword(key, L"v", 2));
  DWORD size;
  EXPECT_EQ(ERROR_KEY_DELETED,
            RegQueryValueExW(key, L"v", nullptr, nullptr, nullptr, &size));
  RegCloseKey(key);

  RegCloseKey(Create(HKEY_LOCAL_MACHINE, L"Tree\\a\\b\\c"));
  key = Create(HKEY_LOCAL_MACHINE, L"Tree");
  SetDword(key, L"kept", 1);
  // With no subkey name only the content goes; the key stays.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(key, nullptr));
  HKEY probe = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(key, L"a", 0, KEY_READ, &probe));
  // The values of the key went along with its subkeys; 2 is ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(L"<error 2>", Text(key, L"kept"));
  // The emptied key can still be used through the old handle. The new subkeys give the next call a
  // nested tree to remove.
  RegCloseKey(Create(key, L"x\\y"));
  // With a subkey name the named key goes too, unlike the call with null above.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Tree"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Tree", 0, KEY_READ, &probe));
  RegCloseKey(key);
}

// The COM layer looks classes up through HKEY_CLASSES_ROOT; registration
// may have written them through either name.
TEST_F(RegistryTest, ClassesRootIsTheMachineClassesKey) {
  // Shows that CLSID is absent at the start, so what is found later was written by this test.
  HKEY probe = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &probe));
  HKEY key = Create(HKEY_CLASSES_ROOT, L"CLSID\\{00000000-0000-0000-0000-000000000001}\\InprocServer32");
  SetText(key, nullptr, L"C:\\usr\\lib\\libZARAZOD2.so");
  RegCloseKey(key);
  // Written through one root and read through the other: HKEY_CLASSES_ROOT\CLSID and
  // HKEY_LOCAL_MACHINE\Software\Classes\CLSID must be the same key, not two copies.
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          L"Software\\Classes\\CLSID\\{00000000-0000-0000-0000-000000000001}\\InprocServer32",
                          0, KEY_READ, &key));
  EXPECT_EQ(L"C:\\usr\\lib\\libZARAZOD2.so", Text(key, nullptr));
  RegCloseKey(key);
}

}  // namespace
}  // namespace zzreg
