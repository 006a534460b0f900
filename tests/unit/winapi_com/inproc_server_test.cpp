// Classes that only the registry knows: the lookup is stood in for by the
// runtime's test hook, and the module named must load and serve the class.
#include <dlfcn.h>
#include <stdlib.h>

#include <string>

#include <objbase.h>
#include <winreg.h>
#include <winapi/com_testing.h>

#include <gtest/gtest.h>

#include "test_objects.h"
#include "test_support.h"

namespace {

// Checks how class creation finds an in-process server for a class the runtime does not build in,
// and which error each kind of bad module gives. The fixture's tests replace the registry lookup
// with a function that answers from a global string, so they set that string before creating the
// class. The last test installs no hook and writes the server's key through the registry API
// instead. The C library serves as a module that loads but has no class factory entry point.
DEFINE_GUID(CLSID_Registered, 0x0A1B2C3D, 0x4E5F, 0x4061, 0x82, 0x93, 0xA4,
            0xB5, 0xC6, 0xD7, 0xE8, 0xF9);

std::wstring g_module;  // what the stand-in registry answers

// Returning true means the class is registered, whatever the path says; any other class is
// reported as unknown and leaves the path untouched.
bool StandInRegistry(REFCLSID clsid, std::wstring* path) {
  if (!IsEqualCLSID(clsid, CLSID_Registered)) return false;
  *path = g_module;
  return true;
}

class InprocServer : public ::testing::Test {
 protected:
  void SetUp() override { winapi::SetInprocServerLookupForTesting(&StandInRegistry); }
  // The hook is global to the runtime, so it is removed after each test; otherwise the registry
  // test below would get this answer instead of its own key.
  void TearDown() override { winapi::SetInprocServerLookupForTesting(nullptr); }
  comtest::Apartment apartment_;
};

TEST_F(InprocServer, ModuleThatCannotServe) {
  zztest::TempDir dir;
  // The C library is a loadable module without DllGetClassObject.
  Dl_info info;
  // dladdr reports which loaded file holds malloc, so the library's path need not be hard-coded;
  // it returns 0 on failure.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&malloc), &info), 0);
  struct Case {
    std::wstring module;
    HRESULT expected;
  } cases[] = {
      {dir.WinPath("missing.dll"), CO_E_DLLNOTFOUND},
      {L"", REGDB_E_CLASSNOTREG},
      {zztest::ToWindowsPath(info.dli_fname), CO_E_ERRORINDLL},
  };
  // The file is there but cannot be loaded, and it is expected to give the same error as a missing
  // one. It is tried last, through CoGetClassObject.
  zztest::WriteFileBytes(dir.File("garbage.dll"), "not a module");
  for (const Case& c : cases) {
    g_module = c.module;
    // A non-null start value shows that a failed creation clears the out pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_Registered, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IUnknown, &object),
              c.expected)
        << zztest::Utf8(c.module);
    EXPECT_EQ(object, nullptr);
  }
  g_module = dir.WinPath("garbage.dll");
  void* object = nullptr;
  EXPECT_EQ(CoGetClassObject(CLSID_Registered, CLSCTX_INPROC_SERVER, nullptr,
                             IID_IClassFactory, &object),
            CO_E_DLLNOTFOUND);
}

TEST_F(InprocServer, RegistryIsAskedOnlyForUnknownClasses) {
  // The built-in table wins even when the stand-in registry names a module.
  g_module = L"C:\\nowhere\\server.dll";
  IUnknown* table = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr,
                             CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&table)),
            S_OK);
  table->Release();
}

// The registry itself: what a server's registration writes is what
// class creation reads.
TEST(InprocServerRegistry, DefaultValueOfInprocServer32NamesTheModule) {
  zztest::TempDir dir;
  // Set before the first registry call, so the keys go to a file in the temporary directory.
  setenv("ZARAZOD_REGISTRY", dir.File("registry.reg").c_str(), 1);
  Dl_info info;
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&malloc), &info), 0);
  const std::wstring libc = zztest::ToWindowsPath(info.dli_fname);
  // Splits the path at its last backslash: for X:\a\b.so the variable holds X:\a and the
  // expandable text is %ZZ_LIBC_DIR%\b.so.
  const size_t slash = libc.rfind(L'\\');
  setenv("ZZ_LIBC_DIR", zztest::Utf8(libc.substr(0, slash)).c_str(), 1);
  const std::wstring expandable = L"%ZZ_LIBC_DIR%" + libc.substr(slash);

  comtest::Apartment apartment;
  void* object = nullptr;
  auto create = [&] {
    return CoCreateInstance(CLSID_Registered, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IUnknown, &object);
  };
  // Nothing has been written yet, so this shows that the later results come from the key created
  // next.
  EXPECT_EQ(create(), REGDB_E_CLASSNOTREG);

  HKEY key = nullptr;
  // The braces hold CLSID_Registered as text; the two must stay the same or creation would not
  // find this key.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT,
                            L"CLSID\\{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}"
                            L"\\InprocServer32",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  struct Case {
    DWORD type;
    std::wstring value;
    HRESULT expected;
  } cases[] = {
      {REG_SZ, libc, CO_E_ERRORINDLL},
      {REG_SZ, dir.WinPath("server.dll"), CO_E_DLLNOTFOUND},
      // Expanded, the C library again; as written, no module at all.
      {REG_EXPAND_SZ, expandable, CO_E_ERRORINDLL},
      {REG_SZ, expandable, CO_E_DLLNOTFOUND},
      {REG_DWORD, L"", REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    // Registry string sizes are in bytes and include the terminating null, hence the added one.
    const DWORD bytes = static_cast<DWORD>((c.value.size() + 1) * sizeof(wchar_t));
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, c.type,
                             reinterpret_cast<const BYTE*>(c.value.c_str()),
                             c.type == REG_DWORD ? 4 : bytes),
              ERROR_SUCCESS);
    // Each pass overwrites the same default value, so creation has to read the registry anew each
    // time and not keep an earlier answer.
    EXPECT_EQ(create(), c.expected) << zztest::Utf8(c.value);
    EXPECT_EQ(object, nullptr);
  }
  RegCloseKey(key);
  unsetenv("ZARAZOD_REGISTRY");
}

}  // namespace
