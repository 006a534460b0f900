// Words for what the library reports in numbers: result codes, media kinds
// and states, capability flags, event codes.
#ifndef ZARAZOD_TOOLS_ZARAZOD_NAMES_H_
#define ZARAZOD_TOOLS_ZARAZOD_NAMES_H_

#include <string>

#include <zarazod/wintypes.h>

namespace zarazod {

// The symbolic name of a result ("E_ABORT", "E_IMAPI_REQUEST_CANCELLED",
// "HRESULT_FROM_WIN32(ERROR_NOT_READY)"), or "unknown result" for a code
// the tool does not know.
std::string ResultName(HRESULT hr);

// "0x80004004".
std::string ResultHex(HRESULT hr);

// The kind of disc a media flag word of one profile describes ("DVD-R",
// "BD-RE"), "unknown" for 0 or a word no kind has.
std::string MediaKindName(DWORD media_type);

// "blank", "written, rewritable", "written", "unknown".
std::string MediaStatusName(LONG status);

// The flags of a capability word, as words separated by ", ".
std::string CapabilityNames(DWORD capabilities);

// "WAIT_MEDIA", "WRITE_PROGRESS", ... or "EVENT_<n>".
std::string EventName(int event);

// "begin", "running", "finalizing", "done", "aborted", "failed" or the
// number.
std::string PhaseName(LONG status);

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_NAMES_H_
