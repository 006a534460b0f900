// CQVIMAPIWriter: what the drive can write and what medium it holds.
#include "imapi/qvimapiwriter.h"

#include "imapi/qvhresultname.h"
#include "imapi/qvprofiles.h"

namespace qvlib {
namespace {

// Answers which kinds of media a drive supports, as one OR of flag words, and what medium it holds
// now, as a type and a status. The type comes from the drive's current profiles, the status from
// an IMAPI2 data writer bound to the same recorder. DoGetMediaInfo collects both in locals that
// start at 0 and copies them to the caller through one lambda, so a failure before the profiles
// are read reports 0 for both.
const DWORD kAllContexts = 0x17;

}  // namespace

DWORD GetSupportedMediaFlags(IDiscRecorder2* recorder, bool* canWrite) {
  if (recorder == nullptr) return 0;
  SAFEARRAY* profiles = nullptr;
  if (FAILED(recorder->get_SupportedProfiles(&profiles)) ||
      profiles == nullptr) {
    return 0;
  }
  CQVLog* log = CQVLog::GetInstance();
  DWORD flags = 0;
  ForEachProfile(profiles, [&](LONG profile) {
    // Only ever set to true, so the caller must start it at false. A recordable profile counts
    // here even if the flag table has no row for it.
    if (IsRecordableProfile(profile) && canWrite != nullptr) *canWrite = true;
    // The scan goes on after a match, so a profile with several rows gathers them all: rows
    // holding 0x1 and 0x4 would add 0x5.
    for (const auto& row : ProfileMediaFlags()) {
      if (row.first != profile) continue;
      flags |= row.second;
      const wchar_t* name = ProfileNameOf(profile);
      log->LogInfo(L"Drive supports %s", name != nullptr ? name : L"");
    }
  });
  return flags;
}

HRESULT CQVIMAPIWriter::DoGetMediaInfo(QVMediaInfo* info) {
  CQVLog* log = CQVLog::GetInstance();
  log->LogInfo(L"CQVIMAPIWriter : GetMediaInfo()");
  log->LogInfo(L"GetMediaInfo start");
  DWORD type = 0;
  LONG status = 0;
  // Captures by reference, so it copies what type and status hold at the moment of the call; a
  // null info is accepted.
  auto write = [&]() {
    if (info != nullptr) {
      info->dwMediaType = type;
      info->nMediaStatus = status;
    }
  };

  IDiscRecorder2* recorder = nullptr;
  HRESULT hr = FetchRecorder(&recorder);
  if (FAILED(hr)) {
    log->LogWarning(L"pDiscRecorder is NULL");
    write();
    return hr;
  }

  SAFEARRAY* profiles = nullptr;
  hr = recorder->get_CurrentProfiles(&profiles);
  if (FAILED(hr)) {
    log->LogWarning(
        L"m_pDiscRecorder->get_CurrentProfiles Failed- Error:0x%08x -\"%s\"", hr,
        GetHResultName(hr).GetString());
    recorder->Release();
    write();
    return hr;
  }
  type = CurrentMediaType(profiles);

  IDiscFormat2Data* format = nullptr;
  hr = CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, kAllContexts,
                        IID_IDiscFormat2Data, reinterpret_cast<void**>(&format));
  if (FAILED(hr) || format == nullptr) {
    if (SUCCEEDED(hr)) hr = E_POINTER;
    recorder->Release();
    log->LogInfo(L"GetMediaInfo end");
    write();
    return hr;
  }
  if (FAILED(format->put_Recorder(recorder))) {
    log->LogError(L"pIDiscFormat->put_Recorder error - skipping -");
  }

  // An open tray hides the medium; the writer's own CloseTray leaves a
  // locked tray alone.
  CloseTray();

  IMAPI_FORMAT2_DATA_MEDIA_STATE state = IMAPI_FORMAT2_DATA_MEDIA_STATE_UNKNOWN;
  hr = format->get_CurrentMediaStatus(&state);
  if (hr == E_IMAPI_RECORDER_MEDIA_NO_MEDIA) {
    log->LogInfo(L"hr=E_IMAPI_RECORDER_MEDIA_NO_MEDIA");
    log->LogInfo(L"hr: 0x%x", hr);
  }
  log->LogInfo(L"get_CurrentMediaStatus() : CurrentMediaStatus:0x%x",
               static_cast<int>(state));
  // A failure here does not end the query; hr is replaced by the support check that follows.
  if (FAILED(hr)) log->LogError(L"get_CurrentMediaStatus error - skipping -");

  VARIANT_BOOL supported = VARIANT_FALSE;
  hr = format->IsCurrentMediaSupported(recorder, &supported);
  if (FAILED(hr) || supported == VARIANT_FALSE) {
    log->LogInfo(L"IsCurrentMediaSupported : 0x%x",
                 static_cast<int>(static_cast<SHORT>(supported)));
    log->LogWarning(
        L"m_pDiscFormat->IsCurrentMediaSupported Failed- Error:0x%08x -\"%s\"",
        hr, GetHResultName(hr).GetString());
    format->Release();
    recorder->Release();
    // A query that succeeded with the answer "not supported" must not return as success, so it is
    // reported as no medium.
    return SUCCEEDED(hr) ? E_IMAPI_RECORDER_MEDIA_NO_MEDIA : hr;
  }

  VARIANT_BOOL blank = VARIANT_FALSE;
  hr = format->get_MediaPhysicallyBlank(&blank);
  if (SUCCEEDED(hr)) {
    // Status is 1 for a blank medium, 2 when the overwrite-only bit is set and 3 for the rest; it
    // stays 0 if the blank query fails.
    if (blank == VARIANT_TRUE) {
      status = 1;
    } else {
      state = IMAPI_FORMAT2_DATA_MEDIA_STATE_UNKNOWN;
      hr = format->get_CurrentMediaStatus(&state);
      // An unreadable state has no bits set and so ends as status 3, while hr still carries the
      // failure to the caller.
      if (FAILED(hr)) state = IMAPI_FORMAT2_DATA_MEDIA_STATE_UNKNOWN;
      status = (state & IMAPI_FORMAT2_DATA_MEDIA_STATE_OVERWRITE_ONLY) != 0 ? 2 : 3;
    }
  }
  format->Release();
  recorder->Release();
  log->LogInfo(L"GetMediaInfo end");
  write();
  return hr;
}

}  // namespace qvlib
