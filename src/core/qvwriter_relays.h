// The callbacks through which a writer hears the image builder's and the
// verifier's progress, and passes it on to its host as writer events.
#ifndef ZARAZOD_SRC_CORE_QVWRITER_RELAYS_H_
#define ZARAZOD_SRC_CORE_QVWRITER_RELAYS_H_

#include <zarazod/qvwriter.h>

namespace qvlib {

// An LPQVISOUSERCALLBACK; `context` is the CQVWriter. Type 0 (progress)
// sends WRITER_EVENT_BUILD_ISO with WRITER_PHASE_RUNNING, nCurrent = first
// (sectors written) and nTotal = second (sectors in all); type 1 (message)
// logs the text, when there is one, and sends WRITER_PHASE_ABORTED with
// nCurrent = the text's address and nTotal = second (its length); other
// types send nothing. pWriter stays NULL. Answers 0, telling the builder to
// stop, while the writer's CheckAbort answers E_ABORT, else 1; 0 also for a
// null context.
int CALLBACK WriterIsoBuilderRelay(int type, LONG_PTR first, LONG second,
                                   void* context);

// An LPQVVERIFCALLBACK; `context` is the CQVWriter. For events 1 and 3
// with a path it first sends WRITER_EVENT_VERIFY_FILE with that path (the
// same status as the VERIFY event after it). Sends WRITER_EVENT_VERIFY with nTotal = value and nCurrent = the files
// checked so far (m_nVerifyCount): event 0 resets the count (status 1),
// event 1 counts a file (status 2), event 2 ends (status 4), event 3 logs
// and reports a failed file (status 6). Other events are logged and not
// sent. pWriter stays NULL. Answers 0 while the writer's CheckAbort answers
// E_ABORT, else 1; 0 also for a null context.
int CALLBACK WriterVerifyRelay(int event, const wchar_t* path, int value,
                               void* context);

}  // namespace qvlib

#endif  // ZARAZOD_SRC_CORE_QVWRITER_RELAYS_H_
