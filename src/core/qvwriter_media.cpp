// CQVWriter: the media check on the device, the wait for a medium and the
// drive's readiness after a burn.
#include <windows.h>
#include <winioctl.h>

#include <sstream>

#include <zarazod/qvwriter.h>

namespace qvlib {
namespace {

// The drive's Win32 error for "not ready"; the readiness check reports it
// as a plain number.
const LONG kDriveNotReady = 12;
const int kPollsPerRound = 15;
const DWORD kPollPauseMs = 1000;
const DWORD kRoundPauseMs = 5000;

// "\\.\X:": the drive itself rather than its file system.
std::wstring DevicePath(wchar_t letter) {
  std::wstring path = L"\\\\.\\";
  path += letter;
  path += L':';
  return path;
}

// Whether the drive at `device` answers the media check.
bool CheckVerify(HANDLE device) {
  DWORD returned = 0;
  return DeviceIoControl(device, IOCTL_STORAGE_CHECK_VERIFY, NULL, 0, NULL, 0,
                         &returned, NULL) != FALSE;
}

}  // namespace

HRESULT CQVWriter::DoIsMediaIn() {
  CQVLog* log = CQVLog::GetInstance();
  log->LogEnter(L"CQVWriter::DoIsMediaIn()");
  HRESULT hr = S_OK;
  // A drive that cannot be opened as a device is not declared empty: the
  // media query that follows has the last word.
  HANDLE device = CreateFileW(DevicePath(m_cDriveLetter).c_str(), GENERIC_READ,
                              FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (device != INVALID_HANDLE_VALUE) {
    if (CheckVerify(device)) {
      log->LogInfo(L"media is in");
    } else {
      hr = E_FAIL;
      log->LogInfo(L"No media in");
    }
    CloseHandle(device);
  }
  return static_cast<HRESULT>(log->LogExitReturnHex(static_cast<DWORD>(hr)));
}

HRESULT CQVWriter::WaitMedia(QVMediaInfo* info) {
  CQVLog* log = CQVLog::GetInstance();
  WriterEventInfo wait = {};
  wait.pWriter = this;
  wait.nStatus = WRITER_PHASE_RUNNING;

  log->LogInfo(L"CQVWriter::WaitMedia()");
  SendEvent(WRITER_EVENT_WAIT_MEDIA, &wait);
  if (IsMediaIn() < 0) {
    m_pTrayState = &TrayCloseEmptyState::ms_instance;
    Notify(WRITER_EVENT_NO_MEDIA);
    // Straight to the back end: the tray state stays "closed, empty" while
    // the user is asked to put a disc in.
    EjectTray();
    SendEvent(WRITER_EVENT_INSERT_MEDIA, &wait);
  }

  if (CheckAbort() >= 0) {
    for (;;) {
      const LONG tray = m_pTrayState->m_nId;
      if (tray == 3 || tray == 5) break;  // closed or locked, and loaded
      for (int failed = 0; IsMediaIn() < 0;) {
        Sleep(kPollPauseMs);
        if (++failed == kPollsPerRound) break;
      }
      if (IsMediaIn() >= 0) {
        m_pTrayState = &TrayCloseLoadedState::ms_instance;
        Notify(WRITER_EVENT_MEDIA_PRESENT);
        break;
      }
      m_pTrayState = &TrayCloseEmptyState::ms_instance;
      Notify(WRITER_EVENT_NO_MEDIA);
      if (m_bCanLoadMedia) OpenTray();
      SendEvent(WRITER_EVENT_INSERT_MEDIA, &wait);
      Sleep(kRoundPauseMs);
      if (CheckAbort() < 0) break;
    }
  }

  const HRESULT aborted = CheckAbort();
  if (aborted < 0) {
    if (aborted == E_ABORT) log->LogInfo(L"Aborting.");
    wait.nStatus = WRITER_PHASE_ABORTED;
    SendEvent(WRITER_EVENT_WAIT_MEDIA, &wait);
    return aborted;
  }

  QVMediaInfo local = {0, 0};
  SendEvent(WRITER_EVENT_WAIT_MEDIA, &wait);
  log->LogInfo(L"GetMediaInfo()");
  const HRESULT hr = m_pTrayState->GetMediaInfo(this, &local);
  Notify(WRITER_EVENT_MEDIA_INFO);
  if (hr >= 0) {
    log->LogInfo(L"WaitMedia() - GetMediaInfo: status=%ld, type=%ld",
                 local.nMediaStatus, static_cast<LONG>(local.dwMediaType));
    if (info != NULL) *info = local;
    wait.nStatus = WRITER_PHASE_DONE;
  } else {
    wait.nStatus = WRITER_PHASE_FAILED;
    log->LogInfo(L"GetMediaInfo failed");
  }
  SendEvent(WRITER_EVENT_WAIT_MEDIA, &wait);
  return hr;
}

LONG CQVWriter::WaitForDriveIsAvailable(wchar_t letter) {
  CQVLog* log = CQVLog::GetInstance();
  static const wchar_t kName[] = L"qvlib::CQVWriter::WaitForDriveIsAvailable";
  const bool trace = (log->GetLevel() & LOG_LEVEL_TRACE) != 0;
  std::wostringstream stream;
  if (trace) log->LogEnterToStream(stream, kName);

  // The drive may still be settling after the write closed the disc.
  Sleep(1000);
  bool available = false;
  HANDLE device = CreateFileW(DevicePath(letter).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
  if (device != INVALID_HANDLE_VALUE) {
    available = CheckVerify(device);
    CloseHandle(device);
  }
  const LONG result = available ? 0 : kDriveNotReady;

  if (trace) {
    std::wostringstream value;
    value << result;
    log->LogExitToStream(stream, kName, value);
  }
  return result;
}

}  // namespace qvlib
