// The exported name of a result code, for hosts that show a failure to a
// person.
#include <zarazod/qvresultname.h>

#include "imapi/qvhresultname.h"

const wchar_t* QVGetResultName(HRESULT hr) {
  const wchar_t* name = qvlib::FindResultNameForHosts(hr);
  return name ? name : L"Unknown error";
}
