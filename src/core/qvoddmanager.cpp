#include <zarazod/qvoddmanager.h>

#include <exception>

namespace qvlib {

CQVODDManager::~CQVODDManager() {
  try {
    CQVLog* log = CQVLog::GetInstance();
    if (m_nState != 0 && m_nState != 4) {
      log->LogError(L"Bad state for CQVODDManager destructor");
    }
    if (m_nPendingRelease != 0) {
      log->LogError(L"this module should be released already");
    }
  } catch (const std::exception&) {
    // A destructor must not throw; the log line is all that is lost.
  }
  m_nPendingRelease = 0;
}

HRESULT CQVODDManager::Create() {
  ClearWriters();
  if (m_nState != 1) {
    CQVLog::GetInstance()->LogError(L"Bad state for Create()");
    return S_OK;
  }
  if (DetectWriters() >= 0) m_nState = 2;
  return S_OK;
}

}  // namespace qvlib
