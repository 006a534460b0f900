// The global interface table: references held exactly while registered,
// from many threads at once.
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <objbase.h>
#include <winapi/com_ptr.h>

#include <gtest/gtest.h>

#include "test_objects.h"

namespace {

using comtest::Counted;
using winapi::ComPtr;

// Tests the process-wide table that trades interface pointers for DWORD cookies, using objects
// whose reference counts can be read. Registering adds one reference, each successful Get adds one
// for its caller, and revoking drops the table's own. The tests enter an apartment before they ask
// for the table, then compare counts after each step. The last test runs the same cycle from eight
// threads and uses a shared destruction counter to show that no object is lost or freed early.
ComPtr<IGlobalInterfaceTable> Table() {
  ComPtr<IGlobalInterfaceTable> table;
  EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr,
                             CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                             table.GetVoidAddressOf()),
            S_OK);
  return table;
}

TEST(GlobalInterfaceTable, RegisterGetRevokeCountReferences) {
  comtest::Apartment apartment;
  ComPtr<IGlobalInterfaceTable> table = Table();
  ASSERT_TRUE(table);
  // Starts with one reference, held by the test. Registering makes it 2, a Get makes it 3, and the
  // count falls back by one with the Release and again with the revoke.
  auto* object = new Counted();
  DWORD cookie = 0;
  ASSERT_EQ(table->RegisterInterfaceInGlobal(object->unknown(), comtest::IID_ITestPing,
                                             &cookie),
            S_OK);
  EXPECT_NE(cookie, 0u);
  EXPECT_EQ(object->refs(), 2u);

  comtest::ITestPing* ping = nullptr;
  ASSERT_EQ(table->GetInterfaceFromGlobal(cookie, comtest::IID_ITestPing,
                                          reinterpret_cast<void**>(&ping)),
            S_OK);
  EXPECT_EQ(object->refs(), 3u);
  ping->Ping(7);
  ping->Release();
  EXPECT_EQ(object->last_ping(), 7);

  // A non-null start value shows that a failed Get clears the out pointer. The count staying at 2
  // shows that the failed query leaked no reference.
  void* missing = reinterpret_cast<void*>(1);
  EXPECT_EQ(table->GetInterfaceFromGlobal(cookie, IID_IDispatch, &missing),
            E_NOINTERFACE);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(object->refs(), 2u);

  EXPECT_EQ(table->RevokeInterfaceFromGlobal(cookie), S_OK);
  EXPECT_EQ(object->refs(), 1u);
  // The cookie is gone: every use of it is refused.
  EXPECT_EQ(table->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
  EXPECT_EQ(table->GetInterfaceFromGlobal(cookie, IID_IUnknown, &missing),
            E_INVALIDARG);
  EXPECT_EQ(table->RevokeInterfaceFromGlobal(0), E_INVALIDARG);
  EXPECT_EQ(object->refs(), 1u);
  object->Release();
}

TEST(GlobalInterfaceTable, BadArguments) {
  comtest::Apartment apartment;
  ComPtr<IGlobalInterfaceTable> table = Table();
  auto* object = new Counted();
  // Starts at 99 so the check for 0 proves that a refused registration writes the cookie.
  DWORD cookie = 99;
  EXPECT_EQ(table->RegisterInterfaceInGlobal(nullptr, IID_IUnknown, &cookie),
            E_INVALIDARG);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(table->RegisterInterfaceInGlobal(object->unknown(), IID_IUnknown, nullptr),
            E_INVALIDARG);
  ASSERT_EQ(table->RegisterInterfaceInGlobal(object->unknown(), IID_IUnknown, &cookie),
            S_OK);
  EXPECT_EQ(table->GetInterfaceFromGlobal(cookie, IID_IUnknown, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(table->RevokeInterfaceFromGlobal(cookie), S_OK);
  EXPECT_EQ(object->refs(), 1u);
  object->Release();
}

TEST(GlobalInterfaceTable, TableCountsAreHarmless) {
  comtest::Apartment apartment;
  // Releasing every reference callers got never destroys the table:
  // another creation gives the same object, with its entries.
  ComPtr<IGlobalInterfaceTable> first = Table();
  auto* object = new Counted();
  DWORD cookie = 0;
  ASSERT_EQ(first->RegisterInterfaceInGlobal(object->unknown(), IID_IUnknown, &cookie),
            S_OK);
  // Detach gives up the pointer without releasing it, so the first Release below returns that
  // reference and the other two exceed it. The address is then compared with the newly created
  // table's.
  IGlobalInterfaceTable* raw = first.Detach();
  for (int i = 0; i < 3; ++i) raw->Release();  // more than it was given
  ComPtr<IGlobalInterfaceTable> second = Table();
  EXPECT_EQ(second.Get(), raw);
  EXPECT_EQ(second->RevokeInterfaceFromGlobal(cookie), S_OK);
  object->Release();
}

TEST(GlobalInterfaceTable, ManyThreadsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::atomic<int> destroyed{0};
  auto* shared = new Counted(false, &destroyed);
  // Sized before the threads start, so each thread appends to its own inner vector and no lock is
  // needed.
  std::vector<std::vector<DWORD>> cookies(kThreads);
  std::atomic<int> failures{0};

  DWORD shared_cookie = 0;
  {
    // This apartment is left before the threads start, so the shared registration has to outlast
    // the apartment it was made in.
    comtest::Apartment apartment(COINIT_MULTITHREADED);
    ASSERT_EQ(Table()->RegisterInterfaceInGlobal(shared->unknown(), IID_IUnknown,
                                                 &shared_cookie),
              S_OK);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Odd threads join the multithreaded apartment and even ones get a single-threaded apartment
      // each, so both kinds use the table at once.
      comtest::Apartment apartment(t % 2 ? COINIT_MULTITHREADED
                                         : COINIT_APARTMENTTHREADED);
      ComPtr<IGlobalInterfaceTable> table = Table();
      for (int i = 0; i < kRounds; ++i) {
        auto* own = new Counted(false, &destroyed);
        DWORD cookie = 0;
        if (FAILED(table->RegisterInterfaceInGlobal(own->unknown(), IID_IUnknown,
                                                    &cookie))) {
          ++failures;
        }
        own->Release();  // the table's reference keeps it
        // Stored even when registration failed, so each thread's list has kRounds entries and can
        // be indexed by round later.
        cookies[t].push_back(cookie);
        // Released at the end of each round, which is why the shared object's count must be back
        // at 2 after the race.
        ComPtr<comtest::ITestPing> ping;
        if (FAILED(table->GetInterfaceFromGlobal(
                shared_cookie, comtest::IID_ITestPing,
                ping.GetVoidAddressOf()))) {
          ++failures;
        }
        // Revoke every other one now, the rest after the race.
        if (i % 2 && FAILED(table->RevokeInterfaceFromGlobal(cookie))) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // Only odd rounds revoked their cookie, so 8 * 300 / 2 = 1200 objects are gone and 1200 are
  // still held by the table.
  EXPECT_EQ(destroyed.load(), kThreads * kRounds / 2);

  // Seeded with the shared cookie, so a clash with it is caught too. Cookies from odd rounds are
  // left out because a revoked number may be handed out again.
  std::set<DWORD> seen{shared_cookie};
  comtest::Apartment apartment;
  ComPtr<IGlobalInterfaceTable> table = Table();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kRounds; ++i) {
      const DWORD cookie = cookies[t][i];
      EXPECT_NE(cookie, 0u);
      if (i % 2 == 0) {
        // A live cookie names one registration only.
        EXPECT_TRUE(seen.insert(cookie).second) << cookie;
        EXPECT_EQ(table->RevokeInterfaceFromGlobal(cookie), S_OK);
      }
    }
  }
  // The even rounds' objects went with their revokes above, giving 8 * 300 = 2400.
  EXPECT_EQ(destroyed.load(), kThreads * kRounds);
  EXPECT_EQ(shared->refs(), 2u) << "every Get was matched by a Release";
  EXPECT_EQ(table->RevokeInterfaceFromGlobal(shared_cookie), S_OK);
  EXPECT_EQ(shared->refs(), 1u);
  shared->Release();
  // The shared object reports to the same counter, so its last Release makes 2401.
  EXPECT_EQ(destroyed.load(), kThreads * kRounds + 1);
}

}  // namespace
