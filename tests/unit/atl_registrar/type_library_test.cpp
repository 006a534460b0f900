// Type libraries from module resources: registration keys, loading through
// the registry, and unregistration that leaves others' keys alone.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include <atl/type_library.h>
#include <winapi/resources.h>
#include <winapi/type_description.h>

#include "registry_dump.h"
#include "test_support.h"

namespace {

using zztest::DumpTree;

// Registers a type library described in plain text, checks the keys this writes, loads it back
// through the registry and tries texts that must be refused. The fixture attaches the text below
// to the running program as resource 1 and sends the registry to a private file. Tests then call
// the AtlRegisterTypeLib family and look at the result with DumpTree or through ITypeLib and
// ITypeInfo. The ids, names and version in the text reappear in the expected values, so they must
// change together.
const char kLibrary[] =
    "# the test library\n"
    "library {11111111-2222-3333-4444-000000000001} 1.2 TestLib \"Test 1.2 Type Library\"\n"
    "\n"
    "dual {11111111-2222-3333-4444-000000000002} ITestDual \"ITestDual Interface\"\n"
    "interface {11111111-2222-3333-4444-000000000003} ITestPlain \"not registered\"\n"
    "coclass {11111111-2222-3333-4444-000000000004} TestClass \"TestClass Class\" ITestDual\n";

// These repeat ids from the text above: the last group, 4444-000000000001, becomes the bytes 44 44
// 00 00 00 00 00 01.
const GUID kLibid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0, 0, 0, 0, 0, 0x01}};
const GUID kDual = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0, 0, 0, 0, 0, 0x02}};
const GUID kClass = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0, 0, 0, 0, 0, 0x04}};

// Takes over the string: it copies the text, then frees the BSTR, so the caller must neither use
// nor free it afterwards. Null gives empty text.
std::wstring Take(BSTR text) {
  std::wstring out = text ? text : L"";
  SysFreeString(text);
  return out;
}

class TypeLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZARAZOD_REGISTRY", dir_.File("registry.reg").c_str(), 1);
    winapi::RegisterResource(self_, L"TYPELIB", MAKEINTRESOURCEW(1), kLibrary,
                             sizeof kLibrary - 1);
    wchar_t path[1024];
    // The call returns the length without the terminator, and assign copies just that many
    // characters.
    path_.assign(path, GetModuleFileNameW(nullptr, path, 1024));
  }

  zztest::TempDir dir_;
  const HMODULE self_ = GetModuleHandleW(nullptr);
  std::wstring path_;
};

TEST_F(TypeLibraryTest, RegistrationWritesTheLibraryAndItsDualInterfaces) {
  // Index 0 and the 1 passed to AtlUnRegisterTypeLib further down reach the same library, as the
  // removal there shows.
  ASSERT_EQ(S_OK, atl::AtlRegisterTypeLib(self_, 0));
  // Keeps the trailing backslash: C:\t\a.exe gives C:\t\, the form expected under HELPDIR.
  const std::wstring folder = path_.substr(0, path_.rfind(L'\\') + 1);
  // The library path is stored under a key named for the pointer size of the running program.
  const std::wstring platform = sizeof(void*) == 8 ? L"win64" : L"win32";
  EXPECT_EQ((std::vector<std::wstring>{
                L"",
                L"1.2",
                L"1.2\\0",
                L"1.2\\0\\" + platform,
                L"1.2\\0\\" + platform + L"|@=" + path_,
                L"1.2\\FLAGS",
                L"1.2\\FLAGS|@=0",
                L"1.2\\HELPDIR",
                L"1.2\\HELPDIR|@=" + folder,
                L"1.2|@=Test 1.2 Type Library",
            }),
            DumpTree(HKEY_CLASSES_ROOT, L"TypeLib\\{11111111-2222-3333-4444-000000000001}"));
  const wchar_t* marshaler = L"{00020424-0000-0000-C000-000000000046}";
  EXPECT_EQ((std::vector<std::wstring>{
                L"",
                L"ProxyStubClsid",
                L"ProxyStubClsid32",
                std::wstring(L"ProxyStubClsid32|@=") + marshaler,
                std::wstring(L"ProxyStubClsid|@=") + marshaler,
                L"TypeLib",
                L"TypeLib|@={11111111-2222-3333-4444-000000000001}",
                L"TypeLib|Version=1.2",
                L"|@=ITestDual",
            }),
            DumpTree(HKEY_CLASSES_ROOT, L"Interface\\{11111111-2222-3333-4444-000000000002}"));
  // Only the dual interface gets a key; the one declared with plain "interface" gets none.
  EXPECT_TRUE(
      DumpTree(HKEY_CLASSES_ROOT, L"Interface\\{11111111-2222-3333-4444-000000000003}").empty());

  // Another version and a foreign owner of an interface key survive.
  HKEY key = nullptr;
  // Plants version 2.0 beside 1.2. Unregistering must take only 1.2 and keep the library's key,
  // because it still has a child.
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_CLASSES_ROOT, L"TypeLib\\{11111111-2222-3333-4444-000000000001}\\2.0",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegCloseKey(key);
  ASSERT_EQ(S_OK, atl::AtlUnRegisterTypeLib(self_, 1));
  EXPECT_EQ((std::vector<std::wstring>{L"", L"2.0"}),
            DumpTree(HKEY_CLASSES_ROOT, L"TypeLib\\{11111111-2222-3333-4444-000000000001}"));
  // The interface's own key is gone, and the shared Interface key remains, empty.
  EXPECT_EQ(std::vector<std::wstring>{L""}, DumpTree(HKEY_CLASSES_ROOT, L"Interface"));
  EXPECT_EQ(S_OK, atl::AtlUnRegisterTypeLib(self_, 1));
}

TEST_F(TypeLibraryTest, LoadedThroughTheRegistryItNamesItsTypes) {
  ITypeLib* library = nullptr;
  // Nothing is registered yet, so even the right id and version fail.
  EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, atl::AtlLoadRegTypeLib(kLibid, 1, 2, &library));
  ASSERT_EQ(S_OK, atl::AtlRegisterTypeLib(self_, 1));
  // Asking for 1.0 does not find the registered 1.2.
  EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, atl::AtlLoadRegTypeLib(kLibid, 1, 0, &library));
  ASSERT_EQ(S_OK, atl::AtlLoadRegTypeLib(kLibid, 1, 2, &library));

  BSTR name = nullptr, help = nullptr;
  // Index -1 asks about the library itself rather than one of its types.
  ASSERT_EQ(S_OK, library->GetDocumentation(-1, &name, &help, nullptr, nullptr));
  EXPECT_EQ(L"TestLib", Take(name));
  EXPECT_EQ(L"Test 1.2 Type Library", Take(help));
  // The plain interface counts here although registration wrote no key for it.
  EXPECT_EQ(3u, library->GetTypeInfoCount());

  ITypeInfo* coclass = nullptr;
  ASSERT_EQ(S_OK, library->GetTypeInfoOfGuid(kClass, &coclass));
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, coclass->GetTypeAttr(&attr));
  EXPECT_EQ(TKIND_COCLASS, attr->typekind);
  // The coclass line lists one interface, ITestDual.
  EXPECT_EQ(1, attr->cImplTypes);
  // The attributes go back to the type info that lent them before `attr` is used for the next one.
  coclass->ReleaseTypeAttr(attr);
  HREFTYPE ref = 0;
  // Going from the coclass to its interface takes two steps: index 0 gives a reference handle, and
  // the handle gives the type info.
  ASSERT_EQ(S_OK, coclass->GetRefTypeOfImplType(0, &ref));
  ITypeInfo* dual = nullptr;
  ASSERT_EQ(S_OK, coclass->GetRefTypeInfo(ref, &dual));
  ASSERT_EQ(S_OK, dual->GetTypeAttr(&attr));
  EXPECT_TRUE(IsEqualGUID(kDual, attr->guid));
  // A dual interface reports itself as a dispatch interface.
  EXPECT_EQ(TKIND_DISPATCH, attr->typekind);
  dual->ReleaseTypeAttr(attr);
  ASSERT_EQ(S_OK, dual->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr));
  EXPECT_EQ(L"ITestDual", Take(name));
  EXPECT_EQ(L"ITestDual Interface", Take(help));
  ITypeLib* containing = nullptr;
  ASSERT_EQ(S_OK, dual->GetContainingTypeLib(&containing, nullptr));
  EXPECT_EQ(library, containing);
  containing->Release();
  dual->Release();
  coclass->Release();
  library->Release();
}

TEST_F(TypeLibraryTest, ResourcesThatAreNoLibraryCannotBeLoaded) {
  // Among the broken texts are a type before the library line, a malformed id, a version without a
  // minor part, an unclosed quote, an unknown kind of line, and a coclass naming an interface that
  // is not declared.
  static const char* const kBad[] = {
      "",
      "dual {11111111-2222-3333-4444-000000000002} I \"first\"\n",
      "library {nonsense} 1.0 L \"h\"\n",
      "library {11111111-2222-3333-4444-000000000001} 1 L \"h\"\n",
      "library {11111111-2222-3333-4444-000000000001} 1.0 L \"open\n",
      "library {11111111-2222-3333-4444-000000000001} 1.0 L \"h\"\nstruct X\n",
      "library {11111111-2222-3333-4444-000000000001} 1.0 L \"h\"\n"
      "coclass {11111111-2222-3333-4444-000000000004} C \"c\" IMissing\n",
  };
  // Each text gets its own number, from 20 to 26, so none is mistaken for another or for the good
  // library at 1.
  UINT number = 20;
  for (const char* text : kBad) {
    SCOPED_TRACE(text);
    winapi::RegisterResource(self_, L"TYPELIB", MAKEINTRESOURCEW(number), text, strlen(text));
    ITypeLib* library = nullptr;
    EXPECT_EQ(TYPE_E_CANTLOADLIBRARY, atl::AtlLoadTypeLib(self_, number, &library));
    EXPECT_EQ(nullptr, library);
    EXPECT_EQ(TYPE_E_CANTLOADLIBRARY, atl::AtlRegisterTypeLib(self_, number));
    ++number;
  }
  // Nothing but the root itself.
  EXPECT_LE(DumpTree(HKEY_CLASSES_ROOT, L"").size(), 1u);
  // No resource has number 99; a missing resource is reported differently from one that cannot be
  // read as a library.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND), atl::AtlRegisterTypeLib(self_, 99));
}

}  // namespace
