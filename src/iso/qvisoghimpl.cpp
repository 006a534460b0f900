/*
 * Ties a build to the mastering kit: it keeps the abort event, turns kit events into user
 * callbacks and kit error records into text. DoCreate readies the event before a build and
 * DoRelease closes it afterwards, while AbortIso may signal it from another thread, so m_eventLock
 * guards the handle. Progress runs from OnKitEvent through the sector counters to NotifyUser; a
 * callback answer of 0 comes back as the abort flag and a signalled event.
 */
#include "iso/qvisoghimpl.h"

#include <stdio.h>
#include <wchar.h>
#include <windows.h>
#include <zarazod/qvlog.h>

namespace qviso {

using qvlib::CQVLog;

CQVIsoGHImpl::CQVIsoGHImpl()
    : m_hEventAbort(NULL), m_sectorsDone(0), m_sectorsTotal(0) {
  InitializeCriticalSection(&m_eventLock);
  static const wchar_t kDefaultVolName[] = L"Vol Name";
  // The count covers the terminator: 9 characters for the 8 of the name, within the 17 the buffer
  // holds.
  wmemcpy(m_szVolName, kDefaultVolName, sizeof kDefaultVolName / sizeof(wchar_t));
}

CQVIsoGHImpl::~CQVIsoGHImpl() {
  try {
    EnterCriticalSection(&m_eventLock);
    if (m_hEventAbort != NULL) CloseHandle(m_hEventAbort);
    m_hEventAbort = NULL;
    LeaveCriticalSection(&m_eventLock);
  } catch (...) {
  }
  DeleteCriticalSection(&m_eventLock);
}

HRESULT CQVIsoGHImpl::DoCreate() {
  CQVLog* log = CQVLog::GetInstance();
  log->LogEnter(L"void CQVIsoGHImpl::DoCreate()");
  HRESULT hr = S_OK;
  EnterCriticalSection(&m_eventLock);
  if (m_hEventAbort != NULL) {
    // A reused event may carry an abort asked for between two builds, which
    // must be forgotten as the flag is.
    ResetEvent(m_hEventAbort);
  } else {
    // Manual reset, so an abort stays signalled however often it is waited on, until ResetEvent;
    // it starts unsignalled.
    m_hEventAbort = CreateEventW(NULL, TRUE, FALSE, NULL);
    if (m_hEventAbort == NULL) {
      log->LogError(L"CreateEvent(NULL, TRUE, FALSE, NULL); has failed");
      hr = E_FAIL;
    }
  }
  LeaveCriticalSection(&m_eventLock);
  return static_cast<HRESULT>(log->LogExitReturnHex(static_cast<DWORD>(hr)));
}

HRESULT CQVIsoGHImpl::DoRelease() {
  CQVLog* log = CQVLog::GetInstance();
  log->LogEnter(L"void CQVIsoGHImpl::DoRelease()");
  EnterCriticalSection(&m_eventLock);
  if (m_hEventAbort != NULL) {
    // Signalling first wakes a thread that still waits on the event; closing the handle would not.
    if (!SetEvent(m_hEventAbort)) log->LogError(L"SetEvent(m_hEventAbort) has failed");
    if (!CloseHandle(m_hEventAbort)) {
      log->LogError(L"CloseHandle(m_hEventAbort) has failed");
    }
    // Null tells a late AbortIso that there is nothing to signal, and the next DoCreate to make a
    // new event.
    m_hEventAbort = NULL;
  }
  LeaveCriticalSection(&m_eventLock);
  return static_cast<HRESULT>(log->LogExitReturnHex(static_cast<DWORD>(S_OK)));
}

void CQVIsoGHImpl::AbortIso() {
  CQVLog* log = CQVLog::GetInstance();
  log->LogEnter(L"CQVIsoGHImpl::AbortIso()");
  EnterCriticalSection(&m_eventLock);
  if (m_hEventAbort != NULL && !SetEvent(m_hEventAbort)) {
    log->LogError(L"SetEvent(m_hEventAbort) has failed");
  }
  LeaveCriticalSection(&m_eventLock);
  log->LogExit();
}

void CQVIsoGHImpl::NotifyUser(DWORD first, DWORD second, const std::wstring& text) {
  if (m_lpUserCallback == NULL) {
    CQVLog::GetInstance()->LogWarning(
        L"No user callback available to notify progress events");
    return;
  }
  int answer;
  if (text.empty()) {
    answer = m_lpUserCallback(ISO_EVENT_PROGRESS, static_cast<LONG_PTR>(first),
                              static_cast<LONG>(second), m_lpUserContext);
  } else {
    answer = m_lpUserCallback(ISO_EVENT_MESSAGE,
                              reinterpret_cast<LONG_PTR>(text.c_str()),
                              static_cast<LONG>(text.size()), m_lpUserContext);
  }
  if (answer == 0) {
    // AbortIso of this class only signals the event, so the flag that makes BuildIso answer
    // E_ABORT is set here.
    m_bAborted = 1;
    AbortIso();
  }
}

LONG CQVIsoGHImpl::OnKitEvent(void* pThis, const KIT_EVENT* event) {
  if (pThis == NULL) {
    CQVLog::GetInstance()->LogError(L"pThis is NULL");
    return 0;
  }
  if (event == NULL) {
    CQVLog::GetInstance()->LogError(L"Empty event, skipping rest if callback");
    return 0;
  }
  CQVIsoGHImpl* self = static_cast<CQVIsoGHImpl*>(pThis);
  const DWORD first = event->argCount > 0 ? event->args[0] : 0;
  if (event->code == KIT_EVENT_IMAGE_START) {
    self->m_sectorsDone = 0;
    self->m_sectorsTotal = first;
    self->NotifyUser(self->m_sectorsDone, self->m_sectorsTotal, std::wstring());
  } else if (event->code == KIT_EVENT_SECTORS_WRITTEN) {
    // The kit reports increments, the user gets a running sum: after a start with 1000, two events
    // of 32 give 32 and then 64 of 1000.
    self->m_sectorsDone += first;
    self->NotifyUser(self->m_sectorsDone, self->m_sectorsTotal, std::wstring());
  }
  // A callback answer of 0 is not returned to the kit here; the request to stop travels through
  // the abort event.
  return 1;
}

namespace {

// The kit's template of `code` filled with the record's eight words.
std::wstring FormatKitMessage(LONG code, const MSGVEC* record, size_t capacity) {
  std::wstring buffer(capacity, L'\0');
  const DWORD* a = record->args;
  // The limit is one below the buffer's size, so the last character stays zero and ends even a
  // text that fills the limit.
  const int n = _snwprintf(&buffer[0], capacity - 1, KitGetMessageTemplate(code),
                           a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
  // A text that did not fit is kept as far as it went.
  buffer.resize(n >= 0 ? static_cast<size_t>(n) : wcsnlen(buffer.data(), capacity - 1));
  return buffer;
}

}  // namespace

void CQVIsoGHImpl::GoldenHawkMsgCatcher(const MSGVEC* record, std::wstring* text) {
  CQVLog::GetInstance()->LogError(L"GHErrCode:0x%x", record->code);
  if (record->code == KIT_E_ABORTED) {
    *text = L"gh Aborted";
    return;
  }
  *text = FormatKitMessage(record->code, record, kMessageChars);
  // The secondary text is added only if a space and at least one character fit. With 1000
  // characters so far, the capacity passed is 39, which yields at most 38, so the whole stays
  // within 1039.
  if (record->secondaryCode != 0 && text->size() + 1 < kMessageChars - 1) {
    const std::wstring more =
        FormatKitMessage(record->secondaryCode, record, kMessageChars - text->size() - 1);
    *text += L' ';
    *text += more;
  }
}

}  // namespace qviso
