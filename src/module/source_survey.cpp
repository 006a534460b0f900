// The exported source survey: the burn's own walk, told to a host.
#include <zarazod/qvsourcesurvey.h>

#include <zarazod/qvwriterevent.h>

#include <new>
#include <string>
#include <vector>

#include "iso/qvsourcesurvey.h"

HRESULT QVSurveySources(const wchar_t* const* sources, const wchar_t* const* destinations,
                        ULONG count, LPQVSOURCENOTE note, void* context, QVSourceTotals* totals) {
  // Checked before the other arguments because the totals are zeroed next, so each later error
  // return leaves the host zeros.
  if (totals == nullptr) return E_POINTER;
  *totals = QVSourceTotals{0, 0, 0, 0};
  if (count == 0) return E_INVALIDARG;
  if (sources == nullptr || destinations == nullptr) return E_POINTER;
  // Copying the strings and running the survey both allocate; the handler turns a failed
  // allocation into a result code instead of letting the exception reach the host.
  try {
    std::vector<std::wstring> from, to;
    for (ULONG i = 0; i < count; ++i) {
      // Both lists are copied in full before the survey starts, so a null entry at any index ends
      // the call with no note sent.
      if (sources[i] == nullptr || destinations[i] == nullptr) return E_POINTER;
      from.push_back(sources[i]);
      to.push_back(destinations[i]);
    }
    qviso::QVSourceSurvey survey;
    const HRESULT hr = qviso::SurveySources(from, to, &survey);
    if (FAILED(hr)) return hr;
    // Notes arrive grouped by kind, not in source order, and each text pointer dies with the local
    // survey, so the callback must copy what it keeps.
    if (note != nullptr) {
      for (const std::wstring& line : survey.renamed) {
        note(qvlib::WRITER_EVENT_NAME_CHANGED, line.c_str(), context);
      }
      for (const std::wstring& line : survey.leftOut) {
        note(qvlib::WRITER_EVENT_LEFT_OUT, line.c_str(), context);
      }
      for (const std::wstring& line : survey.unreadable) {
        note(qvlib::WRITER_EVENT_SOURCE_UNREADABLE, line.c_str(), context);
      }
    }
    *totals = QVSourceTotals{survey.files, survey.folders, survey.fileBytes, survey.fileSectors};
    // Unreadable sources do not change the result: a host learns of them only through the notes.
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
