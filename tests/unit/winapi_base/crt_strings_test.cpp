// Case-insensitive comparison, case conversion and mbstowcs_s.
#include <errno.h>
#include <limits.h>
#include <locale.h>

#include <string>

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// Checks case-insensitive comparison, in-place case conversion and mbstowcs_s, including null
// arguments and buffers that are too small. Sign reduces a comparison to -1, 0 or 1, because the
// tests rely on the direction of a difference and not on its size. The conversion tests depend on
// the current LC_CTYPE locale: one asserts that it is "C", and the last switches the thread to a
// UTF-8 locale and must switch back, or later tests in that thread would run under it.
int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

TEST(CrtStrings, CaseInsensitiveComparisons) {
  EXPECT_EQ(_wcsicmp(L"QV_LOG.INI", L"qv_log.ini"), 0);
  EXPECT_EQ(Sign(_wcsicmp(L"abc", L"ABD")), -1);
  EXPECT_EQ(Sign(_wcsicmp(L"abcd", L"ABC")), 1);
  EXPECT_EQ(Sign(_wcsicmp(L"", L"a")), -1);
  // Eight characters cover just "LogLevel". With ten, the comparison reaches the differing digits
  // 1 and 2.
  EXPECT_EQ(_wcsnicmp(L"LogLevel=1", L"loglevel=2", 8), 0);
  EXPECT_NE(_wcsnicmp(L"LogLevel=1", L"loglevel=2", 10), 0);
  EXPECT_EQ(_wcsnicmp(L"ab", L"ab", 10), 0);  // stops at the terminator
  EXPECT_EQ(_stricmp("Section", "SECTION"), 0);
  EXPECT_EQ(Sign(_stricmp("a", "B")), -1);
  EXPECT_EQ(_wcsicmp(nullptr, L"a"), INT_MAX);
  EXPECT_EQ(_stricmp("a", nullptr), INT_MAX);
}

TEST(CrtStrings, UpperAndLowerInPlace) {
  wchar_t text[] = L"Log Level 3";
  EXPECT_EQ(_wcsupr(text), text);
  EXPECT_STREQ(text, L"LOG LEVEL 3");
  EXPECT_STREQ(_wcslwr(text), L"log level 3");
  EXPECT_EQ(_wcsupr(nullptr), nullptr);
}

TEST(Mbstowcs, EveryByteMapsToItselfInTheCLocale) {
  ASSERT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
  const char bytes[] = "a\xE9\xFF z";
  wchar_t wide[16];
  size_t converted = 0;
  // sizeof counts the literal's NUL, so subtracting 1 leaves the five text bytes.
  EXPECT_EQ(mbstowcs_s(&converted, wide, 16, bytes, sizeof bytes - 1), 0);
  EXPECT_EQ(converted, 6u);  // five characters and the terminator
  EXPECT_EQ(std::wstring(wide), std::wstring(L"a\u00e9\u00ff z"));

  // Measuring, a count shorter than the text, and the NUL that ends it.
  EXPECT_EQ(mbstowcs_s(&converted, nullptr, 0, bytes, sizeof bytes - 1), 0);
  EXPECT_EQ(converted, 6u);
  EXPECT_EQ(mbstowcs_s(&converted, wide, 16, bytes, 2), 0);
  EXPECT_STREQ(wide, L"a\u00e9");
  EXPECT_EQ(mbstowcs_s(&converted, wide, 16, "ab\0cd", 5), 0);
  EXPECT_EQ(converted, 3u);
}

TEST(Mbstowcs, SmallBuffersAndBadArguments) {
  wchar_t wide[3] = {L'#', L'#', L'#'};
  size_t converted = 99;
  EXPECT_EQ(mbstowcs_s(&converted, wide, 3, "abc", 3), ERANGE);
  EXPECT_EQ(wide[0], L'\0');
  // With _TRUNCATE the text is cut to fit and not refused: two characters and the terminator fill
  // the three elements, and converted counts all three.
  EXPECT_EQ(mbstowcs_s(&converted, wide, 3, "abc", _TRUNCATE), STRUNCATE);
  EXPECT_STREQ(wide, L"ab");
  EXPECT_EQ(converted, 3u);
  EXPECT_EQ(mbstowcs_s(&converted, nullptr, 3, "abc", 3), EINVAL);
  EXPECT_EQ(mbstowcs_s(&converted, wide, 3, nullptr, 3), EINVAL);
}

TEST(Mbstowcs, MultibyteLocalesUseTheirOwnConversion) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (!utf8) GTEST_SKIP() << "no C.UTF-8 locale";
  locale_t previous = uselocale(utf8);
  wchar_t wide[8];
  size_t converted = 0;
  EXPECT_EQ(mbstowcs_s(&converted, wide, 8, "\xC3\xA9x", 3), 0);
  EXPECT_STREQ(wide, L"\u00e9x");
  EXPECT_EQ(mbstowcs_s(&converted, wide, 8, "\xFFx", 2), EILSEQ);
  EXPECT_EQ(converted, static_cast<size_t>(-1));
  EXPECT_EQ(wide[0], L'\0');
  // The earlier locale has to be back in place first, because a locale must not be freed while the
  // thread still uses it.
  uselocale(previous);
  freelocale(utf8);
}

}  // namespace
