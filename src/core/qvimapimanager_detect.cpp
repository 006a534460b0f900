#include "core/qvimapimanager.h"

namespace qvlib {

// Until the IMAPI2 writer class exists, detection answers as a machine
// without drives does: no writer and S_OK.
HRESULT CQVIMAPIManager::DetectWriters() {
  CQVLog::GetInstance()->LogInfo(L"CQVIMAPIManager::DetectWriters()");
  return S_OK;
}

}  // namespace qvlib
