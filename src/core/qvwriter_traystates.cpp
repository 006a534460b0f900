// The writer's tray states: the shared instances, the refusals of the base,
// the events each state accepts and the actions they run.
#include <zarazod/qvwriter.h>

namespace qvlib {

using Tray = CQVWriter::TrayBaseState;

// Constant-initialized while the module loads, before any writer exists.
const CQVWriter::TrayUnknownState CQVWriter::TrayUnknownState::ms_instance;
const CQVWriter::TrayOpenState CQVWriter::TrayOpenState::ms_instance;
const CQVWriter::TrayCloseEmptyState
    CQVWriter::TrayCloseEmptyState::ms_instance;
const CQVWriter::TrayCloseLoadedState
    CQVWriter::TrayCloseLoadedState::ms_instance;
const CQVWriter::TrayLockedEmptyState
    CQVWriter::TrayLockedEmptyState::ms_instance;
const CQVWriter::TrayLockedLoadedState
    CQVWriter::TrayLockedLoadedState::ms_instance;

namespace {

// After a successful tray movement the drive is in the empty variant of its
// new position until the media check has found a medium. Answers the check.
HRESULT SetByMedia(CQVWriter* writer, const Tray& loaded, const Tray& empty) {
  writer->m_pTrayState = &empty;
  HRESULT media = writer->DoIsMediaIn();
  if (media >= 0) writer->m_pTrayState = &loaded;
  return media;
}

}  // namespace

Tray::~TrayBaseState() {}

HRESULT Tray::GetMediaInfo(CQVWriter*, QVMediaInfo*) const {
  return E_ACCESSDENIED;
}
HRESULT Tray::OpenTray(CQVWriter*) const { return E_ACCESSDENIED; }
HRESULT Tray::LoadTray(CQVWriter*) const { return E_ACCESSDENIED; }
HRESULT Tray::LockTray(CQVWriter*) const { return E_ACCESSDENIED; }
HRESULT Tray::UnlockTray(CQVWriter*) const { return E_ACCESSDENIED; }
HRESULT Tray::IsMediaIn(CQVWriter*) const { return E_ACCESSDENIED; }

HRESULT Tray::ExecGetMediaInfo(CQVWriter* writer, QVMediaInfo* info) const {
  HRESULT hr = writer != NULL ? writer->DoGetMediaInfo(info) : E_INVALIDARG;
  // A failed query must not leave stale values for a caller that does not
  // look at the result.
  if (hr < 0 && info != NULL) {
    info->dwMediaType = 0;
    info->nMediaStatus = 0;
  }
  return hr;
}

HRESULT Tray::ExecOpenTray(CQVWriter* writer) const {
  if (writer == NULL) return E_INVALIDARG;
  HRESULT hr = writer->EjectTray();
  if (hr < 0) return hr;
  writer->m_pTrayState = &CQVWriter::TrayOpenState::ms_instance;
  return S_OK;
}

HRESULT Tray::ExecLoadTray(CQVWriter* writer) const {
  if (writer == NULL) return E_INVALIDARG;
  HRESULT hr = writer->CloseTray();
  if (hr < 0) return hr;
  // The caller asked for a loaded drive: a closed but empty tray is an
  // answer it must see, so the media check's result is returned.
  return SetByMedia(writer, CQVWriter::TrayCloseLoadedState::ms_instance,
                    CQVWriter::TrayCloseEmptyState::ms_instance);
}

HRESULT Tray::ExecLockTray(CQVWriter* writer) const {
  if (writer == NULL) return E_INVALIDARG;
  HRESULT hr = writer->Lock();
  if (hr < 0) return hr;
  SetByMedia(writer, CQVWriter::TrayLockedLoadedState::ms_instance,
             CQVWriter::TrayLockedEmptyState::ms_instance);
  return hr;
}

HRESULT Tray::ExecUnlockTray(CQVWriter* writer) const {
  if (writer == NULL) return E_INVALIDARG;
  HRESULT hr = writer->UnLock();
  if (hr < 0) return hr;
  SetByMedia(writer, CQVWriter::TrayCloseLoadedState::ms_instance,
             CQVWriter::TrayCloseEmptyState::ms_instance);
  return hr;
}

HRESULT Tray::ExecIsMediaIn(CQVWriter* writer) const {
  if (writer == NULL) return E_INVALIDARG;
  HRESULT media = writer->DoIsMediaIn();
  const Tray& loaded = CQVWriter::TrayCloseLoadedState::ms_instance;
  const Tray& empty = CQVWriter::TrayCloseEmptyState::ms_instance;
  writer->m_pTrayState = media >= 0 ? &loaded : &empty;
  return media;
}

HRESULT CQVWriter::TrayUnknownState::OpenTray(CQVWriter* writer) const {
  return ExecOpenTray(writer);
}
HRESULT CQVWriter::TrayUnknownState::LoadTray(CQVWriter* writer) const {
  return ExecLoadTray(writer);
}
HRESULT CQVWriter::TrayUnknownState::IsMediaIn(CQVWriter* writer) const {
  return ExecIsMediaIn(writer);
}

HRESULT CQVWriter::TrayOpenState::LoadTray(CQVWriter* writer) const {
  return ExecLoadTray(writer);
}
HRESULT CQVWriter::TrayOpenState::IsMediaIn(CQVWriter* writer) const {
  return ExecIsMediaIn(writer);
}

HRESULT CQVWriter::TrayCloseEmptyState::OpenTray(CQVWriter* writer) const {
  return ExecOpenTray(writer);
}
HRESULT CQVWriter::TrayCloseEmptyState::IsMediaIn(CQVWriter* writer) const {
  return ExecIsMediaIn(writer);
}

HRESULT CQVWriter::TrayCloseLoadedState::GetMediaInfo(CQVWriter* writer,
                                                      QVMediaInfo* info) const {
  return ExecGetMediaInfo(writer, info);
}
HRESULT CQVWriter::TrayCloseLoadedState::OpenTray(CQVWriter* writer) const {
  return ExecOpenTray(writer);
}
HRESULT CQVWriter::TrayCloseLoadedState::LockTray(CQVWriter* writer) const {
  return ExecLockTray(writer);
}
HRESULT CQVWriter::TrayCloseLoadedState::IsMediaIn(CQVWriter* writer) const {
  return ExecIsMediaIn(writer);
}

HRESULT CQVWriter::TrayLockedEmptyState::UnlockTray(CQVWriter* writer) const {
  return ExecUnlockTray(writer);
}
HRESULT CQVWriter::TrayLockedEmptyState::IsMediaIn(CQVWriter* writer) const {
  return ExecIsMediaIn(writer);
}

HRESULT CQVWriter::TrayLockedLoadedState::GetMediaInfo(
    CQVWriter* writer, QVMediaInfo* info) const {
  return ExecGetMediaInfo(writer, info);
}
HRESULT CQVWriter::TrayLockedLoadedState::UnlockTray(CQVWriter* writer) const {
  return ExecUnlockTray(writer);
}
HRESULT CQVWriter::TrayLockedLoadedState::IsMediaIn(CQVWriter* writer) const {
  return ExecIsMediaIn(writer);
}

}  // namespace qvlib
