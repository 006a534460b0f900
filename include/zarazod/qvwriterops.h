// The writer's non-virtual operations. Part of <zarazod/qvwriter.h>;
// include that header instead.
//
// They are defined here, inline, because a host runs them in its own code:
// they reach the module only through virtual calls, the exported log and the
// exported path strings, so that a host and the module never disagree about
// which code runs them.
#ifndef ZARAZOD_QVWRITEROPS_H_
#define ZARAZOD_QVWRITEROPS_H_

#ifndef ZARAZOD_QVWRITER_H_
#error "include <zarazod/qvwriter.h>, not <zarazod/qvwriterops.h>"
#endif

#include <zarazod/qvlog.h>
#include <zarazod/qvpathstring.h>

namespace qvlib {

// Forwards a host's calls to the state object the writer holds at that moment, m_pTrayState for
// the drive and m_pOperationState for jobs, so the same call may run in one state and answer
// E_ACCESSDENIED in another. The image build, the image burn and the on-the-fly burn wrap that
// call in begin and done events and clear m_bAbort last, while the setters store a value and then
// announce it. Events sent here share one sender, which answers E_FAIL when no callback is
// installed.
inline int CQVWriter::SendEvent(int nEvent, WriterEventInfo* pInfo) {
  if (m_pCallBack == NULL) return E_FAIL;
  return m_pCallBack->OnEvent(nEvent, pInfo);
}

inline void CQVWriter::SendPhase(int nEvent, LONG nStatus) {
  WriterEventInfo info = {};
  info.pWriter = this;
  info.nStatus = nStatus;
  SendEvent(nEvent, &info);
}

// Sends an all-zero record, so pWriter is null here: a receiver that needs the sender cannot take
// it from these events.
inline HRESULT CQVWriter::Notify(int nEvent) {
  WriterEventInfo info = {};
  return SendEvent(nEvent, &info);
}

// The pointer is read after the event, so if OnEvent replaces m_pCallBack, the caller gets the new
// receiver. The result may be null.
inline CQVWriterCallBack* CQVWriter::GetCallBack() {
  Notify(WRITER_EVENT_GET_CALLBACK);
  return m_pCallBack;
}

inline HRESULT CQVWriter::SetName(const wchar_t* text) {
  m_strName = text;
  Notify(WRITER_EVENT_NAME);
  return S_OK;
}

// Flags accumulate: adding 0x1 and then 0x4 leaves both set (0x5), and adding one again changes
// nothing.
inline HRESULT CQVWriter::AddCapabilities(DWORD flags) {
  m_dwCapabilities |= flags;
  Notify(WRITER_EVENT_CAPABILITIES);
  return S_OK;
}

inline HRESULT CQVWriter::SetDriveLetter(wchar_t letter) {
  m_cDriveLetter = letter;
  Notify(WRITER_EVENT_DRIVE_LETTER);
  return S_OK;
}

// Only the two loaded tray states accept this; a refusal leaves *info as the caller had it, so
// check the result before reading the fields.
inline HRESULT CQVWriter::GetMediaInfo(QVMediaInfo* info) {
  return m_pTrayState->GetMediaInfo(this, info);
}

inline HRESULT CQVWriter::OpenTray() {
  CQVLog::GetInstance()->LogInfo(L"OpenTray()");
  HRESULT hr = m_pTrayState->OpenTray(this);
  // The host hears of the request whether or not the tray moved.
  Notify(WRITER_EVENT_TRAY_OPENED);
  return hr;
}

inline HRESULT CQVWriter::LoadTray() { return m_pTrayState->LoadTray(this); }

inline HRESULT CQVWriter::LockTray() { return m_pTrayState->LockTray(this); }

inline HRESULT CQVWriter::UnlockTray() {
  return m_pTrayState->UnlockTray(this);
}

inline HRESULT CQVWriter::IsMediaIn() {
  CQVLog::GetInstance()->LogInfo(L"IsMediaIn()");
  SendPhase(WRITER_EVENT_IS_MEDIA_IN, WRITER_PHASE_BEGIN);
  HRESULT hr = m_pTrayState->IsMediaIn(this);
  // DONE is sent for a failed or refused check too and carries no result; only the return value
  // tells.
  SendPhase(WRITER_EVENT_IS_MEDIA_IN, WRITER_PHASE_DONE);
  return hr;
}

inline HRESULT CQVWriter::SetBurnMethod(int method) {
  return m_pOperationState->SetBurnMethod(this, method);
}

inline HRESULT CQVWriter::Burn(const PathList& sources,
                               const PathList& destinations,
                               const wchar_t* bootImage,
                               const wchar_t* volumeName) {
  return m_pOperationState->Burn(this, sources, destinations, bootImage,
                                 volumeName);
}

// Only OperationBurningState accepts this, as a step of a burn job. In other states the host still
// gets BEGIN and DONE around the E_ACCESSDENIED.
inline HRESULT CQVWriter::BuildISOImage(const PathList& sources,
                                        const PathList& destinations,
                                        const wchar_t* bootImage,
                                        const wchar_t* volumeName,
                                        const wchar_t* isoPath) {
  CQVLog::GetInstance()->LogInfo(L"BuildISOImage()");
  SendPhase(WRITER_EVENT_BUILD_ISO, WRITER_PHASE_BEGIN);
  HRESULT hr = m_pOperationState->BuildISOImage(this, sources, destinations,
                                                bootImage, volumeName, isoPath);
  SendPhase(WRITER_EVENT_BUILD_ISO, WRITER_PHASE_DONE);
  // An abort ends with the operation it stopped; the next one starts afresh.
  m_bAbort = 0;
  return hr;
}

inline HRESULT CQVWriter::BurnISOImage(const wchar_t* path, bool closeDisc) {
  CQVLog* log = CQVLog::GetInstance();
  log->LogInfo(L"BurnISOImage()");
  SendPhase(WRITER_EVENT_BURN_ISO, WRITER_PHASE_BEGIN);
  HRESULT hr;
  // Null is tested first because the path is then used to build a CQVPathString. Both rejections
  // skip the state call, so the operation state does not move.
  if (path == NULL) {
    log->LogError(L"NULL strFileName");
    hr = E_INVALIDARG;
  } else if (!CQVPathString(path).FileExists()) {
    log->LogError(L"ISO file doesn't exist: %s", path);
    hr = E_INVALIDARG;
  } else {
    hr = m_pOperationState->BurnISOImage(this, path, closeDisc);
  }
  // A failure sends FAILED and then DONE, so a host must not read DONE as success. This covers a
  // bad path and a refusal by the state as well.
  if (hr < 0) SendPhase(WRITER_EVENT_BURN_ISO, WRITER_PHASE_FAILED);
  SendPhase(WRITER_EVENT_BURN_ISO, WRITER_PHASE_DONE);
  // Cleared after the last event, so an abort that OnEvent sets while handling DONE does not reach
  // the next operation.
  m_bAbort = 0;
  return hr;
}

// Turns each destination into the folder that receives the source. A directory loses its own last
// component ("\Data\Photos\" becomes "\Data"), while a file's destination loses at most one
// trailing backslash ("\Docs\" becomes "\Docs"). The lists are paired by index, so destinations
// must be at least as long as sources.
inline CQVWriter::PathList CQVWriter::RewriteOnTheFlyDestinations(
    const PathList& sources, const PathList& destinations) {
  PathList rewritten;
  rewritten.reserve(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    std::wstring destination = destinations[i];
    // This must come before the cut below: with the backslash still there, rfind would find it and
    // remove only that, leaving the directory's own name in place.
    if (!destination.empty() && destination.back() == L'\\') {
      destination.pop_back();
    }
    if (CQVPathString(sources[i]).IsDirectory()) {
      size_t last = destination.rfind(L'\\');
      // A name without a backslash, such as "Photos", is left whole.
      if (last != std::wstring::npos) destination.erase(last);
    }
    // Cutting "\Photos" (or dropping the backslash of "\") leaves nothing,
    // which the file-system image would refuse: nothing is the root.
    if (destination.empty()) destination = L"\\";
    rewritten.push_back(destination);
  }
  return rewritten;
}

inline HRESULT CQVWriter::BurnOnTheFly(const PathList& sources,
                                       const PathList& destinations,
                                       const wchar_t* bootImage,
                                       const wchar_t* volumeName) {
  CQVLog* log = CQVLog::GetInstance();
  log->LogInfo(L"BurnOnTheFly()");
  SendPhase(WRITER_EVENT_BURN_ON_THE_FLY, WRITER_PHASE_BEGIN);
  HRESULT hr;
  if (sources.size() != destinations.size()) {
    // The pairs are matched by index; a short list must not be read past
    // its end.
    log->LogError(L"BurnOnTheFly: %d sources but %d destinations",
                  static_cast<int>(sources.size()),
                  static_cast<int>(destinations.size()));
    hr = E_INVALIDARG;
  } else {
    PathList rewritten = RewriteOnTheFlyDestinations(sources, destinations);
    hr = m_pOperationState->BurnOnTheFly(this, sources, rewritten, bootImage,
                                         volumeName);
  }
  SendPhase(WRITER_EVENT_BURN_ON_THE_FLY, WRITER_PHASE_DONE);
  m_bAbort = 0;
  return hr;
}

// Accepted only after a successful burn. Success returns the writer to idle, so a second
// verification of the same burn is refused.
inline HRESULT CQVWriter::Verify(const PathList& sources,
                                 const PathList& destinations) {
  return m_pOperationState->Verify(this, sources, destinations);
}

inline HRESULT CQVWriter::VerifyList(LONG_PTR argument) {
  return m_pOperationState->VerifyList(this, argument);
}

inline HRESULT CQVWriter::Format(LONG_PTR argument) {
  return m_pOperationState->Format(this, argument);
}

// Each operation state accepts this, and it never moves the state itself; the running operation
// does that when it returns.
inline HRESULT CQVWriter::UserCancel() {
  return m_pOperationState->UserCancel(this);
}

inline HRESULT CQVWriter::WaitForMedia(QVMediaInfo* info) {
  return m_pOperationState->WaitForMedia(this, info);
}

}  // namespace qvlib

#endif  // ZARAZOD_QVWRITEROPS_H_
