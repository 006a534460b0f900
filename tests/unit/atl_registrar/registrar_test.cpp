// The registrar: scripts that must fail without writing anything, and what
// registration and unregistration do with keys that others share.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include <atl/registrar.h>
#include <winapi/resources.h>

#include "registry_dump.h"
#include "test_support.h"

namespace {

using zztest::DumpTree;

// Runs registrar scripts against a registry file in a folder private to each test and compares the
// keys left under HKEY_CLASSES_ROOT\Test. SetUp points ZARAZOD_REGISTRY at that file, which has to
// happen before a test touches the registry. Seed plants keys that a script should replace, remove
// or spare, and Classes reads back the outcome. The tests cover scripts refused as a whole,
// registering and unregistering beside foreign keys, scripts held in resources, and failures while
// writing.
class RegistrarTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("ZARAZOD_REGISTRY", dir_.File("registry.reg").c_str(), 1); }

  // Creates the key when needed and sets one string value; a null name sets the default value. The
  // size is in bytes and includes the terminator, so "stale" takes 6 * sizeof(wchar_t). A failed
  // ASSERT leaves only this helper, and the test goes on.
  static void Seed(const wchar_t* path, const wchar_t* name, const wchar_t* text) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const std::wstring data(text);
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))));
    RegCloseKey(key);
  }

  // One entry per key and per value: "" is Test itself, "Mine" a key below it,
  // "Mine|Count=dword:16" a value, with "@" for the default value. The list is empty when Test
  // does not exist.
  static std::vector<std::wstring> Classes() { return DumpTree(HKEY_CLASSES_ROOT, L"Test"); }

  zztest::TempDir dir_;
};

TEST_F(RegistrarTest, MalformedScriptsFailWithTheLineAndWriteNothing) {
  // `line` is text that the error message must contain, counted from 1 at the start of the script.
  struct Case {
    const wchar_t* script;
    const wchar_t* line;
  } cases[] = {
      {L"HKCR\n{\n Test\n {\n  a = s 'x'\n", L"line 5"},  // no closing braces
      {L"HKCR { Test { a = s 'x' } }\nHKXX { }", L"line 2"},
      {L"HKCR { Test { a = s 'open } }", L"line 1"},
      {L"HKCR { Test { a = q 'x' } }", L"line 1"},
      {L"HKCR { Test { a = d 'twelve' } }", L"line 1"},
      {L"HKCR { Test { a = d '4294967296' } }", L"line 1"},
      {L"HKCR { Test { a = b 'abc' } }", L"line 1"},
      {L"HKCR { Test { a = s } }", L"line 1"},
      {L"HKCR {\n val x = s 'y'\n}", L"line 2"},
      {L"HKCR { Test { a = s '%NOPE%' } }", L"line 1"},
      {L"HKCR { Test { a = s '50%' } }", L"line 1"},
      {L"HKCR { Test { = s 'x' } }", L"line 1"},
      {L"HKCR { Test { 'a\\b' } }", L"line 1"},
      {L"HKCR { Test { val v s 'x' } }", L"line 1"},
      {L"HKCR Test { }", L"line 1"},
      // A good root first: still nothing may be written.
      {L"HKCR { Test { good = s 'x' } }\nHKCR { Test { bad = q 'y' } }", L"line 2"},
  };
  // Deeper than any registry key may be: refused, never a stack overflow.
  std::wstring deep = L"HKCR\n";
  for (int i = 0; i < 100000; ++i) deep += L"{ k ";
  deep += L"\n";
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Case holds bare pointers, so `deep` must be complete before c_str() is taken and must outlive
  // `all`.
  all.push_back({deep.c_str(), L"line 2"});
  for (const Case& c : all) {
    // The cut keeps the 400000 characters of the nested script out of the failure output.
    SCOPED_TRACE(zztest::Utf8(c.script).substr(0, 80));
    atl::CRegObject registrar;
    ASSERT_EQ(S_OK, registrar.AddReplacement(L"MODULE", L"C:\\m.so"));
    EXPECT_EQ(DISP_E_EXCEPTION, registrar.StringRegister(c.script));
    EXPECT_NE(std::wstring::npos, registrar.error_text().find(c.line)) << zztest::Utf8(registrar.error_text());
    EXPECT_TRUE(Classes().empty());
    // Unregistration has to refuse the same scripts, not only registration.
    EXPECT_EQ(DISP_E_EXCEPTION, registrar.StringUnregister(c.script));
  }
}

// Shared is everybody's; Mine is replaced whole; Other holds a key that
// another server put there; Stale must go at registration.
const wchar_t kScript[] =
    L"HKEY_CLASSES_ROOT\n"
    L"{\n"
    L"  NoRemove Test\n"
    L"  {\n"
    L"    ForceRemove Mine = s 'Mine of %NAME%'\n"
    L"    {\n"
    L"      val Count = d '0x10'\n"
    L"      val Size = d '4096'\n"
    L"      Path = e '%%WINDIR%%\\%name%'\n"
    L"      ForceRemove 'Empty'\n"
    L"      'val' = s 'it''s a key'\n"
    L"    }\n"
    L"    Other = s 'other'\n"
    L"    {\n"
    L"      val V = s 'v'\n"
    L"    }\n"
    L"    Delete Stale\n"
    L"  }\n"
    L"}\n";

TEST_F(RegistrarTest, RegistrationReplacesForceRemoveKeysAndUnregistrationKeepsWhatOthersUse) {
  // Old and Extra would survive if registration merged into Mine instead of deleting it first.
  Seed(L"Test\\Mine\\Old", nullptr, L"left by an older version");
  Seed(L"Test\\Mine", L"Extra", L"merged?");
  Seed(L"Test\\Stale\\Deep", nullptr, L"stale");
  Seed(L"Test\\Other\\Foreign", nullptr, L"someone else's");
  Seed(L"Test\\Keep", nullptr, L"unrelated");

  atl::CRegObject registrar;
  ASSERT_EQ(S_OK, registrar.AddReplacement(L"NAME", L"tests"));
  // The values show how the script text is read: '%%WINDIR%%\%name%' gives %WINDIR%\tests, since a
  // doubled percent sign stands for one and names match in any case. '0x10' gives 16, and the
  // doubled quote in 'it''s a key' gives one.
  const std::vector<std::wstring> expected = {
      L"",
      L"Keep",
      L"Keep|@=unrelated",
      L"Mine",
      L"Mine\\Empty",
      L"Mine\\Path",
      L"Mine\\Path|@=%WINDIR%\\tests",
      L"Mine\\val",
      L"Mine\\val|@=it's a key",
      L"Mine|@=Mine of tests",
      L"Mine|Count=dword:16",
      L"Mine|Size=dword:4096",
      L"Other",
      L"Other\\Foreign",
      L"Other\\Foreign|@=someone else's",
      L"Other|@=other",
      L"Other|V=v",
  };
  ASSERT_EQ(S_OK, registrar.StringRegister(kScript)) << zztest::Utf8(registrar.error_text());
  EXPECT_EQ(expected, Classes());
  // Registering again must end in the same tree, with nothing doubled or lost.
  ASSERT_EQ(S_OK, registrar.StringRegister(kScript));
  EXPECT_EQ(expected, Classes());

  ASSERT_EQ(S_OK, registrar.StringUnregister(kScript));
  // NoRemove keeps Test, and Mine goes with everything below it. Other loses its value V but stays
  // with its default value, because Foreign still lives under it.
  const std::vector<std::wstring> left = {
      L"",
      L"Keep",
      L"Keep|@=unrelated",
      L"Other",
      L"Other\\Foreign",
      L"Other\\Foreign|@=someone else's",
      L"Other|@=other",
  };
  EXPECT_EQ(left, Classes());
  // Undoing what is already undone is not an error.
  EXPECT_EQ(S_OK, registrar.StringUnregister(kScript));
  EXPECT_EQ(left, Classes());
}

TEST_F(RegistrarTest, ScriptsFromResourcesInEitherEncoding) {
  // C3 A9 is U+00E9 in UTF-8, the character expected below. The second script is UTF-16LE and
  // starts with the byte order mark FF FE.
  static const char kUtf8[] = "HKCR { Test { A = s 'caf\xC3\xA9' } }";
  static const unsigned char kUtf16[] = {0xFF, 0xFE, 'H', 0, 'K', 0, 'C', 0, 'R', 0, ' ', 0,
                                         '{',  0,    ' ', 0, 'T', 0, 'e', 0, 's', 0, 't', 0,
                                         ' ',  0,    '{', 0, ' ', 0, 'B', 0, ' ', 0, '}', 0,
                                         ' ',  0,    '}', 0};
  const HMODULE self = GetModuleHandleW(nullptr);
  // The -1 leaves out the literal's terminator; the UTF-16 array has none.
  winapi::RegisterResource(self, L"REGISTRY", MAKEINTRESOURCEW(7), kUtf8, sizeof kUtf8 - 1);
  winapi::RegisterResource(self, L"REGISTRY", MAKEINTRESOURCEW(8), kUtf16, sizeof kUtf16);

  atl::CRegObject registrar;
  // The resource type is found in any case: "registry" here, "REGISTRY" in the next call.
  ASSERT_EQ(S_OK, registrar.ResourceRegister(self, 7, L"registry"));
  ASSERT_EQ(S_OK, registrar.ResourceRegister(self, 8, L"REGISTRY"));
  EXPECT_EQ((std::vector<std::wstring>{L"", L"A", L"A|@=caf\u00E9", L"B"}), Classes());
  // The first call takes A and the second B. Test is not marked NoRemove, so it goes too once it
  // is empty.
  ASSERT_EQ(S_OK, registrar.ResourceUnregister(self, 7, L"REGISTRY"));
  ASSERT_EQ(S_OK, registrar.ResourceUnregister(self, 8, L"REGISTRY"));
  EXPECT_TRUE(Classes().empty());

  // The two errors differ: here the type exists but has no resource 9, while below the type itself
  // is unknown.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND),
            registrar.ResourceRegister(self, 9, L"REGISTRY"));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_RESOURCE_TYPE_NOT_FOUND),
            registrar.ResourceRegister(self, 7, L"NOSUCHTYPE"));
}

TEST_F(RegistrarTest, RegistrationThatFailsPartWayTakesBackWhatItWrote) {
  Seed(L"Test\\Keep", nullptr, L"unrelated");
  atl::CRegObject registrar;
  // The registry cannot hold a name with a control character: the keys
  // before it are written, then taken back.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER),
            registrar.StringRegister(L"HKCR { NoRemove Test { First = s 'x' { val V = d '1' }\n"
                                     L"'bad\tname' = s 'y' } }"));
  // First, its subordinate value V and its default value are gone again, while the key that was
  // there before is untouched.
  EXPECT_EQ((std::vector<std::wstring>{L"", L"Keep", L"Keep|@=unrelated"}), Classes());
}

TEST_F(RegistrarTest, RegistryThatCannotBeReadFailsAsAnHresult) {
  // Replaces the registry file with text that cannot be parsed as one.
  zztest::WriteFileBytes(dir_.File("registry.reg"), "this is no registry file\n");
  atl::CRegObject registrar;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BADDB),
            registrar.StringRegister(L"HKCR { Test { A = s 'x' } }"));
  // The failed call must not overwrite the unreadable file; its bytes stay as they were.
  EXPECT_EQ("this is no registry file\n", zztest::ReadFileBytes(dir_.File("registry.reg")));
}

}  // namespace
