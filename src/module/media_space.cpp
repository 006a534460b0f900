// The exported media space query: the module's own writers only.
#include <zarazod/qvmediaspace.h>

#include "imapi/qvimapiwriter.h"

HRESULT QVGetMediaSpace(qvlib::CQVWriter* writer, ULONGLONG* totalSectors,
                        ULONGLONG* freeSectors) {
  if (totalSectors != nullptr) *totalSectors = 0;
  if (freeSectors != nullptr) *freeSectors = 0;
  if (writer == nullptr || totalSectors == nullptr || freeSectors == nullptr) return E_POINTER;
  // The type information of the drive classes lives in this module, so the
  // cast tells the module's writers from a host's own derived classes.
  auto* imapi = dynamic_cast<qvlib::CQVIMAPIWriter*>(writer);
  if (imapi == nullptr) return E_INVALIDARG;
  return imapi->GetMediaSpace(totalSectors, freeSectors);
}
