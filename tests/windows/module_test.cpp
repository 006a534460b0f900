// The module as Windows loads it: its entries are found by name, it
// registers its class from its resources and removes it again, its class
// object makes the class, and it hands out the drive manager. Run with the
// module beside the test.
#include <windows.h>
#include <objbase.h>
#include <oaidl.h>

#include <gtest/gtest.h>

#include <string>

#include <zarazod/qvoddmanager.h>

namespace {

// The same class id twice, as registry text here and in binary below; the two must change
// together, or the registration test and the class object test would ask about different classes.
const wchar_t kClsid[] = L"{790586A4-F02E-4703-A230-7448F2855C28}";
const GUID kClassId = {0x790586A4, 0xF02E, 0x4703, {0xA2, 0x30, 0x74, 0x48, 0xF2, 0x85, 0x5C, 0x28}};

bool KeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// The null value name selects the key's default value. A missing key, a value that is not a plain
// string, or text too long for the buffer all come back as an empty string, so a comparison fails
// instead of reading leftovers.
std::wstring DefaultValue(const std::wstring& path) {
  wchar_t text[512] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text,
                   &size) != ERROR_SUCCESS) {
    return std::wstring();
  }
  return text;
}

class ModuleOnWindows : public testing::Test {
 protected:
  // SUCCEEDED also accepts S_FALSE, which COM returns when the thread was already initialised and
  // which needs its CoUninitialize just the same. A failed assertion here skips the test body but
  // not TearDown, hence the null check on module_ there.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    module_ = LoadLibraryW(L"ZARAZOD2.dll");
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    CoUninitialize();
  }
  template <typename F>
  F Entry(const char* name) {
    // GetProcAddress gives null for a name that is not exported, so the tests assert each pointer
    // before calling it. Nothing checks F against the real function: signature and calling
    // convention must match the export.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  HMODULE module_ = nullptr;
};

// This writes to the real registry, so the account running it needs the right to register, and a
// registration of this class that was there before is gone once the test passes. The value checks
// are EXPECTs so that a wrong value still reaches the unregister step.
TEST_F(ModuleOnWindows, RegistersFromItsResourcesAndUnregistersAgain) {
  using Step = HRESULT(STDAPICALLTYPE*)();
  Step do_register = Entry<Step>("DllRegisterServer");
  Step do_unregister = Entry<Step>("DllUnregisterServer");
  ASSERT_NE(do_register, nullptr);
  ASSERT_NE(do_unregister, nullptr);
  ASSERT_EQ(do_register(), S_OK);
  const std::wstring clsid_key = std::wstring(L"CLSID\\") + kClsid;
  EXPECT_EQ(DefaultValue(clsid_key), L"QVFormatDataEvents2 Class");
  EXPECT_EQ(DefaultValue(L"ZARAZOD.QVFormatDataEvents2\\CLSID"), kClsid);
  // The server named is this very module.
  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(module_, path, MAX_PATH), 0u);
  EXPECT_EQ(_wcsicmp(DefaultValue(clsid_key + L"\\InprocServer32").c_str(), path), 0);

  ASSERT_EQ(do_unregister(), S_OK);
  EXPECT_FALSE(KeyExists(clsid_key));
  EXPECT_FALSE(KeyExists(L"ZARAZOD.QVFormatDataEvents2"));
}

TEST_F(ModuleOnWindows, ClassObjectMakesTheClassAndRefusesOthers) {
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
  GetClassObject get = Entry<GetClassObject>("DllGetClassObject");
  CanUnloadNow can_unload = Entry<CanUnloadNow>("DllCanUnloadNow");
  ASSERT_NE(get, nullptr);
  ASSERT_NE(can_unload, nullptr);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(get(kClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IDispatch* events = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&events)),
            S_OK);
  ASSERT_NE(events, nullptr);
  // The factory and the object made from it are both still held here; the answer must turn to S_OK
  // once both are released.
  EXPECT_EQ(can_unload(), S_FALSE);  // objects are alive
  events->Release();
  factory->Release();
  EXPECT_EQ(can_unload(), S_OK);

  // The pointer starts out non-null so that finding null afterwards proves the refusal cleared it.
  // IID_IUnknown serves as a class id the module does not make.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(get(IID_IUnknown, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ModuleOnWindows, HandsOutTheDriveManager) {
  using Create = qvlib::CQVODDManager* (*)();
  Create create = Entry<Create>("_QV_Factory_Creation_Function_CQVODDManager");
  ASSERT_NE(create, nullptr);
  qvlib::CQVODDManager* manager = create();
  ASSERT_NE(manager, nullptr);
  // The caller owns the manager. It has to go before TearDown unloads the module whose code made
  // it.
  delete manager;
}

}  // namespace
