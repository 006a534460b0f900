// CQVWriter: the media check on the device, the wait for a medium and the
// drive's readiness after a burn.
#include <zarazod/qvwriter.h>

namespace qvlib {

HRESULT CQVWriter::DoIsMediaIn() {
  return E_NOTIMPL;  // the device check comes with the IMAPI2 writer's issue
}

HRESULT CQVWriter::WaitMedia(QVMediaInfo* /*info*/) {
  return E_NOTIMPL;  // the wait for media comes with the IMAPI2 writer's issue
}

LONG CQVWriter::WaitForDriveIsAvailable(wchar_t /*letter*/) {
  return E_NOTIMPL;  // the readiness check comes with the IMAPI2 writer's issue
}

}  // namespace qvlib
