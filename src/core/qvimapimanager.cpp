/*
 * Enters COM for the calling thread, shares one global interface table among the managers by a
 * count, and trades interface pointers for table cookies. DoCreateManager comes first: it enters
 * COM, counts the manager in and parks the disc master, whose cookie DetectWriters later uses to
 * fetch it. DoDestroyManager undoes these steps in reverse and belongs on the same thread, because
 * COM is entered and left per thread. The count and the table pointer change only under ms_lock.
 */
#include "core/qvimapimanager.h"

#include <exception>

#include "imapi/qvdrivemessagelog.h"
#include "imapi/qvhresultname.h"

namespace qvlib {
namespace {

// The class-wide lock lives from load to unload; a static object gives it
// exactly that lifetime in the module.
struct ManagerLockLifetime {
  ManagerLockLifetime() { InitializeCriticalSection(&CQVIMAPIManager::ms_lock); }
  ~ManagerLockLifetime() { DeleteCriticalSection(&CQVIMAPIManager::ms_lock); }
};

const DWORD kAllContexts = 0x17;

}  // namespace

LONG CQVIMAPIManager::ms_nInstCount = 0;
IGlobalInterfaceTable* CQVIMAPIManager::ms_pCOMGlobalInterface = NULL;
CRITICAL_SECTION CQVIMAPIManager::ms_lock;
static ManagerLockLifetime g_manager_lock_lifetime;

CQVIMAPIManager::CQVIMAPIManager()
    : m_nReserved2(0), m_dwDiscMasterCookie(0), m_bInitialized(0) {}

// Nothing is torn down here: the count, the cookie and the COM entry are DoDestroyManager's to
// undo beforehand. The catch keeps a logging failure from leaving the destructor.
CQVIMAPIManager::~CQVIMAPIManager() {
  try {
    CQVLog::GetInstance()->LogInfo(L"CQVIMAPIManager::~CQVIMAPIManager()");
  } catch (const std::exception&) {
  }
}

HRESULT CQVIMAPIManager::DoCreateManager() {
  CQVLog* log = CQVLog::GetInstance();
  m_dwDiscMasterCookie = 0;
  m_bInitialized = 0;
  m_nReserved2 = 0;
  log->LogInfo(L"CQVIMAPIManager : DoCreateManager()");
  log->LogInfo(L"CreateManager start");
  log->LogInfo(L"CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);");
  HRESULT hr = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
  log->LogVariable(L"hr", hr, 1, 0);
  // S_FALSE, for a thread already in such an apartment, passes as success and still needs its own
  // CoUninitialize. On failure the manager has not been counted in, so there is nothing to undo.
  if (hr < 0) {
    log->LogWarning(L"CoInitializeEx Failed - Error:0x%08x - \"%s\"", hr,
                    GetHResultName(hr).GetString());
    return hr;
  }
  // Set before the next step, so that DoDestroyManager leaves COM if that step fails.
  m_bInitialized = 1;
  hr = CountInAndRegisterDiscMaster();
  if (hr < 0) {
    // Counted in and inside COM, but unusable: undo both here so that a
    // failed CreateManager leaves the process's count and the thread's COM
    // entries as they were.
    DoDestroyManager();
  }
  return hr;
}

HRESULT CQVIMAPIManager::CountInAndRegisterDiscMaster() {
  CQVLog* log = CQVLog::GetInstance();
  HRESULT gitResult = S_OK;
  IGlobalInterfaceTable* git = NULL;
  EnterCriticalSection(&ms_lock);
  log->LogVariable(L"ms_nInstCount", ms_nInstCount, 0, 0);
  // Only the manager that finds the count at 0 creates the table; later ones use whatever pointer
  // it left.
  if (ms_nInstCount == 0) {
    log->LogInfo(L"ms_pCOMGlobalInterface->RegisterInterfaceInGlobal()");
    gitResult = CoCreateInstance(CLSID_StdGlobalInterfaceTable, NULL,
                                 CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                                 reinterpret_cast<void**>(&ms_pCOMGlobalInterface));
    log->LogVariable(L"hr", gitResult, 1, 0);
    if (gitResult < 0) {
      ms_pCOMGlobalInterface = NULL;
      log->LogError(L"CoCreateInstance failed");
    }
  }
  // Counted even when the table could not be made, because DoCreateManager answers that failure
  // with DoDestroyManager, which always subtracts one: 0 goes to 1 and back to 0.
  ++ms_nInstCount;
  log->LogVariable(L"ms_nInstCount", ms_nInstCount, 0, 0);
  // While this manager is counted in, no one can release the table.
  git = ms_pCOMGlobalInterface;
  LeaveCriticalSection(&ms_lock);

  if (gitResult < 0) {
    log->LogError(L"CoCreateInstance failed (critical section is left)");
    return gitResult;
  }
  if (git == NULL) {
    // An earlier manager failed to make the table and is still counted in:
    // there is nowhere to park the disc master.
    log->LogError(L"ms_pCOMGlobalInterface is NULL");
    return E_FAIL;
  }

  IDiscMaster2* discMaster = NULL;
  HRESULT hr = CoCreateInstance(CLSID_MsftDiscMaster2, NULL, kAllContexts,
                                IID_IDiscMaster2,
                                reinterpret_cast<void**>(&discMaster));
  if (hr != S_OK) {
    log->LogError(L"CoCreateInstance(CLSID_MsftDiscMaster2 failed");
    if (discMaster != NULL) discMaster->Release();
    return hr;
  }
  // What the drives remark on the way reaches this module's log.
  LogDriveMessagesOf(discMaster);
  hr = git->RegisterInterfaceInGlobal(discMaster, IID_IDiscMaster2,
                                      &m_dwDiscMasterCookie);
  // The table holds its own reference once registration succeeds, so the local one is released
  // either way.
  discMaster->Release();
  // A cookie of 0 means nothing is parked, and DoDestroyManager then skips the revocation.
  if (hr < 0) m_dwDiscMasterCookie = 0;
  return hr;
}

HRESULT CQVIMAPIManager::DoDestroyManager() {
  CQVLog* log = CQVLog::GetInstance();
  log->LogInfo(L"CQVIMAPIManager::DoDestroyManager()");
  HRESULT result = S_OK;
  // Revoked before counting out, since the last manager out releases the table. A failure is
  // remembered in result but does not stop the remaining steps.
  if (m_dwDiscMasterCookie != 0) {
    if (!UnRegisterIDiscRecorder(m_dwDiscMasterCookie)) {
      log->LogError(L"UnRegisterIDiscRecorder has failed");
      result = E_FAIL;
    }
    m_dwDiscMasterCookie = 0;
  }
  EnterCriticalSection(&ms_lock);
  log->LogVariable(L"ms_nInstCount", ms_nInstCount, 0, 0);
  --ms_nInstCount;
  log->LogVariable(L"ms_nInstCount", ms_nInstCount, 0, 0);
  // With two managers the first to leave takes the count from 2 to 1 and the table stays; the
  // second reaches 0 and releases it.
  if (ms_nInstCount == 0) {
    if (ms_pCOMGlobalInterface != NULL) {
      log->LogInfo(L"ms_pCOMGlobalInterface->Release()");
      ms_pCOMGlobalInterface->Release();
    }
    ms_pCOMGlobalInterface = NULL;
  }
  LeaveCriticalSection(&ms_lock);
  log->LogVariable(L"m_bInitialized", m_bInitialized, 0, 0);
  // COM is left last, after the table's release, which still needs it. Clearing the flag keeps a
  // single entry from being left twice.
  if (m_bInitialized) {
    log->LogInfo(L"CoUninitialize()");
    CoUninitialize();
    m_bInitialized = 0;
  }
  return result;
}

HRESULT CQVIMAPIManager::DoRelease() {
  CQVLog::GetInstance()->LogInfo(L"CQVIMAPIManager::DoRelease()");
  return S_OK;
}

// The caller keeps its own reference to pRecorder, and each cookie obtained here should be given
// back through UnRegisterIDiscRecorder while the table still exists.
DWORD CQVIMAPIManager::RegisterIDiscRecorder(IDiscRecorder2* pRecorder) {
  CQVLog* log = CQVLog::GetInstance();
  log->LogEnter(
      L"DWORD CQVIMAPIManager::RegisterIDiscRecorder(IDiscRecorder2* pRecorder=%p)",
      pRecorder);
  DWORD cookie = 0;
  if (ms_pCOMGlobalInterface != NULL &&
      ms_pCOMGlobalInterface->RegisterInterfaceInGlobal(
          pRecorder, IID_IDiscRecorder2, &cookie) >= 0) {
    return static_cast<DWORD>(log->LogExitReturn(static_cast<int>(cookie)));
  }
  log->LogExitReturn(0);
  return 0;
}

BOOL CQVIMAPIManager::UnRegisterIDiscRecorder(DWORD dwCookie) {
  CQVLog* log = CQVLog::GetInstance();
  log->LogEnter(L"BOOL CQVIMAPIManager::UnRegisterIDiscRecorder(DWORD dwCookie=%d)",
                dwCookie);
  if (ms_pCOMGlobalInterface != NULL) {
    ms_pCOMGlobalInterface->RevokeInterfaceFromGlobal(dwCookie);
    return log->LogExitReturn(1);
  }
  return log->LogExitReturn(0);
}

HRESULT CQVIMAPIManager::GetDiscRecorder(DWORD dwCookie, IDiscRecorder2** out) {
  CQVLog* log = CQVLog::GetInstance();
  if (ms_pCOMGlobalInterface == NULL) {
    log->LogError(L"ms_pCOMGlobalInterface is NULL");
    return E_FAIL;
  }
  // Fetched into a local first, so that *out is written only on success. The caller must release
  // what it receives.
  IDiscRecorder2* recorder = NULL;
  HRESULT hr = ms_pCOMGlobalInterface->GetInterfaceFromGlobal(
      dwCookie, IID_IDiscRecorder2, reinterpret_cast<void**>(&recorder));
  if (hr < 0) {
    log->LogError(
        L"CQVIMAPIManager::GetDiscRecorder().GetInterfaceFromGlobal failed - "
        L"Error:0x%08x - \"%s\"",
        hr, GetHResultName(hr).GetString());
    return hr;
  }
  *out = recorder;
  return hr;
}

}  // namespace qvlib
