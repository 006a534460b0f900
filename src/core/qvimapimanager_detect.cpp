// CQVIMAPIManager: one writer per recorder that can write.
#include "core/qvimapimanager.h"

#include <oleauto.h>

#include "imapi/qvimapiwriter.h"

namespace qvlib {
namespace {

const DWORD kAllContexts = 0x17;

}  // namespace

// Appends to m_writers without clearing it; CQVODDManager::Create empties the list beforehand.
HRESULT CQVIMAPIManager::DetectWriters() {
  CQVLog* log = CQVLog::GetInstance();
  log->LogInfo(L"CQVIMAPIManager::DetectWriters()");

  IDiscMaster2* master = nullptr;
  if (ms_pCOMGlobalInterface == NULL ||
      FAILED(ms_pCOMGlobalInterface->GetInterfaceFromGlobal(
          m_dwDiscMasterCookie, IID_IDiscMaster2,
          reinterpret_cast<void**>(&master))) ||
      master == nullptr) {
    // Without a disc master there are simply no writers: S_OK lets Create move on to its next
    // state with an empty list.
    return S_OK;
  }

  LONG count = 0;
  HRESULT last = master->get_Count(&count);
  if (SUCCEEDED(last)) {
    for (LONG i = 0; i < count; ++i) {
      BSTR uniqueId = nullptr;
      IDiscRecorder2* recorder = nullptr;
      // Runs once; each break skips to the shared cleanup below, so a recorder that fails does not
      // stop the search.
      do {
        last = master->get_Item(i, &uniqueId);
        if (FAILED(last)) {
          log->LogWarning(
              L"pIDiscMaster->get_Item(i, &bstrRecorderUniqueId); has failed");
          break;
        }
        last = CoCreateInstance(CLSID_MsftDiscRecorder2, NULL, kAllContexts,
                                IID_IDiscRecorder2,
                                reinterpret_cast<void**>(&recorder));
        if (FAILED(last) || recorder == nullptr) {
          log->LogError(L"CoCreateInstance() has failed : %ld", last);
          break;
        }
        last = recorder->InitializeDiscRecorder(uniqueId);
        if (FAILED(last)) {
          log->LogInfo(
              L"InitializeDiscRecorder() has failed (0x%ld), invalid device",
              last);
          break;
        }
        bool canWrite = false;
        GetSupportedMediaFlags(recorder, &canWrite);
        // A recorder that cannot write is passed over while last still holds a success.
        if (!canWrite) break;
        log->LogInfo(L"new CQVIMAPIWriter");
        CQVIMAPIWriter* writer = new CQVIMAPIWriter(this, recorder);
        VARIANT_BOOL canLoad = VARIANT_FALSE;
        const HRESULT loadHr = recorder->get_DeviceCanLoadMedia(&canLoad);
        // A failed query counts as being unable to load media.
        writer->m_bCanLoadMedia =
            SUCCEEDED(loadHr) && canLoad == VARIANT_TRUE ? 1 : 0;
        m_writers.push_back(writer);
      } while (false);
      if (recorder != nullptr) recorder->Release();
      // The string may still be null after a failed get_Item, which SysFreeString accepts.
      SysFreeString(uniqueId);
    }
  }
  master->Release();
  // One writer is enough for S_OK. With none, the last recorder decides: a failure followed by a
  // read-only drive gives success, the opposite order gives the failure.
  return m_writers.empty() ? last : S_OK;
}

}  // namespace qvlib
