// The exported medium erase: the module's own writers only.
#include <zarazod/qverasemedia.h>

#include "imapi/qvimapiwriter.h"

HRESULT QVEraseMedia(qvlib::CQVWriter* writer, BOOL fullErase) {
  if (writer == nullptr) return E_POINTER;
  // As for QVGetMediaSpace: the cast tells the module's writers from a
  // host's own derived classes.
  auto* imapi = dynamic_cast<qvlib::CQVIMAPIWriter*>(writer);
  if (imapi == nullptr) return E_INVALIDARG;
  return imapi->EraseMedia(fullErase != FALSE);
}
