/*
 * Surveys a burn's sources, reports the findings to the log and the host, and decides whether the
 * burn may go on. CheckBurnSources sends the whole report first and then returns the first failure
 * in a fixed order: the survey's own error, an unreadable source, a file too large, too little
 * room. CheckedSourcesScope sets a per-thread pointer to a writer, and while it matches, the check
 * returns S_OK at once.
 */
#include "core/qvwriter_sources.h"

#include <imapi2error.h>

#include <string>
#include <vector>

#include <zarazod/qvlog.h>
#include <zarazod/qvwriterevent.h>

#include "iso/qviso.h"
#include "iso/qvsourcesurvey.h"

namespace qvlib {
namespace {

// A directory record holds a 32-bit size, and both methods write one extent
// per file.
constexpr ULONGLONG kLargestDiscFile = 0xFFFFFFFFULL;
constexpr ULONGLONG kSectorBytes = 2048;

thread_local const CQVWriter* t_checked = nullptr;

// One event per line, with the line as its message.
void SendLines(CQVWriter* writer, int event, LONG phase, const std::vector<std::wstring>& lines) {
  // The event points into the string itself, so its text is valid only while the vector passed in
  // lives.
  for (const std::wstring& line : lines) {
    WriterEventInfo info = {};
    info.nStatus = phase;
    info.nCurrent = reinterpret_cast<LONG_PTR>(line.c_str());
    info.nTotal = static_cast<LONG>(line.size());
    writer->SendEvent(event, &info);
  }
}

HRESULT TooLarge(CQVWriter* writer, const CQVString& line, HRESULT hr) {
  CQVLog::GetInstance()->LogError(L"%s", line.GetString());
  SendLines(writer, WRITER_EVENT_SOURCES_TOO_LARGE, WRITER_PHASE_FAILED, {line.str()});
  return hr;
}

}  // namespace

CheckedSourcesScope::CheckedSourcesScope(const CQVWriter* writer) : previous_(t_checked) {
  t_checked = writer;
}

// Restoring the earlier pointer instead of clearing it lets scopes nest: when an inner scope for
// another writer ends, the outer writer counts as checked again.
CheckedSourcesScope::~CheckedSourcesScope() { t_checked = previous_; }

HRESULT CheckBurnSources(CQVWriter* writer, const CQVWriter::PathList& sources,
                         const CQVWriter::PathList& destinations, LONG freeSectors) {
  if (t_checked == writer) return S_OK;
  CQVLog* log = CQVLog::GetInstance();
  qviso::QVSourceSurvey survey;
  const HRESULT hr = qviso::SurveySources(sources, destinations, &survey);
  // Reported before hr is tested, so the lines gathered by a survey that then failed are not lost.
  for (const std::wstring& line : survey.renamed) log->LogWarning(L"%s", line.c_str());
  for (const std::wstring& line : survey.leftOut) log->LogWarning(L"%s", line.c_str());
  for (const std::wstring& line : survey.unreadable) log->LogError(L"%s", line.c_str());
  SendLines(writer, WRITER_EVENT_NAME_CHANGED, WRITER_PHASE_RUNNING, survey.renamed);
  SendLines(writer, WRITER_EVENT_LEFT_OUT, WRITER_PHASE_RUNNING, survey.leftOut);
  SendLines(writer, WRITER_EVENT_SOURCE_UNREADABLE, WRITER_PHASE_FAILED, survey.unreadable);
  if (FAILED(hr)) return hr;
  if (!survey.unreadable.empty()) return HRESULT_FROM_WIN32(survey.firstUnreadableError);
  CQVString line;
  if (survey.largestFile > kLargestDiscFile) {
    line.Format(L"\"%s\" holds %I64u bytes; a file on a disc holds at most 4,294,967,295",
                survey.largestSource.c_str(), survey.largestFile);
    return TooLarge(writer, line, qviso::ISO_E_FILE_TOO_LARGE);
  }
  // A count of 0 or less skips this test; otherwise 0 would refuse any source with data. With
  // 360,000 free sectors, 360,000 pass and 360,001 are refused, and the message gives the room as
  // 737,280,000 bytes.
  if (freeSectors > 0 && survey.fileSectors > static_cast<ULONGLONG>(freeSectors)) {
    line.Format(L"The sources hold %I64u bytes in %I64u sectors, more than the %ld sectors "
                L"(%I64u bytes) free on the medium: nothing was built or written",
                survey.fileBytes, survey.fileSectors, freeSectors,
                static_cast<ULONGLONG>(freeSectors) * kSectorBytes);
    return TooLarge(writer, line, E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA);
  }
  return S_OK;
}

}  // namespace qvlib
