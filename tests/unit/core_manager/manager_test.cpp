// The drive manager's lifecycle over COM on a machine without drives.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <thread>

#include "core/qvimapimanager.h"
#include "process_log.h"

namespace {

using qvlib::CQVIMAPIManager;
using zztest::ProcessLogCapture;

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No emulated drives described: the disc master lists nothing.
    unsetenv("ZARAZOD_DRIVES");
  }
  ProcessLogCapture log_;
};

TEST_F(ManagerTest, FirstCreateClearsNothingThenDetectsAnEmptyMachine) {
  CQVIMAPIManager manager;
  ASSERT_EQ(S_OK, manager.CreateManager());
  EXPECT_EQ(1, manager.m_nState);
  EXPECT_NE(0u, manager.m_dwDiscMasterCookie);
  EXPECT_EQ(S_OK, manager.Create());
  EXPECT_EQ(2, manager.m_nState);
  EXPECT_TRUE(manager.m_writers.empty());
  EXPECT_EQ(1, log_.CountContaining(L"Bad state for ClearWriters()"));
  // A second Create clears (state 2) and detects again without complaint.
  EXPECT_EQ(S_OK, manager.Create());
  EXPECT_EQ(1, log_.CountContaining(L"Bad state for ClearWriters()"));
  EXPECT_EQ(S_OK, manager.ClearWriters());
  EXPECT_EQ(1, manager.m_nState);
  EXPECT_EQ(E_FAIL, manager.ClearWriters());
  EXPECT_EQ(1, manager.m_nState);
  EXPECT_EQ(S_OK, manager.Release());
  EXPECT_EQ(4, manager.m_nState);
  EXPECT_EQ(0, CQVIMAPIManager::ms_nInstCount);
  EXPECT_EQ(nullptr, CQVIMAPIManager::ms_pCOMGlobalInterface);
  EXPECT_EQ(0, log_.CountContaining(L"Bad state for CQVODDManager destructor"));
}

TEST_F(ManagerTest, CreateBeforeCreateManagerLogsBothLinesAndChangesNothing) {
  CQVIMAPIManager manager;
  EXPECT_EQ(S_OK, manager.Create());
  EXPECT_EQ(0, manager.m_nState);
  EXPECT_TRUE(manager.m_writers.empty());
  EXPECT_EQ(1, log_.CountContaining(L"Bad state for ClearWriters()"));
  EXPECT_EQ(1, log_.CountContaining(L"Bad state for Create()"));
}

TEST_F(ManagerTest, TwoManagersShareOneTableReleasedWithTheLast) {
  CQVIMAPIManager first, second;
  ASSERT_EQ(S_OK, first.CreateManager());
  IGlobalInterfaceTable* table = CQVIMAPIManager::ms_pCOMGlobalInterface;
  ASSERT_NE(nullptr, table);
  ASSERT_EQ(S_OK, second.CreateManager());
  EXPECT_EQ(2, CQVIMAPIManager::ms_nInstCount);
  EXPECT_EQ(table, CQVIMAPIManager::ms_pCOMGlobalInterface);
  EXPECT_NE(first.m_dwDiscMasterCookie, second.m_dwDiscMasterCookie);

  EXPECT_EQ(S_OK, first.Release());
  EXPECT_EQ(1, CQVIMAPIManager::ms_nInstCount);
  EXPECT_EQ(table, CQVIMAPIManager::ms_pCOMGlobalInterface);
  EXPECT_EQ(S_OK, second.Release());
  EXPECT_EQ(0, CQVIMAPIManager::ms_nInstCount);
  EXPECT_EQ(nullptr, CQVIMAPIManager::ms_pCOMGlobalInterface);
  EXPECT_EQ(1, log_.Count(L"Info:    ms_pCOMGlobalInterface->Release()"));
}

TEST_F(ManagerTest, ThreadAlreadyInAnStaKeepsItsOwnEntry) {
  std::thread([] {
    ASSERT_EQ(S_OK, CoInitializeEx(NULL, COINIT_APARTMENTTHREADED));
    {
      CQVIMAPIManager manager;
      EXPECT_EQ(S_OK, manager.CreateManager());  // S_FALSE inside, a success
      EXPECT_EQ(1, manager.m_bInitialized);
      EXPECT_EQ(S_OK, manager.Release());
    }
    // The thread's own entry is still there: the other model is refused.
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(NULL, COINIT_MULTITHREADED));
    CoUninitialize();
    // Now balanced: the thread may enter any model again.
    EXPECT_EQ(S_OK, CoInitializeEx(NULL, COINIT_MULTITHREADED));
    CoUninitialize();
  }).join();
  EXPECT_EQ(1, log_.CountContaining(L"Variable hr=0x1"));
}

TEST_F(ManagerTest, ThreadInTheMtaFailsAndCountsNothing) {
  std::thread([this] {
    ASSERT_EQ(S_OK, CoInitializeEx(NULL, COINIT_MULTITHREADED));
    CQVIMAPIManager manager;
    EXPECT_EQ(RPC_E_CHANGED_MODE, manager.CreateManager());
    EXPECT_EQ(0, manager.m_nState);
    EXPECT_EQ(0, manager.m_bInitialized);
    EXPECT_EQ(0, CQVIMAPIManager::ms_nInstCount);
    EXPECT_EQ(1, log_.CountContaining(
                     L"CoInitializeEx Failed - Error:0x80010106 - \"Unknown error\""));
    EXPECT_EQ(S_OK, manager.Release());  // nothing to undo
    CoUninitialize();
  }).join();
  EXPECT_EQ(0, CQVIMAPIManager::ms_nInstCount);
}

TEST_F(ManagerTest, ManagerDestroyedUnusedLogsNothingElseEveryBadEndIsLogged) {
  log_.TakeNew();
  { CQVIMAPIManager unused; }
  // The concrete destructor's info line is its only line.
  std::vector<std::wstring> lines = log_.TakeNew();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(L"Info:    CQVIMAPIManager::~CQVIMAPIManager()", lines[0]);
  {
    CQVIMAPIManager created;
    ASSERT_EQ(S_OK, created.CreateManager());
    created.m_nPendingRelease = 1;
    // Destroyed in state 1: the base says so, and about the pending release.
    created.DoDestroyManager();
  }
  EXPECT_EQ(1, log_.CountContaining(L"Bad state for CQVODDManager destructor"));
  EXPECT_EQ(1, log_.CountContaining(L"this module should be released already"));
}

TEST_F(ManagerTest, RecorderTableOperations) {
  CQVIMAPIManager manager;
  IDiscRecorder2* recorder = reinterpret_cast<IDiscRecorder2*>(1);
  // Without a table: nothing is registered, revoked or fetched.
  EXPECT_EQ(0u, manager.RegisterIDiscRecorder(nullptr));
  EXPECT_FALSE(manager.UnRegisterIDiscRecorder(5));
  EXPECT_EQ(E_FAIL, manager.GetDiscRecorder(5, &recorder));
  EXPECT_EQ(reinterpret_cast<IDiscRecorder2*>(1), recorder);
  EXPECT_EQ(1, log_.CountContaining(L"ms_pCOMGlobalInterface is NULL"));

  ASSERT_EQ(S_OK, manager.CreateManager());
  // An unknown cookie is still "revoked" while the table exists; a fetch of
  // it fails and leaves the output alone.
  EXPECT_TRUE(manager.UnRegisterIDiscRecorder(0xBAD));
  EXPECT_EQ(E_INVALIDARG, manager.GetDiscRecorder(0xBAD, &recorder));
  EXPECT_EQ(reinterpret_cast<IDiscRecorder2*>(1), recorder);
  EXPECT_EQ(1, log_.CountContaining(
                   L"GetInterfaceFromGlobal failed - Error:0x80070057 - \"E_INVALIDARG\""));
  EXPECT_EQ(S_OK, manager.Release());
}

}  // namespace
