// Apartments and class creation, as callers of COM test for them.
#include <thread>

#include <objbase.h>
#include <winapi/com_classes.h>
#include <winapi/com_ptr.h>
#include <winapi/com_testing.h>

#include <gtest/gtest.h>

#include "test_objects.h"

namespace {

using winapi::ComPtr;

// Each case runs on a fresh thread: apartments belong to threads, and the
// test runner's own thread must stay outside them.
template <class F>
void OnNewThread(F body) {
  // Joining before returning runs the cases one after the other and keeps locals captured by
  // reference alive. An ASSERT in the body ends only the body.
  std::thread thread(body);
  thread.join();
}

// CoCreateInstance of the global table from the calling thread.
HRESULT CreateTable(IGlobalInterfaceTable** out) {
  // Also serves the tests as a probe of the calling thread: it gives S_OK inside an apartment and
  // CO_E_NOTINITIALIZED outside one.
  return CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr,
                          CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                          reinterpret_cast<void**>(out));
}

TEST(Apartment, FirstEntryThenRepeatsCountUntilBalanced) {
  OnNewThread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // S_FALSE is a success: the thread was already in this model, and the entry still counts and
    // needs its own exit.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);  // CoInitialize is an STA
    // The extra flag does not alter the apartment model, so this is a repeat and not a conflict.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED |
                                          COINIT_DISABLE_OLE1DDE),
              S_FALSE);
    // Three entries, three exits: COM stays usable until the last one.
    ComPtr<IGlobalInterfaceTable> table;
    // Undoes two of the three entries and creates the table after each. ReleaseAndGetAddressOf
    // drops the pointer of the first pass before the second one overwrites it.
    for (int i = 0; i < 2; ++i) {
      CoUninitialize();
      EXPECT_EQ(CreateTable(table.ReleaseAndGetAddressOf()), S_OK);
    }
    CoUninitialize();
    // Emptied first, so the check below shows that the failed creation left the pointer null and
    // not that an old table survived.
    table.Reset();
    EXPECT_EQ(CreateTable(table.GetAddressOf()), CO_E_NOTINITIALIZED);
    EXPECT_FALSE(table);
    // Left for good: a new entry is a first entry again, of either model.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  });
}

TEST(Apartment, OtherModelIsRefusedAndNotCounted) {
  OnNewThread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED),
              RPC_E_CHANGED_MODE);
    EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
    // Only this entry and the first one count, which is why two exits follow and not four.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    // The two refusals were not counted: the thread is out.
    IGlobalInterfaceTable* table = nullptr;
    EXPECT_EQ(CreateTable(&table), CO_E_NOTINITIALIZED);
  });
}

TEST(Apartment, BadArgumentsAndStrayUninitialize) {
  OnNewThread([] {
    int reserved = 0;
    // The reserved argument has to be null, whatever it points to.
    EXPECT_EQ(CoInitializeEx(&reserved, COINIT_APARTMENTTHREADED), E_INVALIDARG);
    // 0x100 is not one of the COINIT flags, and unknown bits are refused instead of ignored.
    EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
    CoUninitialize();  // without an entry: nothing to balance
    // S_OK marks a first entry. Had a refused call been counted, this would be S_FALSE; had the
    // stray exit taken the count below zero, the entry would not start from a clean count.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CoUninitialize();
  });
}

TEST(Apartment, ThreadsAreIndependent) {
  OnNewThread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // The inner thread runs while the outer one is in a multithreaded apartment. It still counts
    // as outside until it enters, and it is free to choose the other model.
    OnNewThread([] {
      IGlobalInterfaceTable* table = nullptr;
      EXPECT_EQ(CreateTable(&table), CO_E_NOTINITIALIZED);
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
      CoUninitialize();
    });
    CoUninitialize();
  });
}

DEFINE_GUID(CLSID_Nowhere, 0x1D2E3F40, 0x5A6B, 0x4C7D, 0x8E, 0x9F, 0xA0, 0xB1,
            0xC2, 0xD3, 0xE4, 0xF5);

TEST(ClassCreation, Errors) {
  OnNewThread([] {
    // The thread must be in an apartment, or the creations below would fail with
    // CO_E_NOTINITIALIZED before reaching the errors they are meant to show.
    comtest::Apartment apartment;
    auto* counted = new comtest::Counted();
    IUnknown* outer = counted->unknown();
    // An outer object is refused with the same code whichever interface is asked for. The last
    // three rows separate a valid context that the in-process class does not serve, which reads as
    // not registered, from contexts that are themselves invalid: none at all, or an unknown bit
    // beside a known one.
    struct Case {
      const char* what;
      const CLSID* clsid;
      IUnknown* outer;
      DWORD context;
      const IID* iid;
      HRESULT expected;
    } cases[] = {
        {"unknown class", &CLSID_Nowhere, nullptr, CLSCTX_INPROC_SERVER,
         &IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"aggregation refused", &CLSID_StdGlobalInterfaceTable, outer,
         CLSCTX_INPROC_SERVER, &IID_IUnknown, CLASS_E_NOAGGREGATION},
        {"aggregation with another iid", &CLSID_StdGlobalInterfaceTable, outer,
         CLSCTX_INPROC_SERVER, &IID_IGlobalInterfaceTable,
         CLASS_E_NOAGGREGATION},
        {"interface missing", &CLSID_StdGlobalInterfaceTable, nullptr,
         CLSCTX_INPROC_SERVER, &IID_IDispatch, E_NOINTERFACE},
        {"out-of-process only", &CLSID_StdGlobalInterfaceTable, nullptr,
         CLSCTX_LOCAL_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"no context", &CLSID_StdGlobalInterfaceTable, nullptr, 0,
         &IID_IUnknown, E_INVALIDARG},
        {"unknown context bit", &CLSID_StdGlobalInterfaceTable, nullptr,
         CLSCTX_INPROC_SERVER | 0x40000000, &IID_IUnknown, E_INVALIDARG},
    };
    for (const Case& c : cases) {
      // Starts as a value other than null, so the check after the call proves that a failure
      // clears the output.
      void* object = reinterpret_cast<void*>(1);
      EXPECT_EQ(CoCreateInstance(*c.clsid, c.outer, c.context, *c.iid, &object),
                c.expected)
          << c.what;
      EXPECT_EQ(object, nullptr) << c.what;
    }
    // With no place for the result the code is E_POINTER; CoGetClassObject answers the same
    // mistake with E_INVALIDARG.
    EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr,
                               CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
              E_POINTER);
    EXPECT_EQ(counted->refs(), 1u) << "a refused outer object keeps its count";
    counted->Release();
  });
}

TEST(ClassCreation, ContextsAndClassObject) {
  OnNewThread([] {
    comtest::Apartment apartment(COINIT_MULTITHREADED);
    // The whole-machine mask the library passes and a handler context both
    // reach the in-process class.
    for (DWORD context : {DWORD{CLSCTX_ALL}, DWORD{CLSCTX_INPROC_SERVER},
                          DWORD{CLSCTX_INPROC}, DWORD{CLSCTX_SERVER}}) {
      // Declared inside the loop so each pass starts empty and releases its object before the
      // next.
      ComPtr<IUnknown> object;
      EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr,
                                 context, IID_IUnknown,
                                 object.GetVoidAddressOf()),
                S_OK)
          << context;
    }
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_StdGlobalInterfaceTable,
                               CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.GetVoidAddressOf()),
              S_OK);
    // One pointer comes from the class factory and one from CoCreateInstance. Both must be the
    // same object, since an interface registered through one would otherwise not be found through
    // the other.
    ComPtr<IGlobalInterfaceTable> a, b;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IGlobalInterfaceTable,
                                      a.GetVoidAddressOf()),
              S_OK);
    EXPECT_EQ(CreateTable(b.GetAddressOf()), S_OK);
    EXPECT_EQ(a.Get(), b.Get()) << "one table per process";
    // The locks are paired so that the test leaves no lock count behind.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    void* none = nullptr;
    EXPECT_EQ(CoGetClassObject(CLSID_Nowhere, CLSCTX_INPROC_SERVER, nullptr,
                               IID_IClassFactory, &none),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoGetClassObject(CLSID_StdGlobalInterfaceTable,
                               CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               nullptr),
              E_INVALIDARG);
  });
}

TEST(ClassCreation, EveryBuiltinRowIsReachableAndItsOwn) {
  size_t count = 0;
  const winapi::BuiltinClass* rows = winapi::BuiltinClasses(&count);
  // With an empty table the loop below would check nothing and the test would pass.
  ASSERT_GT(count, 0u);
  for (size_t i = 0; i < count; ++i) {
    // Compares addresses, not contents: if two rows shared a CLSID, the lookup would return the
    // same row for both and one of them would not match.
    EXPECT_EQ(winapi::FindBuiltinClass(rows[i].clsid), &rows[i])
        << "duplicate CLSID in row " << i;
    EXPECT_NE(rows[i].create, nullptr);
    EXPECT_NE(rows[i].name, nullptr);
  }
}

}  // namespace
