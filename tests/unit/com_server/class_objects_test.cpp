// The module's class objects: the sink plain and aggregated, the module's
// lock count behind DllCanUnloadNow, the proxy/stub factory asked first,
// and a module whose initialisation failed.
#include <gtest/gtest.h>

#include <rpcproxy.h>

#include <string>

#include "com/czarazodmodule.h"
#include "com/zarazod_p.h"
#include "com/zarazodlib.h"
#include "process_log.h"

namespace {

// A controlling object that only counts: enough to hold an aggregate.
class Outer final : public IUnknown {
 public:
  // Only IUnknown is answered here, which makes this object the identity of the whole aggregate.
  // Every other interface comes from inner_, which stays null until the test has created the sink;
  // before that the answer is E_NOINTERFACE and *ppv is left unwritten.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    // A real outer object hands other interfaces to its inner one.
    return inner_ ? inner_->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  // The object lives on the test's stack, so the count is only kept for reading and reaching zero
  // deletes nothing. It starts at 1 for the test's own hold.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
  // Not counted here: the test that sets it also releases it.
  IUnknown* inner_ = nullptr;
};

// An IDispatch that answers no other interface and records what it was
// asked for.
class Bare final : public IDispatch {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The IID is noted before the refusal, so a test can tell which interface a failed call was
    // after.
    asked = riid;
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed answers are enough for an object on the stack: nothing is counted and nothing is
  // deleted.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    return E_NOTIMPL;
  }
  // IID_NULL means that nobody has asked yet.
  IID asked = IID_NULL;
};

class ClassObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvlib::PrxNoteModule(self_);
    ASSERT_TRUE(qvlib::AttachComServerModule(self_));
    // Each test starts with nothing holding the module. A reference leaked by an earlier test in
    // the same process shows up here.
    ASSERT_EQ(S_OK, qvlib::ZarazodDllCanUnloadNow());
  }

  // The caller owns the returned reference, and the module stays held until it is released. The
  // check is an EXPECT because a fatal assertion needs a function that returns void; callers test
  // the pointer instead.
  IClassFactory* Factory() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(S_OK, qvlib::ZarazodDllGetClassObject(CLSID_QVFormatDataEvents2, IID_IClassFactory,
                                                    reinterpret_cast<void**>(&factory)));
    return factory;
  }

  // The module's functions are linked into this program, so the program's own handle plays the
  // part of the DLL.
  const HMODULE self_ = GetModuleHandleW(nullptr);
};

TEST_F(ClassObjectsTest, PlainSinkIsReachedThroughItsDispatchAndHoldsTheModule) {
  IClassFactory* factory = Factory();
  ASSERT_NE(nullptr, factory);
  // The factory alone already holds the module.
  EXPECT_EQ(S_FALSE, qvlib::ZarazodDllCanUnloadNow());
  IDispatch* sink = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&sink)));
  // The factory goes first, so the S_FALSE that follows can only come from the sink.
  factory->Release();
  EXPECT_EQ(S_FALSE, qvlib::ZarazodDllCanUnloadNow());

  // Written in lower case on purpose: member names are matched without regard to case.
  OLECHAR name[] = L"update";
  LPOLESTR names[] = {name};
  DISPID dispid = 0;
  ASSERT_EQ(S_OK, sink->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &dispid));
  EXPECT_EQ(DISPID_DDISCFORMAT2DATAEVENTS_UPDATE, dispid);

  // Update itself turns down a progress object that is not one: the call
  // went through the checks of Invoke and reached the method.
  Bare object, progress;
  // Automation passes arguments in reverse, so args[0] is Update's second argument. The variants
  // borrow pointers to stack objects and are not cleared.
  VARIANT args[2];
  args[0].vt = VT_DISPATCH;  // the last argument: the progress
  args[0].pdispVal = &progress;
  args[1].vt = VT_DISPATCH;
  args[1].pdispVal = &object;
  // Two positional arguments and no named ones.
  DISPPARAMS params = {args, nullptr, 2, 0};
  EXPECT_EQ(E_NOINTERFACE, sink->Invoke(dispid, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD,
                                        &params, nullptr, nullptr, nullptr));
  // The refusal came from Update querying the right argument: had the order been mixed up, object
  // would have been asked and progress.asked would still be IID_NULL.
  EXPECT_TRUE(IsEqualIID(IID_IDiscFormat2DataEventArgs, progress.asked));

  IUnknown* identity = nullptr;
  ASSERT_EQ(S_OK, sink->QueryInterface(IID_IQVFormatDataEvents2, reinterpret_cast<void**>(&identity)));
  // Both references are on the same sink; only when the second one goes is the module free.
  identity->Release();
  sink->Release();
  EXPECT_EQ(S_OK, qvlib::ZarazodDllCanUnloadNow());
}

TEST_F(ClassObjectsTest, AggregatedSinkCountsOnItsOuterObject) {
  IClassFactory* factory = Factory();
  ASSERT_NE(nullptr, factory);
  Outer outer;
  IUnknown* inner = nullptr;
  // An outer object may ask only for IUnknown at creation, since that is the one interface through
  // which it can control the inner object's own lifetime. A request for IDispatch is refused and
  // no pointer is handed out.
  EXPECT_EQ(CLASS_E_NOAGGREGATION,
            factory->CreateInstance(&outer, IID_IDispatch, reinterpret_cast<void**>(&inner)));
  EXPECT_EQ(nullptr, inner);
  ASSERT_EQ(S_OK, factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
  factory->Release();
  outer.inner_ = inner;
  // The sink keeps its outer pointer without counting it. A counted one would make a cycle, and
  // neither object could ever go away.
  EXPECT_EQ(1u, outer.refs);

  IDispatch* dispatch = nullptr;
  // The query goes through the inner IUnknown, but the reference it gives lands on the outer
  // object: refs goes from 1 to 2.
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  EXPECT_EQ(2u, outer.refs);
  // The interface's IUnknown is the outer object's identity.
  IUnknown* identity = nullptr;
  ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
  // The identity query had raised refs to 3; these two releases take it to 2 and then to 1.
  identity->Release();
  dispatch->Release();
  EXPECT_EQ(1u, outer.refs);
  EXPECT_EQ(S_FALSE, qvlib::ZarazodDllCanUnloadNow());
  // The inner IUnknown has a count of its own. Its last release destroys the sink and frees the
  // module, while the outer object's count is not involved.
  EXPECT_EQ(0u, inner->Release());
  EXPECT_EQ(S_OK, qvlib::ZarazodDllCanUnloadNow());
}

TEST_F(ClassObjectsTest, LockServerAndTheProxyStubFactoryKeepTheModule) {
  IClassFactory* factory = Factory();
  ASSERT_NE(nullptr, factory);
  // A server lock holds the module even when no object or factory is left.
  ASSERT_EQ(S_OK, factory->LockServer(TRUE));
  factory->Release();
  EXPECT_EQ(S_FALSE, qvlib::ZarazodDllCanUnloadNow());
  factory = Factory();
  // The lock belongs to the module, not to the factory that set it, so a second factory can take
  // it back.
  ASSERT_EQ(S_OK, factory->LockServer(FALSE));
  factory->Release();
  EXPECT_EQ(S_OK, qvlib::ZarazodDllCanUnloadNow());

  // The proxy/stub's class is the interface's IID.
  IPSFactoryBuffer* buffer = nullptr;
  ASSERT_EQ(S_OK, qvlib::ZarazodDllGetClassObject(IID_IQVFormatDataEvents2, IID_IPSFactoryBuffer,
                                                  reinterpret_cast<void**>(&buffer)));
  EXPECT_EQ(S_FALSE, qvlib::ZarazodDllCanUnloadNow());
  // Both pointers start out non-null, so finding them null afterwards proves that the failing
  // calls cleared them. They are never dereferenced.
  void* proxy = &buffer;
  IRpcStubBuffer* stub = reinterpret_cast<IRpcStubBuffer*>(&buffer);
  EXPECT_EQ(E_NOTIMPL, buffer->CreateProxy(nullptr, IID_IQVFormatDataEvents2, nullptr, &proxy));
  EXPECT_EQ(nullptr, proxy);
  EXPECT_EQ(E_NOTIMPL, buffer->CreateStub(IID_IQVFormatDataEvents2, nullptr, &stub));
  EXPECT_EQ(nullptr, stub);
  buffer->Release();
  EXPECT_EQ(S_OK, qvlib::ZarazodDllCanUnloadNow());

  void* object = &buffer;
  // An interface's IID serves as a class that neither the proxy/stub factory nor the class objects
  // know.
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
            qvlib::ZarazodDllGetClassObject(IID_IDispatch, IID_IClassFactory, &object));
  EXPECT_EQ(nullptr, object);
  // Here the class is known and only the requested interface is wrong, which gives a different
  // error.
  EXPECT_EQ(E_NOINTERFACE,
            qvlib::ZarazodDllGetClassObject(CLSID_QVFormatDataEvents2, IID_IDispatch, &object));
}

TEST_F(ClassObjectsTest, AModuleThatFailedToInitialiseOrIsNotAttachedServesNothing) {
  zztest::ProcessLogCapture log;
  // The flag lives in the one module object that all tests share, so it has to be cleared again
  // before this test ends.
  qvlib::ZarazodModule().m_bInitFailed = true;
  EXPECT_FALSE(qvlib::AttachComServerModule(self_));
  EXPECT_EQ(1, log.CountContaining(L"CZARAZODModule initialisation FAILED"));
  // Every entry point must refuse. The two calls pass different reasons, so each one looks for a
  // single log line of its own.
  auto refused = [&](const wchar_t* why) {
    void* object = &log;
    EXPECT_EQ(E_UNEXPECTED, qvlib::ZarazodDllGetClassObject(CLSID_QVFormatDataEvents2,
                                                            IID_IClassFactory, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(E_UNEXPECTED, qvlib::ZarazodDllRegisterServer());
    EXPECT_EQ(E_UNEXPECTED, qvlib::ZarazodDllUnregisterServer());
    EXPECT_EQ(E_UNEXPECTED, qvlib::ZarazodDllCanUnloadNow());
    EXPECT_EQ(1, log.CountContaining(std::wstring(L"CZARAZODModule::DllRegisterServer refused: ") + why));
  };
  refused(L"the module failed to initialise");
  qvlib::ZarazodModule().m_bInitFailed = false;
  // The second cause on its own: the flag is clear, but the module has no instance handle.
  qvlib::ZarazodModule().SetInstance(nullptr);
  refused(L"the module is not attached");
  // Attaching again restores the shared module for the tests that follow.
  EXPECT_TRUE(qvlib::AttachComServerModule(self_));
  EXPECT_EQ(S_OK, qvlib::ZarazodDllCanUnloadNow());
  // The module's project name is among its resources.
  wchar_t name[16] = {};
  // LoadStringW returns the length without the terminator: 7 for "ZARAZOD".
  EXPECT_EQ(7, LoadStringW(self_, IDS_PROJNAME, name, 16));
  EXPECT_EQ(std::wstring(L"ZARAZOD"), name);
}

}  // namespace
