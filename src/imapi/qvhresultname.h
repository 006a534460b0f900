// The symbolic names of the result codes that drive operations log.
#ifndef ZARAZOD_SRC_IMAPI_QVHRESULTNAME_H_
#define ZARAZOD_SRC_IMAPI_QVHRESULTNAME_H_

#include <windows.h>

#include <zarazod/qvstring.h>

namespace qvlib {

// The name of `hr` as the COM and IMAPI2 headers spell it, or
// "Unknown error" for a code outside the table. Only log lines use it;
// no decision may depend on it. Never fails, touches no state.
CQVString GetHResultName(HRESULT hr);

// The same table's static text for `hr`, or null for a code outside it.
const wchar_t* FindHResultName(HRESULT hr);

// That table and the further results a host meets (COM's and Win32's of
// the file layer, the image builder's negative codes); null for any other
// code. What the module exports as QVGetResultName.
const wchar_t* FindResultNameForHosts(HRESULT hr);

}  // namespace qvlib

#endif  // ZARAZOD_SRC_IMAPI_QVHRESULTNAME_H_
