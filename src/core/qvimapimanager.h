// CQVIMAPIManager: the drive manager over IMAPI2.
//
// Interface pointers live in the process's global interface table rather
// than in the objects, so that every use fetches them into the apartment of
// the thread that calls. All managers of a process share that table; it
// exists while at least one manager is counted in.
#ifndef ZARAZOD_SRC_CORE_QVIMAPIMANAGER_H_
#define ZARAZOD_SRC_CORE_QVIMAPIMANAGER_H_

#include <windows.h>
#include <objbase.h>
#include <imapi2.h>

#include <zarazod/qvoddmanager.h>

namespace qvlib {

class CQVIMAPIManager : public CQVODDManager {
 public:
  CQVIMAPIManager();
  ~CQVIMAPIManager() override;

  HRESULT DetectWriters() override;
  // Enters a single-threaded apartment, counts the manager in (creating the
  // table for the first one) and parks the disc master in the table. A
  // failure after COM was entered undoes both, so the caller has nothing to
  // clean up.
  HRESULT DoCreateManager() override;
  // Revokes the disc master, counts the manager out (releasing the table
  // with the last one) and leaves COM when DoCreateManager entered it.
  HRESULT DoDestroyManager() override;
  HRESULT DoRelease() override;

  // The recorder's cookie in the table; 0 when it cannot be registered.
  DWORD RegisterIDiscRecorder(IDiscRecorder2* pRecorder);
  // TRUE when the table exists, whatever the revocation answers.
  BOOL UnRegisterIDiscRecorder(DWORD dwCookie);
  // A counted reference valid in the calling thread's apartment; *out is
  // left untouched on failure.
  HRESULT GetDiscRecorder(DWORD dwCookie, IDiscRecorder2** out);

  LONG m_nReserved2;  // 0; kept for the layout
  DWORD m_dwDiscMasterCookie;
  BYTE m_bInitialized;

  static LONG ms_nInstCount;
  static IGlobalInterfaceTable* ms_pCOMGlobalInterface;
  static CRITICAL_SECTION ms_lock;

 private:
  HRESULT CountInAndRegisterDiscMaster();
};

}  // namespace qvlib

#endif  // ZARAZOD_SRC_CORE_QVIMAPIMANAGER_H_
