// CQVODDManager: the drive manager a host obtains from the module's
// factory, and the factory itself.
//
// Host and module share this declaration. The host calls the virtual
// operations through the object, reads the public writer list, and runs the
// non-virtual operations below in its own code; those reach the module only
// through virtual calls (and the exported log). The layout (vtable slots,
// then the members in order) is part of the contract with hosts.
#ifndef ZARAZOD_QVODDMANAGER_H_
#define ZARAZOD_QVODDMANAGER_H_

#include <exception>
#include <vector>

#include <zarazod/export.h>
#include <zarazod/qverror.h>
#include <zarazod/qvlog.h>
#include <zarazod/qvwriter.h>
#include <zarazod/wintypes.h>

namespace qvlib {

// Lifecycle: 0 constructed, 1 created (no writers), 2 writers detected,
// 4 released; there is no state 3. A host runs
//   factory -> CreateManager -> Create (again to re-detect) -> ClearWriters
//   -> Release -> delete,
// with CreateManager and Release on one thread (COM is entered and left
// there). A writer pointer from m_writers is valid until the next Create or
// ClearWriters; the manager must outlive its writers.
class CQVODDManager {
 public:
  CQVODDManager() : m_nPendingRelease(0), m_nState(0), m_nReserved(0) {}
  CQVODDManager(const CQVODDManager&) = delete;
  CQVODDManager& operator=(const CQVODDManager&) = delete;

  // Logs a lifecycle that was not ended by Release; never deletes writers.
  virtual ~CQVODDManager() = 0;
  // (Re)builds m_writers; always S_OK. The outcome shows in m_writers and
  // m_nState.
  virtual HRESULT Create();
  virtual HRESULT DetectWriters() = 0;
  virtual HRESULT DoCreateManager() = 0;
  virtual HRESULT DoDestroyManager() = 0;
  virtual HRESULT DoRelease() = 0;

  // Enters the library's drive service on this thread. Only a new manager
  // (state 0) may be created; a failed creation leaves nothing to undo.
  HRESULT CreateManager() {
    if (m_nState != 0) {
      CQVLog::GetInstance()->LogError(L"Bad state for CreateManager()");
      return E_FAIL;
    }
    HRESULT hr = DoCreateManager();
    if (hr >= 0) m_nState = 1;
    return hr;
  }

  // Deletes every writer (state 2 only).
  HRESULT ClearWriters() {
    CQVLog* log = CQVLog::GetInstance();
    log->LogInfo(L"ClearWriters()");
    if (m_nState != 2) {
      log->LogError(L"Bad state for ClearWriters()");
      return E_FAIL;
    }
    for (CQVWriter* writer : m_writers) {
      if (writer == NULL) continue;
      try {
        delete writer;
      } catch (const std::exception&) {
        log->LogError(L"Unexpected exception");
      }
    }
    m_writers.clear();
    m_nState = 1;
    return S_OK;
  }

  // The last step before deletion: deletes writers that are still there,
  // leaves the drive service (when CreateManager succeeded) and marks the
  // manager released. Returns the first failure of those steps, else S_OK.
  HRESULT Release() {
    if (m_nState == 4) return S_OK;
    HRESULT result = S_OK;
    if (m_nState == 2) result = ClearWriters();
    if (m_nState == 1) {
      HRESULT hr = DoDestroyManager();
      if (hr < 0 && result >= 0) result = hr;
      hr = DoRelease();
      if (hr < 0 && result >= 0) result = hr;
    }
    m_nState = 4;
    m_nPendingRelease = 0;
    return result;
  }

  std::vector<CQVWriter*> m_writers;
  LONG m_nPendingRelease;
  LONG m_nState;
  CQVError m_error;
  LONG m_nReserved;  // 0; kept for the layout hosts are built against
};

}  // namespace qvlib

// Makes a new, independent manager (a CQVIMAPIManager) that the caller owns
// and destroys through the virtual destructor. Nothing else happens: no COM
// call, no log line. Out of memory reaches the caller as std::bad_alloc.
ZARAZOD_EXTERN_C ZARAZOD_API qvlib::CQVODDManager*
_QV_Factory_Creation_Function_CQVODDManager();

#endif  // ZARAZOD_QVODDMANAGER_H_
