// GetDateFormatW over the one set of date pictures the port carries.
#include <windows.h>

#include <string>

#include "civil_time.h"

namespace {

// Indexed by wMonth - 1. The names are English whatever locale the caller passes.
const wchar_t* const kMonths[12] = {
    L"January", L"February", L"March",     L"April",   L"May",      L"June",
    L"July",    L"August",   L"September", L"October", L"November", L"December"};
// Indexed by the result of WeekdayFromDays, so the order must agree with its numbering.
const wchar_t* const kWeekdays[7] = {L"Sunday",   L"Monday", L"Tuesday",
                                     L"Wednesday", L"Thursday", L"Friday",
                                     L"Saturday"};

// Pads with zeros but never shortens: 5 with min_digits 2 gives "05", 12 with min_digits 1 gives
// "12".
void AppendNumber(unsigned value, unsigned min_digits, std::wstring* out) {
  std::wstring digits;
  // The body runs at least once, so 0 yields "0", as the year 2000 needs under "y".
  do {
    digits.insert(digits.begin(), static_cast<wchar_t>(L'0' + value % 10));
    value /= 10;
  } while (value != 0);
  while (digits.size() < min_digits) digits.insert(digits.begin(), L'0');
  out->append(digits);
}

// The month is checked before DaysInMonth is called with it. wDayOfWeek and the time fields are
// not examined.
bool ValidDate(const SYSTEMTIME& d) {
  return d.wYear >= 1601 && d.wYear <= 30827 && d.wMonth >= 1 &&
         d.wMonth <= 12 && d.wDay >= 1 &&
         d.wDay <= winapi::civil::DaysInMonth(d.wYear, d.wMonth);
}

// Expands a picture. Runs of one letter are one field; a run longer than
// the longest form takes the longest form, as Windows does.
std::wstring Expand(const wchar_t* picture, const SYSTEMTIME& d) {
  // Computed from the date itself, so a wrong wDayOfWeek from the caller has no effect on the
  // text.
  const unsigned weekday = winapi::civil::WeekdayFromDays(
      winapi::civil::DaysFromCivil(d.wYear, d.wMonth, d.wDay));
  std::wstring out;
  for (const wchar_t* p = picture; *p != L'\0';) {
    const wchar_t c = *p;
    // Quoted text is copied literally, so its letters are not taken as fields. The picture ''''
    // gives one quote, and '' on its own gives nothing.
    if (c == L'\'') {
      ++p;
      while (*p != L'\0') {
        if (*p == L'\'') {
          if (p[1] != L'\'') break;
          ++p;  // '' inside quotes is one quote
        }
        out.push_back(*p++);
      }
      // Without a closing quote, p already stands on the terminator and must not move past it.
      if (*p == L'\'') ++p;
      continue;
    }
    size_t run = 0;
    while (p[run] == c) ++run;
    if (c == L'd') {
      if (run == 1) AppendNumber(d.wDay, 1, &out);
      if (run == 2) AppendNumber(d.wDay, 2, &out);
      if (run == 3) out.append(std::wstring(kWeekdays[weekday], 3));
      if (run >= 4) out.append(kWeekdays[weekday]);
    } else if (c == L'M') {
      if (run == 1) AppendNumber(d.wMonth, 1, &out);
      if (run == 2) AppendNumber(d.wMonth, 2, &out);
      if (run == 3) out.append(std::wstring(kMonths[d.wMonth - 1], 3));
      if (run >= 4) out.append(kMonths[d.wMonth - 1]);
    } else if (c == L'y') {
      // For 2005, "y" gives 5, "yy" gives 05 and three or more give 2005.
      if (run == 1) AppendNumber(d.wYear % 100, 1, &out);
      if (run == 2) AppendNumber(d.wYear % 100, 2, &out);
      if (run >= 3) AppendNumber(d.wYear, 4, &out);
    } else {
      out.append(run, c);
    }
    p += run;
  }
  return out;
}

}  // namespace

int GetDateFormatW(LCID /*Locale*/, DWORD dwFlags, const SYSTEMTIME* lpDate,
                   LPCWSTR lpFormat, LPWSTR lpDateStr, int cchDate) {
  if (cchDate < 0 || (cchDate > 0 && lpDateStr == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const wchar_t* picture = lpFormat;
  // Flags only choose between the built-in pictures, so a caller's own picture must come with
  // none.
  if (picture != nullptr) {
    if (dwFlags != 0) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
  } else if (dwFlags == 0 || dwFlags == DATE_SHORTDATE) {
    picture = L"M/d/yyyy";
  } else if (dwFlags == DATE_LONGDATE) {
    picture = L"dddd, MMMM d, yyyy";
  } else {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  SYSTEMTIME date;
  if (lpDate != nullptr) {
    date = *lpDate;
  } else {
    GetLocalTime(&date);
  }
  // Must come before Expand, which indexes kMonths with wMonth - 1 unchecked.
  if (!ValidDate(date)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring text = Expand(picture, date);
  // Counts the terminator: 5 March 2024 as "3/5/2024" is 8 characters, so 9 are needed.
  const int needed = static_cast<int>(text.size()) + 1;
  if (cchDate == 0) return needed;
  if (cchDate < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // wstring::copy writes no terminator, hence the separate store after it.
  text.copy(lpDateStr, text.size());
  lpDateStr[text.size()] = L'\0';
  return needed;
}
