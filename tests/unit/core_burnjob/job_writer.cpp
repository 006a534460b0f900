/*
 * Stands in for a burner's back end: each write call is noted in `writes`, and an image write is
 * also carried out on the emulated drive found by the writer's letter. The note is made before
 * anything can fail, so a failed attempt still shows. The event callback reads the state of the
 * writer it was built with while the event is being delivered, which ties each event to the step
 * that sent it. Its three lists grow together and are cleared together.
 */
#include "job_writer.h"

#include <memory>

#include <winapi/optical/drive.h>
#include <winapi/optical/machine.h>
#include <winapi/path.h>

#include "test_support.h"

namespace zztest {

JobWriter::JobWriter(wchar_t letter) { SetDriveLetter(letter); }

HRESULT JobWriter::DoBurnISOImage(const wchar_t* path, bool closeDisc) {
  Write write;
  write.name = "DoBurnISOImage";
  write.operation_state = m_pOperationState->m_nId;
  write.path = path;
  write.close_disc = closeDisc;
  std::string posix;
  // The writer hands over a Windows path, while the file helpers used here take a POSIX one.
  winapi::WindowsToPosixPath(path, &posix);
  write.image_existed = FileExists(posix);
  writes.push_back(write);
  // A negative answer leaves the medium untouched; a positive one such as S_FALSE still writes and
  // is returned at the end.
  if (write_result < 0) return write_result;

  std::shared_ptr<winapi::optical::Drive> drive =
      winapi::optical::Machine::Get().FindByLetter(m_cDriveLetter);
  if (!drive) return E_FAIL;
  const std::string bytes = ReadFileBytes(posix);
  std::unique_ptr<winapi::optical::WriteSession> session;
  winapi::optical::WriteOptions options;
  options.overwrite = true;
  // Sectors are counted in units of 2048 bytes, rounded up for a partial last one: 5000 bytes give
  // 7047 / 2048 = 3.
  if (drive->BeginWrite((bytes.size() + 2047) / 2048, options, &session) !=
      winapi::optical::DriveResult::kOk) {
    return E_FAIL;
  }
  if (session->Write(bytes.data(), bytes.size()) !=
          winapi::optical::DriveResult::kOk ||
      session->Finish(closeDisc) != winapi::optical::DriveResult::kOk) {
    return E_FAIL;
  }
  return write_result;
}

HRESULT JobWriter::DoBurnOnTheFly(const PathList& sources,
                                  const PathList& destinations,
                                  const wchar_t* /*bootImage*/,
                                  const wchar_t* /*volumeName*/) {
  Write write;
  write.name = "DoBurnOnTheFly";
  write.operation_state = m_pOperationState->m_nId;
  write.sources = sources;
  write.destinations = destinations;
  writes.push_back(write);
  return write_result;
}

int EventLog::OnEvent(int nEvent, qvlib::WriterEventInfo* pInfo) {
  codes.push_back(std::to_string(nEvent) + "/" +
                  std::to_string(pInfo->nStatus));
  traces.push_back(codes.back() + "@" +
                   std::to_string(writer_->m_pOperationState->m_nId));
  records.push_back(*pInfo);
  if (hook) hook(nEvent, *pInfo);
  return 0;
}

std::vector<std::string> EventLog::Folded() const {
  std::vector<std::string> folded;
  for (const std::string& trace : traces) {
    // Only neighbours fold: A, A, B, A becomes A, B, A, so a phase that returns later stays
    // visible.
    if (folded.empty() || folded.back() != trace) folded.push_back(trace);
  }
  return folded;
}

void EventLog::Clear() {
  codes.clear();
  traces.clear();
  records.clear();
}

int EventLog::Count(const std::string& code) const {
  int n = 0;
  for (const std::string& c : codes) n += c == code;
  return n;
}

winapi::optical::DriveDescription BlankDisc(wchar_t letter,
                                            const std::string& image) {
  winapi::optical::DriveDescription d;
  d.letter = letter;
  d.medium = winapi::optical::kProfileDvdDashRecordable;
  d.state = winapi::optical::MediumState::kBlank;
  d.image = image;
  return d;
}

}  // namespace zztest
