// How large the medium in a writer is and how much of it is still free:
// what a host checks before it burns, beside GetMediaInfo's kind and state.
#ifndef ZARAZOD_QVMEDIASPACE_H_
#define ZARAZOD_QVMEDIASPACE_H_

#include <zarazod/export.h>
#include <zarazod/wintypes.h>

namespace qvlib {
class CQVWriter;
}  // namespace qvlib

// Sectors of 2048 bytes on the medium now in `writer` (one of the manager's
// writers) and those still free; a written rewritable medium has none free
// until it is overwritten. Call IsMediaIn first, as for GetMediaInfo.
// Touches no state of the writer and sends no event. E_POINTER for a null
// argument, E_INVALIDARG for a writer the module did not make, the drive's
// result (E_IMAPI_RECORDER_MEDIA_NO_MEDIA, ...) otherwise; both counts are
// 0 after a failure.
ZARAZOD_EXTERN_C ZARAZOD_API HRESULT QVGetMediaSpace(qvlib::CQVWriter* writer,
                                                     ULONGLONG* totalSectors,
                                                     ULONGLONG* freeSectors);

#endif  // ZARAZOD_QVMEDIASPACE_H_
