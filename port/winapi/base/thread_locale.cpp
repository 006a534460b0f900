// The thread's locale: only remembered, since the port formats every text
// the same way whatever the locale says.
#include <windows.h>

namespace {

constexpr LCID kEnglishUnitedStates = 0x0409;

thread_local LCID t_locale = kEnglishUnitedStates;

}  // namespace

extern "C" LCID GetThreadLocale(void) { return t_locale; }

extern "C" BOOL SetThreadLocale(LCID Locale) {
  if (Locale == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t_locale = Locale;
  return TRUE;
}
