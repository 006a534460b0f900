// Blanking the rewritable medium in a writer (CD-RW, DVD-RW, DVD+RW, BD-RE):
// what a host calls before it burns a written one afresh, since the
// writer's own operations refuse Format in every state.
#ifndef ZARAZOD_QVERASEMEDIA_H_
#define ZARAZOD_QVERASEMEDIA_H_

#include <zarazod/export.h>
#include <zarazod/wintypes.h>

namespace qvlib {
class CQVWriter;
}  // namespace qvlib

// Erases the medium now in `writer` (one of the manager's writers): a
// quick erase, which leaves it reading blank, or with `fullErase` all of
// it. Blocks until the erase has ended, sending WRITER_EVENT_ERASE to the
// writer's callback (begin, progress, done or failed). Call IsMediaIn
// first, as for GetMediaInfo; touches no state of the writer. E_POINTER
// for a null writer, E_INVALIDARG for one the module did not make, else
// the drive's result: E_IMAPI_RECORDER_MEDIA_NO_MEDIA,
// E_IMAPI_ERASE_MEDIA_IS_NOT_ERASABLE (write-once or pressed media),
// E_IMAPI_ERASE_RECORDER_IN_USE (another program writes to it),
// E_IMAPI_ERASE_DRIVE_FAILED_ERASE_COMMAND, ...
ZARAZOD_EXTERN_C ZARAZOD_API HRESULT QVEraseMedia(qvlib::CQVWriter* writer, BOOL fullErase);

#endif  // ZARAZOD_QVERASEMEDIA_H_
