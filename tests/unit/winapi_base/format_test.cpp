// The wide and narrow formatters: Windows directive semantics, exact
// measurement, and the truncation rules of each entry point.
#include <limits.h>
#include <stdint.h>

#include <string>

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// Measures, then formats into a buffer of exactly that size, and checks
// that both agree. "<fail>" when the format is refused.
std::wstring Wide(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The copy is taken before the first call, so the writing pass starts at the first argument
  // however measuring leaves args.
  va_copy(copy, args);
  int measured = _vscwprintf(format, args);
  std::wstring text;
  if (measured >= 0) {
    // The extra element is for the terminator, which the measured length leaves out. With exactly
    // this size the whole text must fit and still be terminated.
    std::wstring buffer(static_cast<size_t>(measured) + 1, L'#');
    int written = _vsnwprintf(&buffer[0], buffer.size(), format, copy);
    EXPECT_EQ(written, measured) << "format " << testing::PrintToString(format);
    EXPECT_EQ(buffer[static_cast<size_t>(measured)], L'\0');
    text = buffer.substr(0, static_cast<size_t>(measured));
  } else {
    text = L"<fail>";
  }
  va_end(copy);
  va_end(args);
  return text;
}

// The narrow counterpart of Wide, with the same two passes. A format refused while measuring gives
// "<fail>" and is never written.
std::string Narrow(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int measured = _vscprintf(format, args);
  std::string text;
  if (measured >= 0) {
    std::string buffer(static_cast<size_t>(measured) + 1, '#');
    int written = _vsnprintf(&buffer[0], buffer.size(), format, copy);
    EXPECT_EQ(written, measured) << "format " << format;
    text = buffer.substr(0, static_cast<size_t>(measured));
  } else {
    text = "<fail>";
  }
  va_end(copy);
  va_end(args);
  return text;
}

TEST(WideFormat, StringsAndCharactersFollowTheWindowsConvention) {
  // In the wide formatter %s takes wide text and %S narrow text. The narrow formatter swaps the
  // two, so the same format needs other argument types there.
  EXPECT_EQ(Wide(L"%s|%S", L"wide", "narrow"), L"wide|narrow");
  EXPECT_EQ(Wide(L"%hs|%ls|%ws", "h", L"l", L"w"), L"h|l|w");
  EXPECT_EQ(Wide(L"%c%C%hc%lc%wc", L'a', 'b', 'c', L'\u00e9', L'\u4e2d'),
            L"abc\u00e9\u4e2d");
  // %S is UTF-8: each multibyte sequence becomes one character.
  EXPECT_EQ(Wide(L"%S", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"),
            L"\u00e9\u4e2d\U0001F600");
  // FF can never start a sequence and the final C3 lacks its second byte, so each turns into one
  // U+FFFD while the letters around them are kept.
  EXPECT_EQ(Wide(L"[%S]", "a\xFF" "b\xC3"), L"[a\uFFFDb\uFFFD]");
  // The text put in place of a null string obeys precision like any other: %.3s leaves "(nu".
  EXPECT_EQ(Wide(L"%s|%S|%.3s", static_cast<wchar_t*>(nullptr),
                 static_cast<char*>(nullptr), static_cast<wchar_t*>(nullptr)),
            L"(null)|(null)|(nu");
  // Precision cuts before width pads: %5.1s reduces xyz to x and then adds four spaces.
  EXPECT_EQ(Wide(L"[%5s][%-5s][%.2s][%5.1s]", L"ab", L"ab", L"abcdef", L"xyz"),
            L"[   ab][ab   ][ab][    x]");
  // Width and precision of narrow text count the characters produced.
  EXPECT_EQ(Wide(L"[%.2S][%4S]", "\xC3\xA9" "ab", "\xC3\xA9"),
            L"[\u00e9a][   \u00e9]");
  EXPECT_EQ(Wide(L"[%3c][%-3C]", L'x', 'y'), L"[  x][y  ]");
  // A single byte E9 is not a complete UTF-8 sequence, so the character comes out as U+FFFD.
  EXPECT_EQ(Wide(L"%C", 0xE9), L"\uFFFD");
  EXPECT_EQ(Wide(L"%s", L"\U0010FFFF"), L"\U0010FFFF");
}

TEST(WideFormat, IntegersWithSizesFlagsWidthsAndPrecisions) {
  struct Case {
    // The text is formatted while the table is being built, so a failed size check inside Wide is
    // reported before the comparison loop starts.
    std::wstring got;
    const wchar_t* expected;
  };
  // Size prefixes cut the value down: 70000 as %hd is 70000 - 65536 = 4464, and 300 as %hhd is 300
  // - 256 = 44. A precision switches off zero padding, so %08.3d of 7 pads with spaces, and
  // precision 0 prints no digits for the value 0. A negative * width means left alignment in that
  // width, and a negative * precision counts as none given. The # prefix is left off for zero, and
  // %#.3o of 8 needs no further zero because 010 already starts with one.
  const Case cases[] = {
      {Wide(L"%d %i %u", -42, 17, -1), L"-42 17 4294967295"},
      {Wide(L"%+d|% d|%+d|% d", 42, 42, -42, -42), L"+42| 42|-42|-42"},
      {Wide(L"%05d|%-5d|%5d", -42, 42, 42), L"-0042|42   |   42"},
      {Wide(L"%.3d|%8.3d|%-8.3d|%08.3d", 7, 7, -7, 7),
       L"007|     007|-007    |     007"},
      {Wide(L"[%.0d][%.0x][%5.0d]", 0, 0, 0), L"[][][     ]"},
      {Wide(L"%x %X %o", 255, 255, 8), L"ff FF 10"},
      {Wide(L"%#x %#X %#o %#x %#o", 255, 255, 8, 0, 0), L"0xff 0XFF 010 0 0"},
      {Wide(L"%#08x|%#.3o", 255, 8), L"0x0000ff|010"},
      {Wide(L"%ld %lu %lx", static_cast<LONG>(-5), 0xFFFFFFFFu, 0xABCDu),
       L"-5 4294967295 abcd"},
      {Wide(L"%hd %hu %hhd %hhx", 70000, -1, 300, 0x1FF), L"4464 65535 44 ff"},
      {Wide(L"%I64d", INT64_MIN), L"-9223372036854775808"},
      {Wide(L"%I64u %I64x %I64X", UINT64_MAX, 0x123456789ABCDEFULL,
            0xFEDCBA9876543210ULL),
       L"18446744073709551615 123456789abcdef FEDCBA9876543210"},
      {Wide(L"%lld %llu", LLONG_MIN, ULLONG_MAX),
       L"-9223372036854775808 18446744073709551615"},
      {Wide(L"%I32d %I32x", INT32_MIN, 0xDEADBEEFu), L"-2147483648 deadbeef"},
      {Wide(L"%Id %Iu %zu %td %jd", static_cast<INT_PTR>(-1), SIZE_MAX,
            static_cast<size_t>(12), static_cast<ptrdiff_t>(-3),
            static_cast<intmax_t>(INT64_MAX)),
       L"-1 18446744073709551615 12 -3 9223372036854775807"},
      {Wide(L"%*d|%-*d|%*d", 5, 42, 5, 42, -5, 42), L"   42|42   |42   "},
      {Wide(L"%.*d|%.*d", 4, 7, -1, 7), L"0007|7"},
      {Wide(L"100%% %%d"), L"100% %d"},
      {Wide(L"[%s] %s", L"2024-01-05 09:30:12", L"Info:    x"),
       L"[2024-01-05 09:30:12] Info:    x"},
      {Wide(L"%s %s RETURNED 0x%x", L"Exiting ", L"A::B", 0u),
       L"Exiting  A::B RETURNED 0x0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(WideFormat, PointersAreUpperCaseHexOfPointerWidth) {
  void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(0xABCDEF));
  // The six digits are filled up with zeros to 16, two for each byte of a 64-bit pointer. Width
  // counts around those 16, so %20p adds four spaces.
  EXPECT_EQ(Wide(L"%p", p), L"0000000000ABCDEF");
  EXPECT_EQ(Wide(L"%p", static_cast<void*>(nullptr)), L"0000000000000000");
  EXPECT_EQ(Wide(L"[%20p]", p), L"[    0000000000ABCDEF]");
  EXPECT_EQ(Wide(L"[%-18p]", p), L"[0000000000ABCDEF  ]");
  EXPECT_EQ(Wide(L"%#p", p), L"0X0000000000ABCDEF");
}

TEST(WideFormat, FloatingConversionsMatchTheCLibrary) {
  // 2.25 is stored exactly and lies halfway between 2.2 and 2.3, so rounding to the even digit
  // gives 2.2.
  EXPECT_EQ(Wide(L"%f|%.2f|%10.3f|%-8.1f|%+.1f", 1.5, 3.14159, 3.14159, 2.25, 2.0),
            L"1.500000|3.14|     3.142|2.2     |+2.0");
  EXPECT_EQ(Wide(L"%e|%E|%g|%G", 12345.678, 12345.678, 0.0001, 1e-10),
            L"1.234568e+04|1.234568E+04|0.0001|1E-10");
  // Zero padding goes between sign and digits: -1.5 in %08.2f becomes -0001.50, eight characters
  // in all.
  EXPECT_EQ(Wide(L"%a|%lf|%Lf|%.*f|%08.2f", 1.0, 2.0, 2.5L, 1, 9.96, -1.5),
            L"0x1p+0|2.000000|2.500000|10.0|-0001.50");
  EXPECT_EQ(Wide(L"%F|%f", 1.0 / 0.0, -1.0 / 0.0), L"INF|-inf");
  // Longer than the engine's stack buffer.
  std::wstring big = Wide(L"%f", 1e300);
  // 1e300 has 301 digits before the point, and the point with six decimals adds 7.
  EXPECT_EQ(big.size(), 301u + 7u);
  // Only the start and the end are compared, because 1e300 has no exact double and its later
  // digits are not all zeros.
  EXPECT_EQ(big.substr(0, 2), L"10");
  EXPECT_EQ(big.substr(big.size() - 7), L".000000");
}

TEST(WideFormat, RefusedFormatsGiveMinusOne) {
  int n = 0;
  // The list mixes %n, unknown letters, directives that end too early and size prefixes that do
  // not go with their conversion, such as %Ld or %hf. Each must make the whole format fail, even
  // when plain text comes before it, as in "abc%".
  const wchar_t* const formats[] = {L"%n", L"%y", L"abc%", L"%5", L"%-",
                                    L"%.", L"%I6", L"%l", L"%Ld", L"%llc",
                                    L"%hf", L"%Is", L"%Ip", L"%Z"};
  for (const wchar_t* format : formats) {
    EXPECT_EQ(Wide(format, &n), L"<fail>") << testing::PrintToString(format);
  }
  EXPECT_EQ(_scwprintf(nullptr), -1);
}

// A va_list consumed by a first call can be given to a second one: every
// entry point works on its own copy.
int MeasureThenWrite(wchar_t* buffer, size_t size, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int measured = _vscwprintf(format, args);
  int written = _vsnwprintf(buffer, size, format, args);
  va_end(args);
  // -2 marks passes that disagree, which keeps that apart from the -1 the formatter itself
  // returns.
  return measured == written ? written : -2;
}

TEST(WideFormat, TheCallersArgumentListIsLeftAsItWas) {
  wchar_t buffer[32];
  EXPECT_EQ(MeasureThenWrite(buffer, 32, L"%s=%d", L"k", 12), 4);
  EXPECT_STREQ(buffer, L"k=12");
}

// Passes its arguments on to _vsnwprintf and returns the result unchanged, so tests see the raw
// truncation result and can hand in a null buffer.
int Counted(wchar_t* buffer, size_t count, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int result = _vsnwprintf(buffer, count, format, args);
  va_end(args);
  return result;
}

TEST(WideFormat, CountedWritingFollowsTheMicrosoftTruncationRules) {
  struct Case {
    size_t count;
    int result;
    std::wstring buffer;  // the first 5 characters afterwards, '#' untouched
  };
  const Case cases[] = {
      {5, 3, std::wstring(L"abc\0#", 5)},  // shorter: terminated
      {4, 3, std::wstring(L"abc\0#", 5)},
      {3, 3, L"abc##"},  // exactly count: no terminator
      {2, -1, L"ab###"},  // longer: count characters, no terminator, -1
      {0, -1, L"#####"},
  };
  for (const Case& c : cases) {
    // A fresh buffer of '#' for each case shows which elements were written. All five are compared
    // by explicit length, since some results have no terminator to stop at.
    wchar_t buffer[5] = {L'#', L'#', L'#', L'#', L'#'};
    EXPECT_EQ(Counted(buffer, c.count, L"%s", L"abc"), c.result) << c.count;
    EXPECT_EQ(std::wstring(buffer, 5), c.buffer) << c.count;
  }
  // A count of 0 measures only with a null buffer. With a real buffer it is a truncation and gave
  // -1 in the table above.
  EXPECT_EQ(Counted(nullptr, 0, L"%s", L"abc"), 3);  // measures
  EXPECT_EQ(Counted(nullptr, 4, L"%s", L"abc"), -1);
  wchar_t buffer[5] = {L'#', L'#', L'#', L'#', L'#'};
  // A refused format also returns -1, but unlike a truncated text it leaves the buffer empty, even
  // though "ab" comes before the bad directive.
  EXPECT_EQ(Counted(buffer, 5, L"ab%n", nullptr), -1);
  EXPECT_EQ(buffer[0], L'\0');
  EXPECT_EQ(_snwprintf(buffer, 5, L"%d", 1234), 4);
  EXPECT_STREQ(buffer, L"1234");
}

TEST(WideFormat, SecureWritingTerminatesOrEmpties) {
  wchar_t buffer[4];
  // The size includes the terminator, so three characters just fit into four elements, and a
  // fourth makes the call fail.
  EXPECT_EQ(swprintf_s(buffer, 4, L"%s", L"abc"), 3);
  EXPECT_STREQ(buffer, L"abc");
  // No room for the terminator: empty and -1.
  EXPECT_EQ(swprintf_s(buffer, 4, L"%s", L"abcd"), -1);
  EXPECT_STREQ(buffer, L"");
  // The buffer is empty after the previous call, so it is filled again. Otherwise the check below
  // could not show that a refused format clears it.
  wcscpy(buffer, L"xyz");
  EXPECT_EQ(swprintf_s(buffer, 4, L"%y"), -1);
  EXPECT_STREQ(buffer, L"");
  EXPECT_EQ(swprintf_s(nullptr, 4, L"a"), -1);
  EXPECT_EQ(swprintf_s(buffer, 0, L"a"), -1);
  // One element is enough for empty text, since it only has to hold the terminator.
  EXPECT_EQ(swprintf_s(buffer, 1, L""), 0);
  EXPECT_STREQ(buffer, L"");
}

TEST(NarrowFormat, SameRulesWithNarrowStringsAndUtf8Output) {
  EXPECT_EQ(Narrow("%s|%S|%hs|%ls", "n", L"\u00e9", "h", L"\u4e2d"),
            "n|\xC3\xA9|h|\xE4\xB8\xAD");
  EXPECT_EQ(Narrow("%c%C", 'a', L'\u00e9'), "a\xC3\xA9");
  // Precision counts bytes and never splits a character.
  EXPECT_EQ(Narrow("[%.1S][%.3S]", L"\u00e9", L"a\u00e9b"), "[][a\xC3\xA9]");
  // A lone surrogate has no UTF-8 form and is written as a question mark.
  EXPECT_EQ(Narrow("%S", L"\xD800x"), "?x");
  EXPECT_EQ(Narrow("%I64d|%p|%5.1f", INT64_MIN, reinterpret_cast<void*>(0x10), 2.25),
            "-9223372036854775808|0000000000000010|  2.2");
  EXPECT_EQ(Narrow("%s", static_cast<char*>(nullptr)), "(null)");
  EXPECT_EQ(Narrow("%n", nullptr), "<fail>");
  char buffer[3] = {'#', '#', '#'};
  // The count is one less than the real buffer, so the last '#' shows that neither a third
  // character nor a terminator was written.
  EXPECT_EQ(_snprintf(buffer, 2, "%s", "abc"), -1);
  EXPECT_EQ(std::string(buffer, 3), "ab#");
  // An exact fit returns the full length but leaves no terminator, so the buffer has to be
  // compared by length.
  EXPECT_EQ(_snprintf(buffer, 3, "%s", "abc"), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(_scprintf("%d", 123456), 6);
}

}  // namespace

namespace {

TEST(WideFormat, IntegersAroundEveryDigitCount) {
  // Each power of ten and the value before it, in every width of value.
  uint64_t power = 1;
  for (int digits = 1; digits <= 20; ++digits) {
    // In the first round power is 1, so this is 0 and the zero case is covered too.
    const uint64_t below = power - 1;
    EXPECT_EQ(Wide(L"%I64u", power), std::to_wstring(power));
    EXPECT_EQ(Wide(L"%I64u", below), std::to_wstring(below));
    // Powers up to 10^9 fit in 32 bits. From 10^10 on, the cast would cut the value, so %u is
    // skipped.
    if (power <= UINT32_MAX) {
      EXPECT_EQ(Wide(L"%u", static_cast<unsigned>(power)), std::to_wstring(power));
    }
    // The last power is 10^19, which still fits in 64 bits. Multiplying once more would overflow.
    if (digits < 20) power *= 10;
  }
  const struct {
    std::wstring got;
    const wchar_t* expected;
  } cases[] = {
      {Wide(L"%u|%d|%x|%o", 0u, 0, 0u, 0u), L"0|0|0|0"},
      {Wide(L"%I64x|%I64o", UINT64_MAX, UINT64_MAX),
       L"ffffffffffffffff|1777777777777777777777"},
      {Wide(L"%x|%X|%o|%o", 1u, 0x10u, 7u, 8u), L"1|10|7|10"},
      {Wide(L"%d|%d", INT_MIN, INT_MAX), L"-2147483648|2147483647"},
      {Wide(L"%u", 4294967295u), L"4294967295"},
      {Wide(L"%I64u", 4294967296ULL), L"4294967296"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(WideFormat, DigitsCutShortByTheBufferAreTheLeadingOnes) {
  // A number that does not fit whole: its first digits are stored.
  for (size_t count = 0; count <= 12; ++count) {
    std::wstring buffer(12, L'#');
    const int result = Counted(&buffer[0], count, L"ab%d", 123456789);
    const std::wstring full = L"ab123456789";
    // The full text has 11 characters, so only a count of 12 leaves room for the terminator, which
    // is compared as the twelfth element.
    if (count > full.size()) {
      EXPECT_EQ(result, 11) << count;
      EXPECT_EQ(buffer.substr(0, 12), full + L'\0') << count;
    } else {
      // At count 11 the text fits without a terminator and its length is returned. A smaller count
      // gives -1: with 5 the buffer starts with "ab123".
      EXPECT_EQ(result, count == full.size() ? 11 : -1) << count;
      EXPECT_EQ(buffer.substr(0, count), full.substr(0, count)) << count;
      // Everything from count on must still be '#', so digits may not spill past the limit even
      // when the number is cut in the middle.
      EXPECT_EQ(buffer.substr(count), std::wstring(12 - count, L'#')) << count;
    }
  }
}

}  // namespace
