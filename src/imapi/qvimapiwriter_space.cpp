// CQVIMAPIWriter: how large the loaded medium is and how much of it is free.
#include "imapi/qvimapiwriter.h"

#include "imapi/qvhresultname.h"

namespace qvlib {

HRESULT CQVIMAPIWriter::GetMediaSpace(ULONGLONG* totalSectors, ULONGLONG* freeSectors) {
  if (totalSectors == nullptr || freeSectors == nullptr) return E_POINTER;
  *totalSectors = 0;
  *freeSectors = 0;
  IDiscRecorder2* recorder = nullptr;
  HRESULT hr = FetchRecorder(&recorder);
  if (FAILED(hr)) return hr;
  IDiscFormat2Data* format = nullptr;
  hr = CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, CLSCTX_ALL, IID_IDiscFormat2Data,
                        reinterpret_cast<void**>(&format));
  if (SUCCEEDED(hr) && format == nullptr) hr = E_POINTER;
  if (SUCCEEDED(hr)) hr = format->put_Recorder(recorder);
  LONG total = 0, free = 0;
  if (SUCCEEDED(hr)) hr = format->get_TotalSectorsOnMedia(&total);
  if (SUCCEEDED(hr)) hr = format->get_FreeSectorsOnMedia(&free);
  if (format != nullptr) format->Release();
  recorder->Release();
  if (FAILED(hr)) {
    CQVLog::GetInstance()->LogWarning(L"GetMediaSpace Failed - Error:0x%08x -\"%s\"", hr,
                                      GetHResultName(hr).GetString());
    return hr;
  }
  // The interface's counts are signed 32-bit; a negative one is no size.
  *totalSectors = total > 0 ? static_cast<ULONGLONG>(total) : 0;
  *freeSectors = free > 0 ? static_cast<ULONGLONG>(free) : 0;
  return S_OK;
}

}  // namespace qvlib
