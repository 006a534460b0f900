// CQVWriter: construction, destruction and the base's answers for the
// operations that only a back end can do.
#include <zarazod/qvwriter.h>

namespace qvlib {

CQVWriter::CQVWriter()
    : m_bAbort(0),
      m_dwCapabilities(0),
      m_cDriveLetter(0),
      m_nBurnMethod(0),
      m_pCallBack(&m_defaultCallBack),
      m_pTrayState(&TrayUnknownState::ms_instance),
      m_pOperationState(&OperationIdleState::ms_instance),
      m_bDeleteIsoAfterSuccess(1),
      m_bCanLoadMedia(1),
      m_nReserved(-1),
      m_nVerifyCount(0) {}

// The callback belongs to the host and the states to the process; only the
// members go.
CQVWriter::~CQVWriter() {}

HRESULT CQVWriter::SupportsBurnOnTheFly() { return E_NOTIMPL; }

HRESULT CQVWriter::CheckAbort() { return m_bAbort != 0 ? E_ABORT : S_OK; }

HRESULT CQVWriter::DoVerifyList(LONG_PTR /*argument*/) { return E_NOTIMPL; }

HRESULT CQVWriter::DoFormat(LONG_PTR /*argument*/) { return E_NOTIMPL; }

HRESULT CQVWriter::DoGetMediaInfo(QVMediaInfo* /*info*/) { return E_NOTIMPL; }

HRESULT CQVWriter::EjectTray() { return E_NOTIMPL; }

HRESULT CQVWriter::CloseTray() { return E_NOTIMPL; }

HRESULT CQVWriter::Lock() { return E_NOTIMPL; }

HRESULT CQVWriter::UnLock() { return E_NOTIMPL; }

// Without a write of its own to stop, there is nothing to mark.
HRESULT CQVWriter::DoUserCancel() { return S_OK; }

HRESULT CQVWriter::DoBurnISOImage(const wchar_t* /*path*/, bool /*closeDisc*/) {
  return E_NOTIMPL;
}

HRESULT CQVWriter::DoBurnOnTheFly(const PathList& /*sources*/,
                                  const PathList& /*destinations*/,
                                  const wchar_t* /*bootImage*/,
                                  const wchar_t* /*volumeName*/) {
  return E_NOTIMPL;
}

}  // namespace qvlib
