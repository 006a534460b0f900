// Connection points: cookies, sinks that cannot connect, and sinks that
// disconnect while they are being called.
#include <atomic>
#include <thread>
#include <vector>

#include <objbase.h>
#include <olectl.h>
#include <winapi/com_ptr.h>
#include <winapi/connection_point.h>

#include <gtest/gtest.h>

#include "test_objects.h"

namespace {

using comtest::Counted;
using winapi::ComPtr;
using winapi::ConnectionPoint;

// Drives a connection point embedded in a source object and checks result codes, which sinks are
// called, and who holds references. A test creates a Source, connects counting sinks with Advise,
// fires through FireDispatch or ForEachSink, disconnects with Unadvise, and then drops its own
// references. Source deletes itself when its count reaches zero and takes the embedded point with
// it, so each test releases it only after the last use of that point.
DEFINE_GUID(DIID_TestEvents, 0x7A0B3C21, 0x1D2E, 0x4F30, 0xA1, 0xB2, 0xC3,
            0xD4, 0xE5, 0xF6, 0x07, 0x18);

// An event source with one dispinterface, counted so the tests can see
// that the point's references are the source's.
class Source final : public IConnectionPointContainer {
 public:
  explicit Source(const IID& outgoing, bool dispinterface)
      : point_(this, outgoing, dispinterface) {}

  ConnectionPoint& point() { return point_; }
  ULONG refs() const { return refs_; }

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
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because refs_ no longer exists once delete this has run.
    const ULONG refs = --refs_;
    if (refs == 0) delete this;
    return refs;
  }
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
    return winapi::EnumConnectionPointsOf(&point_, ppEnum);
  }
  STDMETHODIMP FindConnectionPoint(REFIID riid,
                                   IConnectionPoint** ppCP) override {
    return winapi::FindConnectionPointOf(&point_, riid, ppCP);
  }

 private:
  // Private, so a Source can only live on the heap and end through Release.
  ~Source() = default;
  // Members are initialised in declaration order, so refs_ gets its 1 only after this constructor
  // returns. The point must therefore not count references on the source while it is being built.
  ConnectionPoint point_;
  // The 1 is the creator's reference, matched by the single Release at the end of each test.
  ULONG refs_ = 1;
};

TEST(ConnectionPoint, AdviseAndUnadviseHoldTheSinkExactly) {
  auto* source = new Source(DIID_TestEvents, true);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(source->FindConnectionPoint(DIID_TestEvents, point.GetAddressOf()),
            S_OK);
  // One reference from new plus one taken by FindConnectionPoint makes 2, although only the point
  // was asked for.
  EXPECT_EQ(source->refs(), 2u) << "the point counts as its source";
  IID iid;
  EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_TRUE(IsEqualIID(iid, DIID_TestEvents));
  ComPtr<IConnectionPointContainer> back;
  EXPECT_EQ(point->GetConnectionPointContainer(back.GetAddressOf()), S_OK);
  EXPECT_EQ(back.Get(), source);
  // Must go before the source is released below: a reference left here would keep the source
  // alive, and b would stay connected.
  back.Reset();

  // A sink of the dispinterface is taken through its IDispatch.
  auto* a = new Counted(/*dispatch=*/true);
  auto* b = new Counted(/*dispatch=*/true);
  DWORD ca = 0, cb = 0;
  ASSERT_EQ(point->Advise(a->unknown(), &ca), S_OK);
  ASSERT_EQ(point->Advise(b->unknown(), &cb), S_OK);
  EXPECT_NE(ca, 0u);
  EXPECT_NE(ca, cb);
  // One reference from new and one held by the connection.
  EXPECT_EQ(a->refs(), 2u);

  EXPECT_EQ(source->point().FireDispatch(0x200, nullptr), S_OK);
  EXPECT_EQ(a->invokes, 1);
  EXPECT_EQ(b->invokes, 1);

  EXPECT_EQ(point->Unadvise(ca), S_OK);
  EXPECT_EQ(a->refs(), 1u);
  // A cookie works once; the second try finds nothing. The next two lines try 0, which Advise does
  // not hand out, and a number that was not issued here.
  EXPECT_EQ(point->Unadvise(ca), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(cb + 100), CONNECT_E_NOCONNECTION);
  source->point().FireDispatch(0x200, nullptr);
  EXPECT_EQ(a->invokes, 1);
  EXPECT_EQ(b->invokes, 2);

  // The last connection goes with the source.
  point.Reset();
  // With point reset, this is the last reference, so the source and its embedded point are
  // destroyed and b drops from 2 references to 1.
  source->Release();
  EXPECT_EQ(b->refs(), 1u);
  a->Release();
  b->Release();
}

TEST(ConnectionPoint, SinksThatCannotConnect) {
  auto* source = new Source(DIID_TestEvents, true);
  auto* plain = new Counted(/*dispatch=*/false);
  // Starts at 5 so that the 0 expected below proves a failed Advise clears the cookie.
  DWORD cookie = 5;
  EXPECT_EQ(source->point().Advise(plain->unknown(), &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(plain->refs(), 1u);
  EXPECT_EQ(source->point().Advise(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(source->point().Advise(plain->unknown(), nullptr), E_POINTER);
  // A non-null marker that is never dereferenced; it shows that a failed lookup overwrites the
  // output with null.
  IConnectionPoint* other = reinterpret_cast<IConnectionPoint*>(1);
  EXPECT_EQ(source->FindConnectionPoint(IID_IDispatch, &other),
            CONNECT_E_NOCONNECTION);
  EXPECT_EQ(other, nullptr);
  source->Release();

  // A custom outgoing interface takes no IDispatch stand-in; a sink that
  // has the interface itself connects.
  auto* custom = new Source(comtest::IID_ITestPing, false);
  auto* pinged = new Counted(/*dispatch=*/true);
  EXPECT_EQ(custom->point().Advise(pinged->unknown(), &cookie), S_OK);
  custom->point().ForEachSink([](IUnknown* sink) {
    // The downcast from IUnknown is right only because this point's outgoing interface is
    // ITestPing, so the pointer it passes on must be the sink's ITestPing.
    static_cast<comtest::ITestPing*>(sink)->Ping(42);
  });
  EXPECT_EQ(pinged->last_ping(), 42);
  // Fired by dispatch, a sink of a custom interface is reached only when it
  // also answers IDispatch.
  auto* ping_only = new Counted(/*dispatch=*/false);
  DWORD second_cookie = 0;
  EXPECT_EQ(custom->point().Advise(ping_only->unknown(), &second_cookie), S_OK);
  // S_OK with one of the two sinks skipped: lacking IDispatch does not count as a failure of the
  // firing.
  EXPECT_EQ(custom->point().FireDispatch(1, nullptr), S_OK);
  EXPECT_EQ(pinged->invokes, 1);
  EXPECT_EQ(ping_only->invokes, 0);
  EXPECT_EQ(custom->point().Unadvise(second_cookie), S_OK);
  ping_only->Release();
  custom->Release();
  pinged->Release();
  plain->Release();
}

TEST(ConnectionPoint, SinkMayUnadviseWhileFiring) {
  auto* source = new Source(DIID_TestEvents, true);
  ConnectionPoint& point = source->point();
  auto* first = new Counted(true);
  auto* second = new Counted(true);
  auto* third = new Counted(true);
  DWORD c1 = 0, c2 = 0, c3 = 0;
  ASSERT_EQ(point.Advise(first->unknown(), &c1), S_OK);
  ASSERT_EQ(point.Advise(second->unknown(), &c2), S_OK);
  ASSERT_EQ(point.Advise(third->unknown(), &c3), S_OK);
  // The first takes itself off and the third's connection too; the second
  // takes itself off and adds a new sink, which this firing does not call.
  auto* late = new Counted(true);
  DWORD c4 = 0;
  // Relies on sinks being called in the order they were advised: first has to run before third to
  // cancel its turn.
  first->on_invoke = [&](DISPID, DISPPARAMS*) {
    EXPECT_EQ(point.Unadvise(c1), S_OK);
    EXPECT_EQ(point.Unadvise(c3), S_OK);
    return S_OK;
  };
  second->on_invoke = [&](DISPID, DISPPARAMS*) {
    EXPECT_EQ(point.Unadvise(c2), S_OK);
    EXPECT_EQ(point.Advise(late->unknown(), &c4), S_OK);
    return E_FAIL;
  };
  // The second sink's E_FAIL becomes the result of the whole firing, even though the first
  // returned S_OK.
  EXPECT_EQ(point.FireDispatch(0x200, nullptr), E_FAIL);
  EXPECT_EQ(first->invokes, 1);
  EXPECT_EQ(second->invokes, 1);
  EXPECT_EQ(third->invokes, 0) << "disconnected before its turn";
  EXPECT_EQ(late->invokes, 0);
  // Three connected, three removed and one added leaves late alone.
  EXPECT_EQ(point.connection_count(), 1u);
  // Sinks unadvised during the firing were released when it ended.
  EXPECT_EQ(first->refs(), 1u);
  EXPECT_EQ(second->refs(), 1u);
  EXPECT_EQ(third->refs(), 1u);
  EXPECT_EQ(point.FireDispatch(0x200, nullptr), S_OK);
  EXPECT_EQ(late->invokes, 1);
  source->Release();
  for (Counted* sink : {first, second, third, late}) sink->Release();
}

TEST(ConnectionPoint, Enumerations) {
  auto* source = new Source(DIID_TestEvents, true);
  auto* a = new Counted(true);
  auto* b = new Counted(true);
  DWORD ca = 0, cb = 0;
  source->point().Advise(a->unknown(), &ca);
  source->point().Advise(b->unknown(), &cb);

  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(source->point().EnumConnections(connections.GetAddressOf()), S_OK);
  // Later changes do not reach an enumeration already made.
  source->point().Unadvise(cb);
  CONNECTDATA data[3] = {};
  ULONG fetched = 0;
  // Asking for 3 when 2 are left gives S_FALSE, yet the 2 entries are filled in and fetched says
  // so. The second is b, although it was unadvised after the enumeration was made.
  EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(data[0].dwCookie, ca);
  EXPECT_EQ(data[1].dwCookie, cb);
  // Next hands each pUnk over with a reference that the caller must release, or the count of b
  // checked below would be too high.
  for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();
  EXPECT_EQ(connections->Reset(), S_OK);
  EXPECT_EQ(connections->Skip(3), S_FALSE);
  // The enumeration holds its own reference to b, so b gets back to 1 only after this.
  connections.Reset();
  EXPECT_EQ(b->refs(), 1u);

  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(source->EnumConnectionPoints(points.GetAddressOf()), S_OK);
  IConnectionPoint* found = nullptr;
  // The fetched count may be null here because just one element is requested.
  EXPECT_EQ(points->Next(1, &found, nullptr), S_OK);
  EXPECT_EQ(found, &source->point());
  found->Release();
  EXPECT_EQ(points->Next(1, &found, nullptr), S_FALSE);
  points.Reset();
  EXPECT_EQ(source->refs(), 1u);
  source->Release();
  a->Release();
  b->Release();
}

TEST(ConnectionPoint, AdviseAndUnadviseWhileAnotherThreadFires) {
  auto* source = new Source(DIID_TestEvents, true);
  ConnectionPoint& point = source->point();
  // Atomic because a sink's last reference may be dropped by a client thread or by the firing
  // thread.
  std::atomic<int> destroyed{0};
  std::atomic<bool> stop{false};
  std::thread firing([&] {
    while (!stop) point.FireDispatch(0x200, nullptr);
  });
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<std::thread> clients;
  for (int t = 0; t < kThreads; ++t) {
    clients.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        auto* sink = new Counted(true, &destroyed);
        DWORD cookie = 0;
        EXPECT_EQ(point.Advise(sink->unknown(), &cookie), S_OK);
        sink->Release();  // the point's reference keeps it
        // A firing in progress may still hold the sink when this returns, so the sink's
        // destruction is not checked here but after all threads have ended.
        EXPECT_EQ(point.Unadvise(cookie), S_OK);
      }
    });
  }
  for (std::thread& client : clients) client.join();
  // The order matters: clients finish while firing still runs, then the firing thread is stopped
  // and joined. Only then are the counts final: 4 threads times 200 rounds gives 800 destroyed
  // sinks.
  stop = true;
  firing.join();
  EXPECT_EQ(point.connection_count(), 0u);
  EXPECT_EQ(destroyed.load(), kThreads * kRounds);
  // Both kinds of thread use the point inside the source, so it may go only after every join.
  source->Release();
}

}  // namespace
