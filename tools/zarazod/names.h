// Words for what the library reports in numbers: result codes, media kinds
// and states, capability flags, event codes.
#ifndef ZARAZOD_TOOLS_ZARAZOD_NAMES_H_
#define ZARAZOD_TOOLS_ZARAZOD_NAMES_H_

#include <string>

#include <zarazod/wintypes.h>

namespace zarazod {

// The symbolic name of a result ("E_ABORT", "E_IMAPI_REQUEST_CANCELLED",
// "HRESULT_FROM_WIN32(ERROR_NOT_READY)", "KIT_E_TARGET_WRITE"), as the
// library names it; "Unknown error" for a code it does not know.
std::string ResultName(HRESULT hr);

// A few words on what the result means for the user, empty when there are
// none.
std::string ResultReason(HRESULT hr);

// "E_IMAPI_RECORDER_MEDIA_NO_MEDIA (0xC0AA0202): there is no medium in the
// drive"; "result 0x12345678" for a code nothing names.
std::string ResultWords(HRESULT hr);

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
