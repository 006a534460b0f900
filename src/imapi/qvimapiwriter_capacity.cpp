// CQVIMAPIWriter: the medium's free space against what a burn needs,
// checked before an image is built or a disc is touched.
#include <imapi2.h>
#include <imapi2error.h>
#include <objbase.h>

#include <zarazod/qvlog.h>
#include <zarazod/qvstring.h>
#include <zarazod/qvwriterevent.h>

#include "imapi/qvimapiwriter.h"
#include "iso/qvsourcesurvey.h"

namespace qvlib {
namespace {

constexpr DWORD kAllContexts = CLSCTX_ALL;
constexpr ULONGLONG kSectorBytes = 2048;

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
  // Without a known free space (a drive that cannot tell, a medium that
  // takes nothing more) the write itself decides, as before.
  const LONG free = sources.size() == destinations.size() ? FreeSectorsOnMedium() : -1;
  if (free > 0) {
    qviso::QVSourceSurvey survey;
    if (SUCCEEDED(qviso::SurveySources(sources, destinations, &survey)) &&
        survey.fileSectors > static_cast<ULONGLONG>(free)) {
      CQVString line;
      line.Format(L"The sources hold %I64u bytes in %I64u sectors, more than the %ld sectors "
                  L"(%I64u bytes) free on the medium: nothing was built or written",
                  survey.fileBytes, survey.fileSectors, free,
                  static_cast<ULONGLONG>(free) * kSectorBytes);
      CQVLog::GetInstance()->LogError(L"%s", line.GetString());
      WriterEventInfo info = {};
      info.nStatus = WRITER_PHASE_FAILED;
      info.nCurrent = reinterpret_cast<LONG_PTR>(line.GetString());
      info.nTotal = static_cast<LONG>(line.GetLength());
      SendEvent(WRITER_EVENT_SOURCES_TOO_LARGE, &info);
      return E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA;
    }
  }
  return CQVWriter::DoBurn(sources, destinations, bootImage, volumeName);
}

}  // namespace qvlib
