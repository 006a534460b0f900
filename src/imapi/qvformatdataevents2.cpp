/*
 * Relays a disc write's progress to the writer's callback and carries a cancel request back to the
 * write. AdviseProgressSink creates a sink and connects it; incoming events reach
 * InvokeDispatchMember, which passes them to Update, and Update reports through Send. The sink
 * starts without a callback, so events are dropped until m_pWriterCallBack is set. The cancel flag
 * is looked at only while a report is handled. FreeObject ends the connection by its cookie.
 */
#include "imapi/qvformatdataevents2.h"

#include <atl/advise.h>
#include <zarazod/qvlog.h>
#include <zarazod/qvwriterevent.h>

#include "imapi/qvhresultname.h"

namespace qvlib {

STDMETHODIMP CQVFormatDataEvents2::Update(IDispatch* object,
                                          IDispatch* progress) {
  if (progress == nullptr || object == nullptr) return E_POINTER;
  IDiscFormat2DataEventArgs* args = nullptr;
  HRESULT hr = progress->QueryInterface(IID_IDiscFormat2DataEventArgs,
                                        reinterpret_cast<void**>(&args));
  if (FAILED(hr)) return hr;
  IDiscFormat2Data* format = nullptr;
  hr = object->QueryInterface(IID_IDiscFormat2Data,
                              reinterpret_cast<void**>(&format));
  if (FAILED(hr)) {
    args->Release();
    return hr;
  }

  IMAPI_FORMAT2_DATA_WRITE_ACTION action =
      IMAPI_FORMAT2_DATA_WRITE_ACTION_VALIDATING_MEDIA;
  hr = args->get_CurrentAction(&action);
  // When the action cannot be read, the report is skipped whole, including the cancel check below.
  if (SUCCEEDED(hr)) {
    LONG remaining = 0, total = 0;
    if (action == IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA) {
      LONG startLba = 0, sectorCount = 0, lastWrittenLba = 0;
      args->get_RemainingTime(&remaining);
      args->get_TotalTime(&total);
      args->get_StartLba(&startLba);
      args->get_SectorCount(&sectorCount);
      args->get_LastWrittenLba(&lastWrittenLba);
      // A report of an empty session says nothing about progress; it must
      // not divide by zero either.
      if (sectorCount != 0) {
        // In 64 bits: a large medium's LBA times 100 overflows 32 bits.
        const LONG percent = static_cast<LONG>(
            (static_cast<int64_t>(lastWrittenLba) - startLba) * 100 /
            sectorCount);
        // Start 1000, count 2000 and last written 1500 give 500 * 100 / 2000 = 25. Since
        // m_lastPercent starts at 0, a result of 0 is not sent as RUNNING, nor is a repeated or
        // falling one.
        if (percent > m_lastPercent) {
          m_lastPercent = percent;
          Send(WRITER_PHASE_RUNNING, percent, remaining, total);
        }
      }
    } else if (action == IMAPI_FORMAT2_DATA_WRITE_ACTION_FINALIZATION) {
      Send(WRITER_PHASE_FINALIZING, 100, 0, 0);
    }
    // Comes after the progress event, so one report can send RUNNING 40 and then ABORTED 40. The
    // times are zero unless this was a writing report.
    if (m_bCancel.load() != 0) {
      format->CancelWrite();
      Send(WRITER_PHASE_ABORTED, m_lastPercent, remaining, total);
    }
  }
  format->Release();
  args->Release();
  return hr;
}

void CQVFormatDataEvents2::Send(LONG status, LONG current, LONG remaining,
                                LONG total) {
  if (m_pWriterCallBack == nullptr) return;
  WriterEventInfo info = {};
  info.nStatus = status;
  info.nCurrent = current;
  info.nTotal = 100;
  info.nRemainingTime = remaining;
  info.nTotalTime = total;
  m_pWriterCallBack->OnEvent(WRITER_EVENT_WRITE_PROGRESS, &info);
}

HRESULT CQVFormatDataEvents2::InvokeDispatchMember(
    REFIID part, const atl::DispatchMember& member, WORD /*kind*/,
    VARIANT* args, UINT count, VARIANT* /*result*/) {
  // The part is checked because two dispatch interfaces share this handler. args[0] must be the
  // format object and args[1] the progress object, the order in which Update takes them.
  if (IsEqualIID(part, IID_DDiscFormat2DataEvents) &&
      member.dispid == DISPID_DDISCFORMAT2DATAEVENTS_UPDATE && count == 2) {
    return Update(args[0].pdispVal, args[1].pdispVal);
  }
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT AdviseProgressSink(IDiscFormat2Data* pIDiscFormat, DWORD* cookie,
                           CQVFormatDataEvents2** sink) {
  CQVLog* log = CQVLog::GetInstance();
  if (sink == nullptr || cookie == nullptr) return E_POINTER;
  *sink = nullptr;
  CQVFormatDataEvents2Object* object = nullptr;
  HRESULT hr = CQVFormatDataEvents2Object::CreateInstance(&object);
  if (FAILED(hr)) {
    log->LogWarning(
        L"Unable to Initialize CQVFormatDataEvents2 - Error:0x%08x -\"%s\"", hr,
        GetHResultName(hr).GetString());
    return hr;
  }
  // The caller's reference; the connection takes its own.
  object->AddRef();
  hr = atl::AtlAdvise(pIDiscFormat, object->GetUnknown(),
                      IID_DDiscFormat2DataEvents, cookie);
  if (FAILED(hr)) {
    log->LogWarning(L"Unable to Initialize AtlAdvise - Error:0x%08x -\"%s\"",
                    hr, GetHResultName(hr).GetString());
    // Gives back the reference taken above; *sink is still null for the caller.
    object->Release();
    return hr;
  }
  *sink = object;
  return S_OK;
}

// The cookie must come from a connection made on this same object. The sink's own reference is not
// touched here: whoever got it from AdviseProgressSink releases it separately.
HRESULT FreeObject(IDiscFormat2Data* pIDiscFormat, DWORD dwCookie) {
  const HRESULT hr =
      atl::AtlUnadvise(pIDiscFormat, IID_DDiscFormat2DataEvents, dwCookie);
  if (FAILED(hr)) {
    CQVLog::GetInstance()->LogWarning(
        L"Unable to Initialize AtlUnadvise - Error:0x%08x -\"%s\"", hr,
        GetHResultName(hr).GetString());
  }
  if (pIDiscFormat != nullptr) pIDiscFormat->Release();
  return hr;
}

}  // namespace qvlib
