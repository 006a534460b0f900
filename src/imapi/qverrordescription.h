// The words a failed IMAPI2 call left for its caller, for the log line that
// names the failure.
#ifndef ZARAZOD_SRC_IMAPI_QVERRORDESCRIPTION_H_
#define ZARAZOD_SRC_IMAPI_QVERRORDESCRIPTION_H_

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <zarazod/qvstring.h>

namespace qvlib {

// Takes the thread's error object when `object` says that calls through
// `iid` set it (ISupportErrorInfo), and gives its description: empty when
// there is none. Call it straight after the failed call, before another COM
// call can replace the object. The thread's error object is cleared either
// way, so that these words never pass for a later failure's.
CQVString TakeErrorDescription(IUnknown* object, REFIID iid);

// What a failure's log line gets appended for `description`:
// ` - "<description>"`, or nothing when it is empty, so that a line
// without words keeps its usual form.
CQVString DescriptionSuffix(const CQVString& description);

}  // namespace qvlib

#endif  // ZARAZOD_SRC_IMAPI_QVERRORDESCRIPTION_H_
