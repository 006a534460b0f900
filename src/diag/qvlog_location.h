// Where the product's settings say the module's log goes.
#ifndef ZARAZOD_SRC_DIAG_QVLOG_LOCATION_H_
#define ZARAZOD_SRC_DIAG_QVLOG_LOCATION_H_

#include <windows.h>

#include <zarazod/qvstring.h>

namespace qvlib {

// Reads the settings file named by the registry value "Settings" of
// HKEY_LOCAL_MACHINE\SOFTWARE\Quorvex\Tessarine and takes the text of its
// element TessarineSettings/LogLocation, with every "%ProgramData%" (case
// as written) replaced by the common application data folder, followed by
// "\UserSettingsLog.txt": the base path of the log's file names. An empty
// element gives "\UserSettingsLog.txt" alone.
//
// S_OK with `location` set; E_FAIL, `location` untouched, when the value is
// missing or empty, the file does not load, the element is missing, or the
// text names "%ProgramData%" while that folder is unknown. A settings file
// that loads is written back in the XML layer's own form. Writes no log
// line of its own; those of the XML layer go to the log, which is not open
// yet when the module entry asks. Never throws.
HRESULT GetSettingsLogLocation(CQVString& location);

}  // namespace qvlib

#endif  // ZARAZOD_SRC_DIAG_QVLOG_LOCATION_H_
