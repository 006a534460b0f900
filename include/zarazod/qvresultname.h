// The symbolic name of a result code, for hosts that show a failure to a
// person: "E_IMAPI_RECORDER_MEDIA_NO_MEDIA" says more than 0xC0AA0202.
#ifndef ZARAZOD_QVRESULTNAME_H_
#define ZARAZOD_QVRESULTNAME_H_

#include <zarazod/export.h>
#include <zarazod/wintypes.h>

// The name of `hr` as the COM, Win32 and IMAPI2 headers spell it
// ("E_ACCESSDENIED", "HRESULT_FROM_WIN32(ERROR_DISK_FULL)"), or the name of
// the image builder's own negative code ("KIT_E_TARGET_WRITE"); "Unknown
// error" for any other code. The text is static: never freed, never null.
ZARAZOD_EXTERN_C ZARAZOD_API const wchar_t* QVGetResultName(HRESULT hr);

#endif  // ZARAZOD_QVRESULTNAME_H_
