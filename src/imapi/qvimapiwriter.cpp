// CQVIMAPIWriter: identity, tray, lock and the cancel request.
#include "imapi/qvimapiwriter.h"

#include <oleauto.h>

#include <exception>

#include "core/qvimapimanager.h"
#include "imapi/qvhresultname.h"
#include "imapi/qvprofiles.h"

namespace qvlib {
namespace {

// Identity texts are kept to what a MAX_PATH buffer held.
const size_t kIdentityTextLimit = 259;

// Appends what `get` gives (at most kIdentityTextLimit characters); logs
// `warning` when it gives no text.
template <class Getter>
void AppendIdentityText(IDiscRecorder2* recorder, Getter get,
                        const wchar_t* warning, std::wstring* name) {
  BSTR text = nullptr;
  const HRESULT hr = (recorder->*get)(&text);
  if (SUCCEEDED(hr) && text != nullptr) {
    std::wstring piece(text);
    if (piece.size() > kIdentityTextLimit) piece.resize(kIdentityTextLimit);
    *name += piece;
  } else {
    CQVLog::GetInstance()->LogWarning(L"%s", warning);
  }
  SysFreeString(text);
}

// The first character of the drive's first volume path, or 0.
wchar_t FirstVolumeLetter(IDiscRecorder2* recorder) {
  SAFEARRAY* paths = nullptr;
  wchar_t letter = 0;
  if (FAILED(recorder->get_VolumePathNames(&paths)) || paths == nullptr) {
    return 0;
  }
  LONG low = 0, high = -1;
  VARTYPE type = VT_EMPTY;
  SafeArrayGetVartype(paths, &type);
  if (SUCCEEDED(SafeArrayGetLBound(paths, 1, &low)) &&
      SUCCEEDED(SafeArrayGetUBound(paths, 1, &high)) && low <= high) {
    if (type == VT_VARIANT) {
      VARIANT first;
      VariantInit(&first);
      if (SUCCEEDED(SafeArrayGetElement(paths, &low, &first)) &&
          first.vt == VT_BSTR && first.bstrVal != nullptr) {
        letter = first.bstrVal[0];
      }
      VariantClear(&first);
    } else if (type == VT_BSTR) {
      BSTR first = nullptr;
      if (SUCCEEDED(SafeArrayGetElement(paths, &low, &first)) &&
          first != nullptr) {
        letter = first[0];
      }
      SysFreeString(first);
    }
  }
  SafeArrayDestroy(paths);
  return letter;
}

}  // namespace

CQVIMAPIWriter::CQVIMAPIWriter(CQVIMAPIManager* manager,
                               IDiscRecorder2* recorder)
    : m_pIMAPIManager(nullptr),
      m_dwDiscRecorder(0),
      m_bLocked(0),
      m_dwCookie(0),
      m_pProgEvent(nullptr) {
  if (manager == nullptr) return;
  m_pIMAPIManager = manager;
  if (recorder == nullptr) return;
  m_dwDiscRecorder = manager->RegisterIDiscRecorder(recorder);

  std::wstring name;
  AppendIdentityText(recorder, &IDiscRecorder2::get_VendorId,
                     L"pDiscRecorder->get_VendorId Failed", &name);
  name += L' ';
  AppendIdentityText(recorder, &IDiscRecorder2::get_ProductId,
                     L"pDiscRecorder->get_ProductId Failed", &name);
  name += L' ';
  AppendIdentityText(recorder, &IDiscRecorder2::get_ProductRevision,
                     L"pDiscRecorder->get_ProductRevision Failed", &name);
  SetName(name.c_str());

  const wchar_t letter = FirstVolumeLetter(recorder);
  if (letter != 0) SetDriveLetter(letter);

  m_bLocked = 0;
  FillProfileMediaFlags();
  bool canWrite = false;
  AddCapabilities(GetSupportedMediaFlags(recorder, &canWrite));
}

CQVIMAPIWriter::~CQVIMAPIWriter() {
  try {
    ReplaceProgressSink(nullptr);
    // Nothing reaches the recorder through this cookie any more; a table
    // entry left behind would keep the recorder alive until the last
    // manager goes, one more for every detection.
    if (m_pIMAPIManager != nullptr && m_dwDiscRecorder != 0) {
      m_pIMAPIManager->UnRegisterIDiscRecorder(m_dwDiscRecorder);
    }
  } catch (const std::exception&) {
  }
}

HRESULT CQVIMAPIWriter::FetchRecorder(IDiscRecorder2** recorder) {
  *recorder = nullptr;
  if (m_pIMAPIManager == nullptr) return E_POINTER;
  const HRESULT hr = m_pIMAPIManager->GetDiscRecorder(m_dwDiscRecorder, recorder);
  if (FAILED(hr)) {
    *recorder = nullptr;
    return hr;
  }
  // A success without a recorder did nothing: the caller must not take it
  // for a done operation.
  return *recorder == nullptr ? E_POINTER : hr;
}

void CQVIMAPIWriter::ReplaceProgressSink(CQVFormatDataEvents2* sink) {
  CQVFormatDataEvents2* old = m_pProgEvent;
  m_pProgEvent = sink;
  if (old != nullptr) old->GetUnknown()->Release();
}

HRESULT CQVIMAPIWriter::SupportsBurnOnTheFly() { return S_OK; }

HRESULT CQVIMAPIWriter::EjectTray() {
  CQVLog* log = CQVLog::GetInstance();
  log->LogInfo(L"CQVIMAPIWriter : EjectTray()");
  log->LogInfo(L"EjectTray start");
  IDiscRecorder2* recorder = nullptr;
  HRESULT hr = FetchRecorder(&recorder);
  if (FAILED(hr)) {
    log->LogError(L"m_pIMAPIManager->GetDiscRecorder(m_dwDiscRecorder): failed");
    return hr;
  }
  log->LogInfo(L"Physically ejecting the media");
  hr = recorder->EjectMedia();
  recorder->Release();
  if (SUCCEEDED(hr)) {
    log->LogInfo(L"EjectTray end");
  } else {
    log->LogWarning(L"m_pDiscRecorder->EjectMedia Failed - Error:0x%08x -\"%s\"",
                    hr, GetHResultName(hr).GetString());
  }
  return hr;
}

HRESULT CQVIMAPIWriter::CloseTray() {
  CQVLog* log = CQVLog::GetInstance();
  log->LogInfo(L"CQVIMAPIWriter : CloseTray()");
  log->LogInfo(L"LoadTray start");
  if (m_bLocked == 1) {
    log->LogWarning(L"Tray Locked already");
    return S_OK;
  }
  IDiscRecorder2* recorder = nullptr;
  HRESULT hr = FetchRecorder(&recorder);
  if (FAILED(hr)) {
    log->LogWarning(L"m_pIMAPIManager->GetDiscRecorder Failed");
    return hr;
  }
  VARIANT_BOOL canLoad = VARIANT_FALSE;
  recorder->get_DeviceCanLoadMedia(&canLoad);
  // A drive that cannot pull its tray in is left for the user to close.
  if (canLoad == VARIANT_TRUE) hr = recorder->CloseTray();
  recorder->Release();
  if (SUCCEEDED(hr)) {
    log->LogInfo(L"LoadTray end");
  } else {
    log->LogWarning(L"m_pDiscRecorder->CloseTray Failed - Error:0x%08x-\"%s\"",
                    hr, GetHResultName(hr).GetString());
  }
  return hr;
}

HRESULT CQVIMAPIWriter::Lock() {
  CQVLog* log = CQVLog::GetInstance();
  log->LogEnter(L"CQVIMAPIWriter::Lock()");
  // The lock is the writer's promise to keep the tray shut; it holds even
  // when the drive cannot be told.
  m_bLocked = 1;
  IDiscRecorder2* recorder = nullptr;
  HRESULT hr = FetchRecorder(&recorder);
  if (SUCCEEDED(hr)) {
    log->LogInfo(L"Disables Media Change Notification (MCN) for the device.");
    hr = recorder->DisableMcn();
    if (FAILED(hr)) log->LogError(L"DisableMcn has failed : 0x%x", hr);
  } else {
    log->LogWarning(L"pDiscRecorder is NULL");
  }
  log->LogExitReturnHex(static_cast<DWORD>(hr));
  if (recorder != nullptr) recorder->Release();
  return hr;
}

HRESULT CQVIMAPIWriter::UnLock() {
  CQVLog* log = CQVLog::GetInstance();
  log->LogInfo(L"CQVIMAPIWriter : UnLock");
  log->LogInfo(L"UnLock start");
  m_bLocked = 0;
  IDiscRecorder2* recorder = nullptr;
  HRESULT hr = FetchRecorder(&recorder);
  if (SUCCEEDED(hr)) {
    log->LogInfo(L"Enables Media Change Notification (MCN) for the device.");
    hr = recorder->EnableMcn();
    if (FAILED(hr)) log->LogError(L"EnableMcn has failed : 0x%x", hr);
  } else {
    log->LogWarning(L"pDiscRecorder is NULL");
  }
  log->LogInfo(L"UnLock end");
  if (recorder != nullptr) recorder->Release();
  return hr;
}

HRESULT CQVIMAPIWriter::DoUserCancel() {
  CQVLog* log = CQVLog::GetInstance();
  log->LogEnter(L"%s", L"qvlib::CQVIMAPIWriter::DoUserCancel");
  // Only a mark: the write in progress reads it at its next progress
  // report and stops itself there.
  CQVFormatDataEvents2* sink = m_pProgEvent;
  if (sink != nullptr) sink->m_bCancel = 1;
  return static_cast<HRESULT>(log->LogExitReturnHex(S_OK));
}

}  // namespace qvlib
