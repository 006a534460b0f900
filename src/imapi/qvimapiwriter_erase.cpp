// CQVIMAPIWriter: blanking a rewritable medium through the system's
// eraser, its progress relayed to the host as WRITER_EVENT_ERASE.
#include "imapi/qvimapiwriter.h"

#include <ocidl.h>

#include <atomic>

#include <atl/advise.h>

#include "imapi/qvhresultname.h"

namespace qvlib {
namespace {

const wchar_t kClientName[] = L"ZARAZOD";

// The eraser's event sink: every Update becomes a running erase event.
// Lives on the erasing thread's stack; the connection ends before it does.
class EraseEvents final : public IDispatch {
 public:
  explicit EraseEvents(CQVWriter* writer) : writer_(writer) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, IID_DDiscFormat2EraseEvents)) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The object is not heap-made: counting only keeps the interface's rule.
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override { return --references_; }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                      EXCEPINFO*, UINT*) override {
    if (member != DISPID_IDISCFORMAT2ERASEEVENTS_UPDATE) return DISP_E_MEMBERNOTFOUND;
    if (params == nullptr || params->cArgs < 3 || params->rgvarg[0].vt != VT_I4 ||
        params->rgvarg[1].vt != VT_I4) {
      return DISP_E_BADVARTYPE;
    }
    WriterEventInfo info = {};
    info.nStatus = WRITER_PHASE_RUNNING;
    info.nCurrent = params->rgvarg[1].lVal;  // seconds so far
    info.nTotal = params->rgvarg[0].lVal;    // seconds expected, 0 not yet known
    writer_->SendEvent(WRITER_EVENT_ERASE, &info);
    return S_OK;
  }

 private:
  CQVWriter* const writer_;
  std::atomic<ULONG> references_{1};
};

void SendErasePhase(CQVWriter* writer, LONG phase) {
  WriterEventInfo info = {};
  info.nStatus = phase;
  writer->SendEvent(WRITER_EVENT_ERASE, &info);
}

}  // namespace

HRESULT CQVIMAPIWriter::EraseMedia(bool fullErase) {
  CQVLog* log = CQVLog::GetInstance();
  IDiscRecorder2* recorder = nullptr;
  HRESULT hr = FetchRecorder(&recorder);
  if (FAILED(hr)) return hr;
  IDiscFormat2Erase* eraser = nullptr;
  hr = CoCreateInstance(CLSID_MsftDiscFormat2Erase, nullptr, CLSCTX_ALL, IID_IDiscFormat2Erase,
                        reinterpret_cast<void**>(&eraser));
  if (SUCCEEDED(hr) && eraser == nullptr) hr = E_POINTER;
  if (SUCCEEDED(hr)) hr = eraser->put_Recorder(recorder);
  if (SUCCEEDED(hr)) {
    BSTR clientName = SysAllocString(kClientName);
    hr = clientName != nullptr ? eraser->put_ClientName(clientName) : E_OUTOFMEMORY;
    SysFreeString(clientName);
  }
  if (SUCCEEDED(hr)) hr = eraser->put_FullErase(fullErase ? VARIANT_TRUE : VARIANT_FALSE);
  // A medium that cannot be erased is refused before the erase begins, so
  // the host hears of no erase at all.
  VARIANT_BOOL erasable = VARIANT_TRUE;
  if (SUCCEEDED(hr)) hr = eraser->IsCurrentMediaSupported(recorder, &erasable);
  if (SUCCEEDED(hr) && erasable == VARIANT_FALSE) {
    VARIANT_BOOL present = VARIANT_FALSE;
    hr = FAILED(eraser->get_MediaPhysicallyBlank(&present)) ? E_IMAPI_RECORDER_MEDIA_NO_MEDIA
                                                            : E_IMAPI_ERASE_MEDIA_IS_NOT_ERASABLE;
  }
  EraseEvents events(this);
  DWORD cookie = 0;
  if (SUCCEEDED(hr)) {
    hr = atl::AtlAdvise(eraser, &events, IID_DDiscFormat2EraseEvents, &cookie);
  }
  if (SUCCEEDED(hr)) {
    log->LogInfo(L"EraseMedia(%s)", fullErase ? L"full" : L"quick");
    SendErasePhase(this, WRITER_PHASE_BEGIN);
    hr = eraser->EraseMedia();
    SendErasePhase(this, SUCCEEDED(hr) ? WRITER_PHASE_DONE : WRITER_PHASE_FAILED);
    atl::AtlUnadvise(eraser, IID_DDiscFormat2EraseEvents, cookie);
  }
  if (eraser != nullptr) eraser->Release();
  recorder->Release();
  if (FAILED(hr)) {
    log->LogWarning(L"EraseMedia Failed - Error:0x%08x -\"%s\"", hr,
                    GetHResultName(hr).GetString());
  }
  return hr;
}

}  // namespace qvlib
