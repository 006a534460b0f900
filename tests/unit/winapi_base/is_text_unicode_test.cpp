// IsTextUnicode must tell a char string from a wchar_t string of the same
// ordinary text, which is how the text file decides what it was given.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

namespace {

struct Sample {
  const char* name;
  const char* narrow;  // UTF-8
  const wchar_t* wide;
};

const Sample kSamples[] = {
    {"ascii", "Hello, world", L"Hello, world"},
    {"one letter", "A", L"A"},
    {"four letters", "abcd", L"abcd"},
    {"accented", "Gr\xC3\xBC\xC3\x9F" "e caf\xC3\xA9", L"Gr\u00fc\u00dfe caf\u00e9"},
    {"cjk", "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC", L"\u4e2d\u6587\u6587\u672c"},
    {"lines", "line 1\r\nline 2\tend\n", L"line 1\r\nline 2\tend\n"},
    {"emoji", "ok \xF0\x9F\x98\x80", L"ok \U0001F600"},
};

TEST(IsTextUnicode, TellsNarrowFromWideTextBothWays) {
  for (const Sample& s : kSamples) {
    const size_t narrow_bytes = strlen(s.narrow);
    const size_t wide_bytes = wcslen(s.wide) * sizeof(wchar_t);
    // With and without the terminator, as callers measure either way.
    EXPECT_FALSE(IsTextUnicode(s.narrow, static_cast<int>(narrow_bytes), nullptr)) << s.name;
    EXPECT_FALSE(IsTextUnicode(s.narrow, static_cast<int>(narrow_bytes + 1), nullptr)) << s.name;
    EXPECT_TRUE(IsTextUnicode(s.wide, static_cast<int>(wide_bytes), nullptr)) << s.name;
    EXPECT_TRUE(IsTextUnicode(s.wide, static_cast<int>(wide_bytes + sizeof(wchar_t)), nullptr))
        << s.name;
  }
}

int Tests(const void* data, size_t size, int asked = 0xFFFF) {
  int result = asked;
  IsTextUnicode(data, static_cast<int>(size), &result);
  return result;
}

TEST(IsTextUnicode, ReportsEachTestItWasAskedFor) {
  const wchar_t ascii[] = L"plain text\r\n";
  const size_t ascii_size = wcslen(ascii) * sizeof(wchar_t);
  EXPECT_EQ(Tests(ascii, ascii_size),
            IS_TEXT_UNICODE_ASCII16 | IS_TEXT_UNICODE_CONTROLS |
                IS_TEXT_UNICODE_STATISTICS | IS_TEXT_UNICODE_NULL_BYTES);
  // Only the asked tests run and come back.
  EXPECT_EQ(Tests(ascii, ascii_size, IS_TEXT_UNICODE_CONTROLS | IS_TEXT_UNICODE_SIGNATURE),
            IS_TEXT_UNICODE_CONTROLS);
  int asked = IS_TEXT_UNICODE_SIGNATURE;
  EXPECT_FALSE(IsTextUnicode(ascii, static_cast<int>(ascii_size), &asked));
  EXPECT_EQ(asked, 0);

  const wchar_t cjk[] = L"\u4e2d\u6587";
  EXPECT_EQ(Tests(cjk, sizeof cjk - sizeof(wchar_t)), IS_TEXT_UNICODE_STATISTICS |
                                                        IS_TEXT_UNICODE_NULL_BYTES);

  const wchar_t marked[] = {0xFEFF, L'h', L'i', 0};
  EXPECT_TRUE(Tests(marked, 3 * sizeof(wchar_t)) & IS_TEXT_UNICODE_SIGNATURE);

  // Byte-swapped 4-byte units: big-endian text is not this platform's.
  std::vector<uint32_t> swapped;
  for (uint32_t unit : {0xFEFFu, uint32_t{'h'}, uint32_t{'i'}, uint32_t{'\n'}})
    swapped.push_back(__builtin_bswap32(unit));
  const size_t swapped_size = swapped.size() * sizeof(uint32_t);
  EXPECT_EQ(Tests(swapped.data(), swapped_size),
            IS_TEXT_UNICODE_REVERSE_SIGNATURE | IS_TEXT_UNICODE_REVERSE_CONTROLS |
                IS_TEXT_UNICODE_REVERSE_STATISTICS | IS_TEXT_UNICODE_ILLEGAL_CHARS |
                IS_TEXT_UNICODE_NULL_BYTES);
  EXPECT_FALSE(IsTextUnicode(swapped.data(), static_cast<int>(swapped_size), nullptr));
}

TEST(IsTextUnicode, NotUnicodeTestsVeto) {
  const wchar_t text[] = L"abc";
  // A size that is not a whole number of wide characters.
  EXPECT_TRUE(Tests(text, 3 * sizeof(wchar_t) - 1) & IS_TEXT_UNICODE_ODD_LENGTH);
  EXPECT_FALSE(IsTextUnicode(text, 3 * sizeof(wchar_t) - 1, nullptr));
  // Lone surrogates and noncharacters are not text.
  for (wchar_t bad : {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xFFFE),
                      static_cast<wchar_t>(0x110000)}) {
    const wchar_t units[] = {L'a', bad, L'b'};
    EXPECT_TRUE(Tests(units, sizeof units) & IS_TEXT_UNICODE_ILLEGAL_CHARS);
    EXPECT_FALSE(IsTextUnicode(units, sizeof units, nullptr));
  }
  // 8-bit text holds no zero byte before its end.
  EXPECT_FALSE(Tests("abc", 4) & IS_TEXT_UNICODE_NULL_BYTES);
  EXPECT_FALSE(IsTextUnicode(nullptr, 4, nullptr));
  EXPECT_FALSE(IsTextUnicode(text, 0, nullptr));
}

}  // namespace
