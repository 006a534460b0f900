#include "platform/qvformatcheck.h"

#include <wchar.h>

namespace qvlib {

bool FormatWritesThroughArgument(const wchar_t* format) {
  for (const wchar_t* p = format; *p != L'\0'; ++p) {
    if (*p != L'%') continue;
    ++p;
    if (*p == L'%') continue;
    // Flags, width, precision and size prefixes, in whatever order the
    // run-time accepts them; what follows is the conversion.
    while (*p != L'\0' && wcschr(L"-+ #0123456789*.hlLIwzjt", *p) != nullptr) ++p;
    if (*p == L'n') return true;
    if (*p == L'\0') break;
  }
  return false;
}

}  // namespace qvlib
