// A host's own COM finds the registered module through the registry: class
// creation loads the module named by InprocServer32 and gets the sink from
// its DllGetClassObject, plain and aggregated.
//
// The module writes its log beside the host executable, so the test runs a
// copy of this program in a private folder as that host.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <objbase.h>

#include <string>

#include "com/zarazodlib.h"
#include "test_support.h"

namespace {

// Carries the module's path to the child process and also tells the program which part to play:
// set, it is the host; unset, it starts the host.
const char kModuleVariable[] = "ZZ_COM_SERVER_MODULE";

// The module beside this build's tests, or "".
std::string BuiltModule() {
  // Two path parts are cut from the running program: /b/tests/prog gives /b/tests, then /b, and
  // the module is looked for at /b/src/libZARAZOD2.so.
  char self[PATH_MAX];
  if (realpath("/proc/self/exe", self) == nullptr) return "";
  std::string dir(self);
  dir = dir.substr(0, dir.rfind('/'));
  const std::string module = dir.substr(0, dir.rfind('/')) + "/src/libZARAZOD2.so";
  return zztest::FileExists(module) ? module : "";
}

// Forwards no queries to an inner object: this test only reads how references on the aggregate
// change refs.
class Outer final : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
};

using Entry = HRESULT (*)();

// Runs in the child process. A fatal assertion only leaves this function, but the failure still
// reaches the parent through the exit code.
void RunAsHost(const char* module_path) {
  // RTLD_NOW makes a missing symbol fail here, where dlerror can name it, and RTLD_LOCAL keeps the
  // module's symbols apart from this program's own copies.
  void* module = dlopen(module_path, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, module) << dlerror();
  auto register_server = reinterpret_cast<Entry>(dlsym(module, "DllRegisterServer"));
  auto unregister_server = reinterpret_cast<Entry>(dlsym(module, "DllUnregisterServer"));
  // Loading the same file again yields the same copy, so this function also counts the objects
  // that COM creates below.
  auto can_unload = reinterpret_cast<Entry>(dlsym(module, "DllCanUnloadNow"));
  ASSERT_TRUE(register_server && unregister_server && can_unload);
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

  IDispatch* sink = nullptr;
  // Creation must fail first; otherwise the later success would not prove that registration made
  // it possible.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_QVFormatDataEvents2, nullptr,
                                                  CLSCTX_INPROC_SERVER, IID_IDispatch,
                                                  reinterpret_cast<void**>(&sink)));
  ASSERT_EQ(S_OK, register_server());
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QVFormatDataEvents2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IDispatch, reinterpret_cast<void**>(&sink)));
  OLECHAR name[] = L"Update";
  LPOLESTR names[] = {name};
  DISPID dispid = 0;
  EXPECT_EQ(S_OK, sink->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &dispid));
  EXPECT_EQ(DISPID_DDISCFORMAT2DATAEVENTS_UPDATE, dispid);
  EXPECT_EQ(S_FALSE, can_unload());

  Outer outer;
  IUnknown* inner = nullptr;
  EXPECT_EQ(CLASS_E_NOAGGREGATION,
            CoCreateInstance(CLSID_QVFormatDataEvents2, &outer, CLSCTX_INPROC_SERVER,
                             IID_IDispatch, reinterpret_cast<void**>(&inner)));
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QVFormatDataEvents2, &outer, CLSCTX_INPROC_SERVER,
                                   IID_IUnknown, reinterpret_cast<void**>(&inner)));
  // The plain sink goes first, so the module is now held by the aggregated one alone.
  sink->Release();
  EXPECT_EQ(S_FALSE, can_unload());
  IDispatch* part = nullptr;
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&part)));
  EXPECT_EQ(2u, outer.refs);
  // The part goes before inner, because the last release of inner destroys the sink that part
  // points into.
  part->Release();
  inner->Release();
  EXPECT_EQ(S_OK, can_unload());

  EXPECT_EQ(S_OK, unregister_server());
  // The module is still loaded, yet the class can no longer be found: COM goes by the registry.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_QVFormatDataEvents2, nullptr,
                                                  CLSCTX_INPROC_SERVER, IID_IDispatch,
                                                  reinterpret_cast<void**>(&sink)));
  CoUninitialize();
}

TEST(CoCreateInstanceTest, LoadsTheRegisteredModuleAndServesTheSink) {
  // This check comes first, or the child would start another child, and so on without end.
  if (const char* module = getenv(kModuleVariable)) {
    RunAsHost(module);
    return;
  }
  const std::string module = BuiltModule();
  if (module.empty()) GTEST_SKIP() << "the module is not built beside the tests";
  // Holds the host's copy, its log and its registry file, so nothing outside the folder is
  // written.
  zztest::TempDir dir;
  char self[PATH_MAX];
  ASSERT_NE(nullptr, realpath("/proc/self/exe", self));
  const std::string host = zztest::CopyExecutable(self, dir.path(), "ComHost");
  // The filter makes the child run only this test, this time with the variable set.
  const zztest::ProcessResult run = zztest::RunProcess(
      {host, "--gtest_filter=CoCreateInstanceTest.*"},
      {std::string(kModuleVariable) + "=" + module, "ZARAZOD_REGISTRY=" + dir.File("registry.reg")},
      dir.path());
  EXPECT_EQ(0, run.exit_code) << run.out << run.err;
  // The exit code is not enough: a filter that matches no test also ends with 0. The summary must
  // show that one test really passed.
  EXPECT_NE(std::string::npos, run.out.find("[  PASSED  ] 1 test")) << run.out;
}

}  // namespace
