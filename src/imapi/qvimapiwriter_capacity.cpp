// CQVIMAPIWriter: the medium's free space against what a burn needs,
// checked before an image is built or a disc is touched.
#include <imapi2.h>
#include <objbase.h>

#include <optional>

#include "core/qvwriter_sources.h"
#include "imapi/qvimapiwriter.h"

namespace qvlib {
namespace {

constexpr DWORD kAllContexts = CLSCTX_ALL;

}  // namespace

LONG CQVIMAPIWriter::FreeSectorsOnMedium() {
  IDiscRecorder2* recorder = nullptr;
  if (FAILED(FetchRecorder(&recorder))) return -1;
  IDiscFormat2Data* format = nullptr;
  LONG free = -1;
  if (SUCCEEDED(CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, kAllContexts,
                                 IID_IDiscFormat2Data, reinterpret_cast<void**>(&format))) &&
      format != nullptr) {
    LONG sectors = 0;
    if (SUCCEEDED(format->put_Recorder(recorder)) &&
        SUCCEEDED(format->get_FreeSectorsOnMedia(&sectors))) {
      free = sectors;
    }
    format->Release();
  }
  recorder->Release();
  return free;
}

HRESULT CQVIMAPIWriter::DoBurn(const PathList& sources, const PathList& destinations,
                               const wchar_t* bootImage, const wchar_t* volumeName) {
  if (sources.size() != destinations.size()) return E_INVALIDARG;
  std::optional<KeepCheckedTree> keep;
  if (m_nBurnMethod != 1) keep.emplace();
  // Without a known free space (a drive that cannot tell) the write itself
  // decides whether the image fits, as before.
  const HRESULT checked = CheckBurnSources(this, sources, destinations, FreeSectorsOnMedium());
  if (FAILED(checked)) return checked;
  CheckedSourcesScope walked(this);
  return CQVWriter::DoBurn(sources, destinations, bootImage, volumeName);
}

}  // namespace qvlib
