// The module's self-registration: exactly its keys, replaced rather than
// merged, removed again without touching what other servers share, and a
// failing step that stops the rest.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include <atl/type_library.h>
#include <winapi/resources.h>
#include <winapi/type_description.h>

#include "com/czarazodmodule.h"
#include "com/zarazod_p.h"
#include "com/zarazodlib.h"
#include "registry_dump.h"
#include "test_support.h"

namespace {

using zztest::DumpTree;

const wchar_t kClassKey[] = L"CLSID\\{790586A4-F02E-4703-A230-7448F2855C28}";
const wchar_t kAppIdKey[] = L"AppID\\{D8E2419D-A2BB-4236-9D63-3067AFEE305F}";

// Each test gets its own folder and with it an empty registry file, so whole trees can be compared
// line by line.
class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry file is named before the module or the test makes any registry call.
    setenv("ZARAZOD_REGISTRY", dir_.File("registry.reg").c_str(), 1);
    qvlib::PrxNoteModule(self_);
    ASSERT_TRUE(qvlib::AttachComServerModule(self_));
    wchar_t path[1024];
    // The call returns the number of characters written, without the terminator, which serves as
    // the length to assign. It has filled path by the time assign reads it.
    path_.assign(path, GetModuleFileNameW(nullptr, path, 1024));
  }
  // Some tests spoil a script; the next test gets the module's own again.
  void TearDown() override { qvlib::RegisterZarazodResources(self_); }

  // Creates the key along with any missing parents and gives it no values.
  static void Seed(const wchar_t* path) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
  }

  void SpoilScript(UINT id) {
    // The script is well formed up to its value type x, which the registrar does not know, so
    // running it fails in both directions. The array is static so that its bytes outlive this
    // call.
    static const char kBroken[] = "HKCR { NoRemove CLSID { broken = x 'y' } }";
    // Takes the place of the module's script under the same id; the size leaves out the literal's
    // terminating zero.
    winapi::RegisterResource(self_, L"REGISTRY", MAKEINTRESOURCEW(id), kBroken,
                             sizeof kBroken - 1);
  }

  zztest::TempDir dir_;
  const HMODULE self_ = GetModuleHandleW(nullptr);
  std::wstring path_;
};

TEST_F(RegistrationTest, RegistersExactlyTheModuleKeysAndReplacesTheClassKey) {
  // Registration must hand the thread back with the locale it came with.
  const LCID caller = 0x0407;
  ASSERT_TRUE(SetThreadLocale(caller));
  ASSERT_EQ(S_OK, qvlib::ZarazodDllRegisterServer());
  EXPECT_EQ(caller, GetThreadLocale());

  // A dumped line is a key's path below the root, with "" for the root itself, or a key, a bar and
  // a value, where @ is the default value. Lines are in character order, and as the bar sorts
  // after letters and braces, the root's own values come last.
  const std::vector<std::wstring> appid = {
      L"",
      L"ZARAZOD2.DLL",
      L"ZARAZOD2.DLL|AppID={D8E2419D-A2BB-4236-9D63-3067AFEE305F}",
      L"{D8E2419D-A2BB-4236-9D63-3067AFEE305F}",
      L"{D8E2419D-A2BB-4236-9D63-3067AFEE305F}|@=ZARAZOD2",
  };
  const std::vector<std::wstring> progid = {
      L"", L"CLSID", L"CLSID|@={790586A4-F02E-4703-A230-7448F2855C28}",
      L"|@=QVFormatDataEvents2 Class"};
  const std::vector<std::wstring> independent = {
      L"",
      L"CLSID",
      L"CLSID|@={790586A4-F02E-4703-A230-7448F2855C28}",
      L"CurVer",
      L"CurVer|@=ZARAZOD.QVFormatDataEvents2.1",
      L"|@=QVFormatDataEvents2 Class"};
  // The path must be that of the module that registered itself, since COM loads whatever
  // InprocServer32 names.
  const std::vector<std::wstring> clsid = {
      L"",
      L"InprocServer32",
      L"InprocServer32|@=" + path_,
      L"InprocServer32|ThreadingModel=Apartment",
      L"ProgID",
      L"ProgID|@=ZARAZOD.QVFormatDataEvents2.1",
      L"Programmable",
      L"TypeLib",
      L"TypeLib|@={194DA2DC-536D-4189-8CD9-D30B98E0EFAF}",
      L"VersionIndependentProgID",
      L"VersionIndependentProgID|@=ZARAZOD.QVFormatDataEvents2",
      L"|@=QVFormatDataEvents2 Class",
      L"|AppID={D8E2419D-A2BB-4236-9D63-3067AFEE305F}",
  };
  // Compares whole trees, so one key too many fails as surely as a missing one. It runs again
  // after the second registration, which must end in the same state.
  auto check = [&] {
    EXPECT_EQ(appid, DumpTree(HKEY_CLASSES_ROOT, L"AppID"));
    EXPECT_EQ(progid, DumpTree(HKEY_CLASSES_ROOT, L"ZARAZOD.QVFormatDataEvents2.1"));
    EXPECT_EQ(independent, DumpTree(HKEY_CLASSES_ROOT, L"ZARAZOD.QVFormatDataEvents2"));
    EXPECT_EQ(clsid, DumpTree(HKEY_CLASSES_ROOT, kClassKey));
  };
  check();

  // The type library and the proxy/stub are registered beside the scripts:
  // the interface's proxy/stub is the module's own merged one.
  EXPECT_EQ(L"|@=ZARAZOD 1.0 Type Library",
            DumpTree(HKEY_CLASSES_ROOT,
                     L"TypeLib\\{194DA2DC-536D-4189-8CD9-D30B98E0EFAF}\\1.0").back());
  const std::vector<std::wstring> interface =
      DumpTree(HKEY_CLASSES_ROOT, L"Interface\\{D04D2C48-118F-4E5A-84BE-5B692513CBE7}");
  // Only these lines are looked for; others may stand beside them.
  for (const wchar_t* line :
       {L"ProxyStubClsid32|@={D04D2C48-118F-4E5A-84BE-5B692513CBE7}", L"NumMethods|@=7",
        L"TypeLib|@={194DA2DC-536D-4189-8CD9-D30B98E0EFAF}", L"|@=IQVFormatDataEvents2"}) {
    EXPECT_NE(interface.end(), std::find(interface.begin(), interface.end(), line))
        << zztest::Utf8(line);
  }
  // The class that serves as proxy/stub carries the interface's own IID, and this tree is compared
  // in full.
  EXPECT_EQ((std::vector<std::wstring>{L"", L"InprocServer32", L"InprocServer32|@=" + path_,
                                       L"InprocServer32|ThreadingModel=Both",
                                       L"|@=PSFactoryBuffer"}),
            DumpTree(HKEY_CLASSES_ROOT, L"CLSID\\{D04D2C48-118F-4E5A-84BE-5B692513CBE7}"));

  // The registered library describes the sink's interface and class.
  ITypeLib* library = nullptr;
  // Loaded by id and version 1.0, so the library is found through the registration just made.
  ASSERT_EQ(S_OK, atl::AtlLoadRegTypeLib(LIBID_ZARAZODLib, 1, 0, &library));
  for (const GUID* guid : {&IID_IQVFormatDataEvents2, &CLSID_QVFormatDataEvents2}) {
    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, library->GetTypeInfoOfGuid(*guid, &info));
    BSTR help = nullptr;
    // Only the help text is asked for; the caller frees the string and releases the type
    // information.
    ASSERT_EQ(S_OK, info->GetDocumentation(MEMBERID_NIL, nullptr, &help, nullptr, nullptr));
    EXPECT_EQ(guid == &IID_IQVFormatDataEvents2 ? L"IQVFormatDataEvents2 Interface"
                                                : L"QVFormatDataEvents2 Class",
              std::wstring(help));
    SysFreeString(help);
    info->Release();
  }
  library->Release();

  // What an older registration left inside the class key goes.
  Seed(L"CLSID\\{790586A4-F02E-4703-A230-7448F2855C28}\\Programmable\\Left");
  // One leftover sits below a key that registration writes, the other beside such keys. Merging
  // would keep both, and the comparison would fail.
  Seed(L"CLSID\\{790586A4-F02E-4703-A230-7448F2855C28}\\Control");
  ASSERT_EQ(S_OK, qvlib::ZarazodDllRegisterServer());
  check();
}

TEST_F(RegistrationTest, UnregistrationRemovesEverythingButTheSharedKeys) {
  // Keys of other servers under the two parents that this module also uses: removing a parent
  // would take them along.
  Seed(L"AppID\\{00000000-0000-0000-0000-0000000000AA}");
  Seed(L"CLSID\\{00000000-0000-0000-0000-0000000000BB}\\InprocServer32");
  // Taken after seeding and over the whole of HKEY_CLASSES_ROOT, so a leftover anywhere is
  // noticed.
  const std::vector<std::wstring> before = DumpTree(HKEY_CLASSES_ROOT, L"");
  ASSERT_EQ(S_OK, qvlib::ZarazodDllRegisterServer());
  ASSERT_EQ(S_OK, qvlib::ZarazodDllUnregisterServer());
  // The type library's and the interface's parents stay, as on any machine.
  std::vector<std::wstring> after = DumpTree(HKEY_CLASSES_ROOT, L"");
  after.erase(std::remove_if(after.begin(), after.end(),
                             [](const std::wstring& line) {
                               // Only the bare parent keys are forgiven. A line such as
                               // TypeLib\{...} is not equal to either name and would still fail
                               // the comparison.
                               return line == L"Interface" || line == L"TypeLib";
                             }),
              after.end());
  EXPECT_EQ(before, after);
  // Twice is harmless.
  EXPECT_EQ(S_OK, qvlib::ZarazodDllUnregisterServer());
}

TEST_F(RegistrationTest, AFailingStepStopsWithItsResult) {
  // The class script fails: the AppID's keys stay, nothing after is done.
  SpoilScript(IDR_QVFORMATDATAEVENTS2);
  EXPECT_EQ(DISP_E_EXCEPTION, qvlib::ZarazodDllRegisterServer());
  // The five lines are the root, the two AppID keys and one value in each, as in the full
  // registration.
  EXPECT_EQ(5u, DumpTree(HKEY_CLASSES_ROOT, L"AppID").size());
  // An existing key dumps at least its "" line, so an empty dump means no key at all. That
  // includes CLSID, which the broken script itself names.
  for (const wchar_t* absent :
       {L"CLSID", L"TypeLib", L"Interface", L"ZARAZOD.QVFormatDataEvents2"}) {
    EXPECT_TRUE(DumpTree(HKEY_CLASSES_ROOT, absent).empty()) << zztest::Utf8(absent);
  }
  // Unregistration stops at the same script, before the AppID's keys.
  EXPECT_EQ(DISP_E_EXCEPTION, qvlib::ZarazodDllUnregisterServer());
  // The same five lines are still there, so unregistration takes the class script before the
  // AppID's.
  EXPECT_EQ(5u, DumpTree(HKEY_CLASSES_ROOT, L"AppID").size());

  // The AppID script fails first: nothing is written at all.
  qvlib::RegisterZarazodResources(self_);
  // The good scripts have to be back first, or this clean-up would stop at the spoiled one as
  // well.
  ASSERT_EQ(S_OK, qvlib::ZarazodDllUnregisterServer());
  SpoilScript(IDR_ZARAZOD);
  EXPECT_EQ(DISP_E_EXCEPTION, qvlib::ZarazodDllRegisterServer());
  // The class script is intact this time, so a missing class key shows that it was never reached.
  EXPECT_TRUE(DumpTree(HKEY_CLASSES_ROOT, kClassKey).empty());
}

}  // namespace
