// The COM object templates, the dispatch parts over type libraries, and
// joining connection points.
#include <gtest/gtest.h>

#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>

#include <atl/advise.h>
#include <atl/com_object.h>
#include <atl/dispatch.h>
#include <atl/module_lock.h>
#include <winapi/com_ptr.h>
#include <winapi/connection_point.h>

namespace {

using winapi::ComPtr;

// Tests COM object creation, interface lookup, late-bound calls and event connections, mostly
// through Sample, a class with two dispatch parts. The tables below describe those parts; a call
// through Invoke is matched against them, reaches InvokeDispatchMember and ends in Ping, which
// records the value. WrongLibrary has a part that its library does not list, and Source is a small
// event source on the stack. The destruction counter and the construction result are static state,
// so the fixture resets them before each test.
DEFINE_GUID(IID_ITestFirst, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55,
            0x55, 0x55, 0x55, 0x01);
DEFINE_GUID(IID_ITestEvents, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55,
            0x55, 0x55, 0x55, 0x55, 0x02);
DEFINE_GUID(IID_ITestMissing, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55,
            0x55, 0x55, 0x55, 0x55, 0x03);
DEFINE_GUID(LIBID_Test, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55,
            0x55, 0x55, 0x55, 0x10);

// Both test interfaces derive from IDispatch separately. An object with both therefore has two
// IDispatch and two IUnknown bases, which is what makes the identity checks below meaningful.
struct ITestFirst : public IDispatch {};
struct ITestEvents : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE Ping(LONG value) = 0;
};

const VARTYPE kPingParameters[] = {VT_I4};
// Ping has dispid 7 and takes one VT_I4. The tests and InvokeDispatchMember repeat the 7, so they
// must change together.
const winapi::DispatchMember kEventsMembers[] = {
    {L"Ping", 7, DISPATCH_METHOD, 1, kPingParameters, VT_EMPTY}};
// Describes no members, so looking up a name or a dispid through this part must fail.
const winapi::TypeDescription kFirstDescription(IID_ITestFirst, L"ITestFirst",
                                                nullptr, 0);
const winapi::TypeDescription kEventsDescription(IID_ITestEvents,
                                                 L"ITestEvents",
                                                 kEventsMembers, 1);
const winapi::TypeDescription* const kInterfaces[] = {&kFirstDescription,
                                                      &kEventsDescription};
// The final 2 is the length of kInterfaces and has to follow it when an interface is added.
const atl::TypeLibrary kLibrary = {&LIBID_Test, 1, 0, kInterfaces, 2};
// A library that lacks the part asking for it.
const atl::TypeLibrary kEmptyLibrary = {&LIBID_Test, 2, 0, nullptr, 0};

// Counts of destructions and of the parts Ping reached, per test.
int g_destroyed = 0;

class Sample : public atl::CComObjectRootEx<atl::CComSingleThreadModel>,
               public atl::IDispatchImpl<ITestFirst, &IID_ITestFirst, &kLibrary>,
               public atl::IDispatchImpl<ITestEvents, &IID_ITestEvents,
                                         &kLibrary> {
 public:
  // The order matters: the first entry also supplies the object's IUnknown. IDispatch alone would
  // be ambiguous between the two bases, so its entry names the ITestEvents branch.
  BEGIN_COM_MAP(Sample)
    COM_INTERFACE_ENTRY(ITestFirst)
    COM_INTERFACE_ENTRY2(IDispatch, ITestEvents)
    COM_INTERFACE_ENTRY(ITestEvents)
  END_COM_MAP()

  HRESULT FinalConstruct() { return construct_result; }
  // Runs once for each object that goes away, including one whose FinalConstruct failed.
  void FinalRelease() { ++g_destroyed; }

  STDMETHODIMP Ping(LONG value) override {
    pings.push_back(value);
    return S_OK;
  }
  // Both dispatch parts share this one override, so `part` tells which interface the call came
  // through. Reading lVal without checking vt relies on Invoke having converted the argument to
  // the described VT_I4 first.
  HRESULT InvokeDispatchMember(REFIID part, const winapi::DispatchMember& member,
                               WORD, VARIANT* args, UINT count,
                               VARIANT*) override {
    if (IsEqualIID(part, IID_ITestEvents) && member.dispid == 7 && count == 1) {
      return Ping(args[0].lVal);
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  // Static because a test has to choose the result before CreateInstance builds the object.
  static HRESULT construct_result;
  std::vector<LONG> pings;
};
HRESULT Sample::construct_result = S_OK;

// Creating this object succeeds although its library is empty; the mismatch shows only when the
// part needs its type information.
class WrongLibrary
    : public atl::CComObjectRootEx<atl::CComMultiThreadModel>,
      public atl::IDispatchImpl<ITestFirst, &IID_ITestFirst, &kEmptyLibrary> {
 public:
  BEGIN_COM_MAP(WrongLibrary)
    COM_INTERFACE_ENTRY(ITestFirst)
  END_COM_MAP()
};

class AtlObjectsTest : public ::testing::Test {
 protected:
  // The module's lock count is shared by the whole process, so tests compare with the value found
  // here instead of with zero.
  void SetUp() override {
    g_destroyed = 0;
    Sample::construct_result = S_OK;
    locks_before_ = atl::ModuleLock::GetLockCount();
  }
  LONG locks_before_ = 0;
};

TEST_F(AtlObjectsTest, MapAnswersItsInterfacesWithOneIdentityAndCounts) {
  atl::CComObject<Sample>* object = nullptr;
  ASSERT_EQ(S_OK, atl::CComObject<Sample>::CreateInstance(&object));
  EXPECT_EQ(locks_before_ + 1, atl::ModuleLock::GetLockCount());
  // CreateInstance hands the object out with no references, so this AddRef answers 1. That
  // reference keeps the object alive until the explicit Release at the end.
  EXPECT_EQ(1u, object->AddRef());

  ComPtr<IUnknown> unknown, again;
  ComPtr<IDispatch> dispatch;
  ComPtr<ITestEvents> events;
  ComPtr<ITestFirst> first;
  ASSERT_EQ(S_OK, object->QueryInterface(IID_IUnknown, unknown.GetVoidAddressOf()));
  ASSERT_EQ(S_OK, object->QueryInterface(IID_IDispatch, dispatch.GetVoidAddressOf()));
  ASSERT_EQ(S_OK, object->QueryInterface(IID_ITestEvents, events.GetVoidAddressOf()));
  ASSERT_EQ(S_OK, object->QueryInterface(IID_ITestFirst, first.GetVoidAddressOf()));
  // IUnknown is the first entry, from whichever interface it is asked.
  EXPECT_EQ(static_cast<IUnknown*>(first.Get()), unknown.Get());
  EXPECT_EQ(unknown.Get(), object->GetUnknown());
  // COM identity: asking any interface of one object for IUnknown must give the same pointer, here
  // also from the branch that does not supply it.
  ASSERT_EQ(S_OK, events->QueryInterface(IID_IUnknown, again.GetVoidAddressOf()));
  EXPECT_EQ(unknown.Get(), again.Get());
  // IDispatch is the events part, as the second entry says.
  EXPECT_EQ(static_cast<IDispatch*>(events.Get()), dispatch.Get());

  // A non-null start value shows that a failed query clears the output pointer.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(IID_ITestMissing, &none));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(E_POINTER, object->QueryInterface(IID_IUnknown, nullptr));

  // Dropping the five queried references leaves the one from AddRef, so nothing is destroyed yet.
  // The Release after that must answer 0, run FinalRelease and give back the module lock.
  unknown.Reset();
  again.Reset();
  dispatch.Reset();
  events.Reset();
  first.Reset();
  EXPECT_EQ(0, g_destroyed);
  EXPECT_EQ(0u, object->Release());
  EXPECT_EQ(1, g_destroyed);
  EXPECT_EQ(locks_before_, atl::ModuleLock::GetLockCount());
}

TEST_F(AtlObjectsTest, FailedFinalConstructDestroysTheObject) {
  Sample::construct_result = E_OUTOFMEMORY;
  // Starts as a junk value to show that a failed creation stores null. The half-built object is
  // still destroyed and its module lock returned.
  atl::CComObject<Sample>* object = reinterpret_cast<atl::CComObject<Sample>*>(1);
  EXPECT_EQ(E_OUTOFMEMORY, atl::CComObject<Sample>::CreateInstance(&object));
  EXPECT_EQ(nullptr, object);
  EXPECT_EQ(1, g_destroyed);
  EXPECT_EQ(locks_before_, atl::ModuleLock::GetLockCount());
  EXPECT_EQ(E_POINTER, atl::CComObject<Sample>::CreateInstance(nullptr));
}

TEST_F(AtlObjectsTest, EachDispatchPartKeepsItsTypeInfoAndReachesTheMember) {
  atl::CComObject<Sample>* object = nullptr;
  ASSERT_EQ(S_OK, atl::CComObject<Sample>::CreateInstance(&object));
  // The raw pointer stays usable to the end of the test because these interface pointers hold the
  // object.
  ComPtr<ITestEvents> events(object);
  ComPtr<ITestFirst> first;
  ASSERT_EQ(S_OK, object->QueryInterface(IID_ITestFirst, first.GetVoidAddressOf()));

  ComPtr<ITypeInfo> info1, info2, info_first;
  ASSERT_EQ(S_OK, events->GetTypeInfo(0, 0, info1.GetAddressOf()));
  ASSERT_EQ(S_OK, events->GetTypeInfo(0, 0, info2.GetAddressOf()));
  EXPECT_EQ(info1.Get(), info2.Get());  // loaded once, kept
  ASSERT_EQ(S_OK, first->GetTypeInfo(0, 0, info_first.GetAddressOf()));
  EXPECT_NE(info1.Get(), info_first.Get());
  // Each part has a single type info, at index 0, so index 1 is out of range.
  EXPECT_EQ(DISP_E_BADINDEX, events->GetTypeInfo(1, 0, info2.ReleaseAndGetAddressOf()));

  // Name lookup ignores case: "PING" finds the member described as "Ping".
  LPOLESTR name = const_cast<LPOLESTR>(L"PING");
  DISPID dispid = 0;
  ASSERT_EQ(S_OK, events->GetIDsOfNames(IID_NULL, &name, 1, 0, &dispid));
  EXPECT_EQ(7, dispid);
  EXPECT_EQ(DISP_E_UNKNOWNNAME, first->GetIDsOfNames(IID_NULL, &name, 1, 0, &dispid));
  // The first parameter is reserved and must be IID_NULL; a real interface id is refused.
  EXPECT_EQ(DISP_E_UNKNOWNINTERFACE,
            events->GetIDsOfNames(IID_ITestEvents, &name, 1, 0, &dispid));

  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_I2;  // converted to the described VT_I4
  argument.iVal = 42;
  // One positional argument and no named ones.
  DISPPARAMS params = {&argument, nullptr, 1, 0};
  EXPECT_EQ(S_OK, events->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &params,
                                 nullptr, nullptr, nullptr));
  // The other part does not describe member 7, so it never lands.
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND,
            first->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                          nullptr, nullptr));
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  EXPECT_EQ(DISP_E_BADPARAMCOUNT,
            events->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr,
                           nullptr, nullptr));
  // One 42 and nothing else: the calls refused for the wrong part or the wrong count never reached
  // Ping.
  EXPECT_EQ(std::vector<LONG>{42}, object->pings);
}

TEST_F(AtlObjectsTest, PartMissingFromItsLibraryAnswersElementNotFound) {
  atl::CComObject<WrongLibrary>* object = nullptr;
  ASSERT_EQ(S_OK, atl::CComObject<WrongLibrary>::CreateInstance(&object));
  ComPtr<ITestFirst> first(object);
  ComPtr<ITypeInfo> info;
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, first->GetTypeInfo(0, 0, info.GetAddressOf()));
  LPOLESTR name = const_cast<LPOLESTR>(L"Ping");
  DISPID dispid = 0;
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND,
            first->GetIDsOfNames(IID_NULL, &name, 1, 0, &dispid));
  // The missing description must be reported ahead of any complaint about the dispid or the null
  // parameters.
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND,
            first->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr,
                          nullptr, nullptr));
}

// An event source with one connection point for ITestEvents.
class Source final : public IConnectionPointContainer {
 public:
  Source() : point_(this, IID_ITestEvents, false) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) ||
        IsEqualIID(riid, IID_IConnectionPointContainer)) {
      *ppv = static_cast<IConnectionPointContainer*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The source lives on the stack, so the count never deletes anything. It starts at 1 and only
  // lets the test see whether each reference taken was given back.
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override { return --references_; }
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** e) override {
    return winapi::EnumConnectionPointsOf(&point_, e);
  }
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** p) override {
    return winapi::FindConnectionPointOf(&point_, riid, p);
  }
  winapi::ConnectionPoint point_;
  ULONG references_ = 1;
};

TEST_F(AtlObjectsTest, AdviseAndUnadviseGoThroughTheContainersPoint) {
  Source source;
  atl::CComObject<Sample>* object = nullptr;
  ASSERT_EQ(S_OK, atl::CComObject<Sample>::CreateInstance(&object));
  ComPtr<IUnknown> sink(object->GetUnknown());

  DWORD cookie = 0;
  ASSERT_EQ(S_OK, atl::AtlAdvise(&source, sink.Get(), IID_ITestEvents, &cookie));
  EXPECT_NE(0u, cookie);
  EXPECT_EQ(1u, source.point_.connection_count());
  // The cast is valid only if the point keeps the pointer it got for IID_ITestEvents. Sample's
  // identity pointer belongs to the ITestFirst branch, and casting that one would call through the
  // wrong vtable.
  source.point_.ForEachSink([](IUnknown* connected) {
    static_cast<ITestEvents*>(connected)->Ping(5);
  });
  EXPECT_EQ(std::vector<LONG>{5}, object->pings);

  // A cookie that was never handed out is refused and leaves the real connection in place, so the
  // next call can still end it.
  EXPECT_EQ(CONNECT_E_NOCONNECTION,
            atl::AtlUnadvise(&source, IID_ITestEvents, cookie + 1));
  EXPECT_EQ(S_OK, atl::AtlUnadvise(&source, IID_ITestEvents, cookie));
  EXPECT_EQ(0u, source.point_.connection_count());
  EXPECT_EQ(1u, source.references_);  // every reference the calls took is back

  // The value 99 makes it visible that a failed AtlAdvise sets the cookie to 0.
  DWORD other = 99;
  EXPECT_EQ(CONNECT_E_NOCONNECTION,
            atl::AtlAdvise(&source, sink.Get(), IID_ITestMissing, &other));
  EXPECT_EQ(0u, other);
  EXPECT_EQ(E_INVALIDARG, atl::AtlAdvise(nullptr, sink.Get(), IID_ITestEvents, &other));
  EXPECT_EQ(E_INVALIDARG, atl::AtlUnadvise(nullptr, IID_ITestEvents, 1));
  // An object without connection points.
  other = 99;
  // Sample's map has no IConnectionPointContainer, so the first query already fails.
  EXPECT_EQ(E_NOINTERFACE, atl::AtlAdvise(sink.Get(), sink.Get(), IID_ITestEvents, &other));
  EXPECT_EQ(0u, other);
}

}  // namespace
