// Case-insensitive comparisons, case conversion in place and the
// multibyte-to-wide conversion of the Microsoft run-time.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include <winapi/crt.h>

namespace {

// What the Microsoft run-time answers for a comparison with a null
// argument.
constexpr int kCompareError = INT_MAX;

int CompareFolded(wint_t a, wint_t b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

extern "C" {

int _wcsicmp(const wchar_t* string1, const wchar_t* string2) {
  return _wcsnicmp(string1, string2, static_cast<size_t>(-1));
}

int _wcsnicmp(const wchar_t* string1, const wchar_t* string2, size_t count) {
  if (!string1 || !string2) {
    errno = EINVAL;
    return kCompareError;
  }
  for (size_t i = 0; i < count; ++i) {
    wint_t a = towlower(static_cast<wint_t>(string1[i]));
    wint_t b = towlower(static_cast<wint_t>(string2[i]));
    if (a != b || a == 0) return CompareFolded(a, b);
  }
  return 0;
}

int _stricmp(const char* string1, const char* string2) {
  if (!string1 || !string2) {
    errno = EINVAL;
    return kCompareError;
  }
  // Bytes of UTF-8 sequences are left alone: only ASCII letters fold, as
  // in the "C" locale.
  for (;; ++string1, ++string2) {
    unsigned char a = static_cast<unsigned char>(*string1);
    unsigned char b = static_cast<unsigned char>(*string2);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    if (a != b || a == 0) return a < b ? -1 : a > b ? 1 : 0;
  }
}

wchar_t* _wcsupr(wchar_t* str) {
  if (!str) {
    errno = EINVAL;
    return nullptr;
  }
  for (wchar_t* p = str; *p; ++p)
    *p = static_cast<wchar_t>(towupper(static_cast<wint_t>(*p)));
  return str;
}

wchar_t* _wcslwr(wchar_t* str) {
  if (!str) {
    errno = EINVAL;
    return nullptr;
  }
  for (wchar_t* p = str; *p; ++p)
    *p = static_cast<wchar_t>(towlower(static_cast<wint_t>(*p)));
  return str;
}

int mbstowcs_s(size_t* pReturnValue, wchar_t* wcstr, size_t sizeInWords,
               const char* mbstr, size_t count) {
  const bool measuring = !wcstr && sizeInWords == 0;
  if ((!wcstr && sizeInWords != 0) || (wcstr && sizeInWords == 0) ||
      (!mbstr && count != 0)) {
    if (wcstr && sizeInWords > 0) wcstr[0] = 0;
    if (pReturnValue) *pReturnValue = 0;
    errno = EINVAL;
    return EINVAL;
  }
  const bool truncate = count == _TRUNCATE;
  size_t room = measuring ? SIZE_MAX : sizeInWords - 1;  // before the NUL
  size_t written = 0;
  bool truncated = false;
  // A single-byte locale ("C", POSIX) maps each byte to the character of
  // the same value, as the Microsoft run-time does in its "C" locale; glibc
  // would refuse the bytes above 0x7F there.
  const bool byte_locale = MB_CUR_MAX == 1;
  mbstate_t state{};
  size_t i = 0;
  while (mbstr && i < count && mbstr[i] != '\0') {
    wchar_t wc;
    size_t taken;
    if (byte_locale) {
      wc = static_cast<unsigned char>(mbstr[i]);
      taken = 1;
    } else {
      taken = mbrtowc(&wc, mbstr + i, count - i, &state);
      if (taken == static_cast<size_t>(-1) || taken == static_cast<size_t>(-2)) {
        if (wcstr) wcstr[0] = 0;
        if (pReturnValue) *pReturnValue = static_cast<size_t>(-1);
        errno = EILSEQ;
        return EILSEQ;
      }
      if (taken == 0) break;
    }
    if (written == room) {
      if (!truncate) {
        wcstr[0] = 0;
        if (pReturnValue) *pReturnValue = 0;
        errno = ERANGE;
        return ERANGE;
      }
      truncated = true;
      break;
    }
    if (!measuring) wcstr[written] = wc;
    ++written;
    i += taken;
  }
  if (!measuring) wcstr[written] = 0;
  if (pReturnValue) *pReturnValue = written + 1;
  return truncated ? STRUNCATE : 0;
}

}  // extern "C"
