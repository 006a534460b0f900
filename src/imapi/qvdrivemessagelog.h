// The drive backend's remarks below a failure (libburn's notes, hints and
// warnings on Linux) as lines of the process's log: warnings as warning
// lines, notes and hints as info lines, each "<origin>: <drive> <SEVERITY>:
// <words>" ("libburn: G: WARNING: ..."; "libburn: NOTE: ..." when no drive
// was named). On Windows no disc master offers them and nothing is logged.
#ifndef ZARAZOD_SRC_IMAPI_QVDRIVEMESSAGELOG_H_
#define ZARAZOD_SRC_IMAPI_QVDRIVEMESSAGELOG_H_

#include <windows.h>
#include <imapi2.h>

namespace qvlib {

// Makes the log the process's sink for the remarks of `master`'s drives
// (one sink for the process, lasting as long as it). S_OK when `master`
// took it, S_FALSE when it offers no remarks, a failure's result otherwise.
HRESULT LogDriveMessagesOf(IDiscMaster2* master);

}  // namespace qvlib

#endif  // ZARAZOD_SRC_IMAPI_QVDRIVEMESSAGELOG_H_
