// GetDateFormatW: the pictures, the default short date that names a disc
// burnt without a volume name, and the buffer rules.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Formats into a 64-character buffer. The call returns 0 on failure, which becomes a text that no
// expected value equals, so a refusal shows up in the comparison.
std::wstring Format(DWORD flags, const SYSTEMTIME& date, const wchar_t* picture = nullptr) {
  wchar_t buffer[64] = {};
  const int n = GetDateFormatW(LOCALE_USER_DEFAULT, flags, &date, picture, buffer, 64);
  return n > 0 ? std::wstring(buffer) : L"<failed>";
}

TEST(GetDateFormat, Pictures) {
  // wDayOfWeek stays 0, which means Sunday, yet Saturday is expected below: the weekday has to
  // come from the date itself.
  SYSTEMTIME date = {};
  date.wYear = 2026;
  date.wMonth = 3;
  date.wDay = 7;  // a Saturday
  struct Case {
    DWORD flags;
    const wchar_t* picture;
    const wchar_t* expected;
  } cases[] = {
      {DATE_SHORTDATE, nullptr, L"3/7/2026"},
      {DATE_LONGDATE, nullptr, L"Saturday, March 7, 2026"},
      {0, L"dd.MM.yy", L"07.03.26"},
      {0, L"ddd d MMM yyyy", L"Sat 7 Mar 2026"},
      {0, L"'day' d 'o''clock'", L"day 7 o'clock"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.flags, date, c.picture), c.expected);
  }
}

TEST(GetDateFormat, SizesAndRefusals) {
  SYSTEMTIME date = {};
  date.wYear = 2026;
  date.wMonth = 12;
  date.wDay = 18;
  // With no buffer and size 0 the call returns the room needed: the ten characters of 12/18/2026
  // and the terminator.
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, nullptr, 0), 11);
  wchar_t small[5];
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, small, 5), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  wchar_t buffer[32];
  // A format flag and a picture exclude each other, even when the buffer is large enough.
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, L"d", buffer, 32), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  date.wDay = 32;
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, buffer, 32), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
