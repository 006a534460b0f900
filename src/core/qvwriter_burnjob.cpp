// CQVWriter: the burn job, its image building step and the verification of
// the burned disc.
#include <zarazod/qvwriter.h>

namespace qvlib {

HRESULT CQVWriter::DoBurn(const PathList& /*sources*/,
                          const PathList& /*destinations*/,
                          const wchar_t* /*bootImage*/,
                          const wchar_t* /*volumeName*/) {
  return E_NOTIMPL;  // the burn job comes with the burning service's issue
}

HRESULT CQVWriter::DoBuildISOImage(const PathList& /*sources*/,
                                   const PathList& /*destinations*/,
                                   const wchar_t* /*bootImage*/,
                                   const wchar_t* /*volumeName*/,
                                   const wchar_t* /*isoPath*/) {
  return E_NOTIMPL;  // image building comes with the burning service's issue
}

HRESULT CQVWriter::DoVerify(const PathList& /*sources*/,
                            const PathList& /*destinations*/) {
  return E_NOTIMPL;  // verification comes with the burning service's issue
}

}  // namespace qvlib
