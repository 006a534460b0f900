// Code-page conversions and the UTF-16 byte helpers.
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <windows.h>
#include <winapi/utf16.h>

#include "test_support.h"

namespace {

// Checks that the two Windows code-page conversions treat each narrow code page as UTF-8, and that
// the winapi helpers turn wide text into little-endian UTF-16 and back. ToWide and ToNarrow
// convert twice, first to measure and then into a buffer of exactly that size, so passes that
// disagree fail the test that called them. One wchar_t holds a whole code point here, which is why
// values such as 0x110000 fit in one element. Where an error code is checked, SetLastError(0)
// comes right before the call, so a code left by an earlier call cannot satisfy the check.
std::wstring ToWide(UINT code_page, DWORD flags, const std::string& bytes) {
  int n = MultiByteToWideChar(code_page, flags, bytes.data(),
                              static_cast<int>(bytes.size()), nullptr, 0);
  // Empty bytes end up here too, because a length of 0 is itself refused, so this helper cannot be
  // used to convert empty text.
  if (n <= 0) return L"<fail>";
  std::wstring out(static_cast<size_t>(n), L'#');
  EXPECT_EQ(MultiByteToWideChar(code_page, flags, bytes.data(),
                                static_cast<int>(bytes.size()), &out[0], n),
            n);
  return out;
}

std::string ToNarrow(UINT code_page, const std::wstring& text, BOOL* used = nullptr,
                     const char* default_char = nullptr) {
  int n = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()),
                              nullptr, 0, default_char, used);
  if (n <= 0) return "<fail>";
  std::string out(static_cast<size_t>(n), '#');
  // The same used pointer goes to both passes, so the caller sees the flag as the writing pass
  // left it.
  EXPECT_EQ(WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()),
                                &out[0], n, default_char, used),
            n);
  return out;
}

TEST(CodePages, EveryNarrowCodePageIsUtf8AndRoundTrips) {
  EXPECT_EQ(GetACP(), 65001u);
  // The texts cover UTF-8 forms of one to four bytes. The last one gives its length of 3
  // explicitly, because building it from the bare literal would stop at the embedded NUL.
  const std::wstring texts[] = {L"abc", L"Gr\u00fc\u00dfe caf\u00e9",
                                L"\u4e2d\u6587\u6587\u672c", L"\U0001F600 x\r\n\t",
                                std::wstring(L"a\0b", 3)};
  for (UINT code_page : {CP_ACP, CP_OEMCP, CP_THREAD_ACP, CP_UTF8}) {
    for (const std::wstring& text : texts) {
      std::string narrow = ToNarrow(code_page, text);
      // MB_PRECOMPOSED is passed on the way back, so the flag has to be accepted for these code
      // pages and must not change the result.
      EXPECT_EQ(ToWide(code_page, MB_PRECOMPOSED, narrow), text) << code_page;
    }
  }
  // A round trip would also pass with some other reversible encoding, so this pins the bytes
  // themselves: two for U+00E9 and four for U+1F600.
  EXPECT_EQ(ToNarrow(CP_UTF8, L"\u00e9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(CodePages, MinusOneLengthIncludesTheTerminator) {
  // C3 A9 is one character, z is the second and the terminator the third, hence 3. The opposite
  // direction below gives 4, because U+00E9 takes two bytes there.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9z", -1, nullptr, 0), 3);
  wchar_t wide[3] = {L'#', L'#', L'#'};
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9z", -1, wide, 3), 3);
  // Both strings are built with a length of 3, so the terminator that was written is compared as
  // well.
  EXPECT_EQ(std::wstring(wide, 3), std::wstring(L"\u00e9z\0", 3));

  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\u00e9z", -1, nullptr, 0, nullptr, nullptr), 4);
  char narrow[4];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\u00e9z", -1, narrow, 4, nullptr, nullptr), 4);
  EXPECT_EQ(std::string(narrow, 4), std::string("\xC3\xA9z\0", 4));
}

TEST(CodePages, TooSmallBufferFailsWithoutSplittingACharacter) {
  wchar_t wide[2];
  SetLastError(0);
  // The result is 0 and not the two characters that would have fit. What the buffer holds
  // afterwards is not checked.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  char narrow[2] = {'#', '#'};
  SetLastError(0);
  // The letter a takes one byte and U+00E9 needs two, but only one is left. The '#' must survive
  // in narrow[1], which shows that no lone C3 was stored.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a\u00e9", 2, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(narrow[1], '#');
}

TEST(CodePages, IllFormedUtf8BecomesReplacementOrFailsWhenStrict) {
  struct Case {
    std::string bytes;
    std::wstring wide;
  };
  // The number of U+FFFD follows how far each sequence was valid. F0 9F 98 could still have become
  // a character, so it counts once, while A0 cannot follow ED, so those three bytes are replaced
  // one by one. Literals are split, as in "\xC3" "a", because a hex escape would otherwise take
  // the following letter as another digit.
  const Case cases[] = {
      {"\xC3" "a", L"\uFFFDa"},                   // truncated two-byte form
      {"\xF0\x9F\x98", L"\uFFFD"},                // truncated four-byte form
      {"\xC0\xAF", L"\uFFFD\uFFFD"},              // overlong
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},    // encoded surrogate
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"a\x80" "b\xFF", L"a\uFFFDb\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToWide(CP_UTF8, 0, c.bytes), c.wide) << testing::PrintToString(c.bytes);
    SetLastError(0);
    // The strict flag must already fail in the measuring call, without any output buffer.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(),
                                  static_cast<int>(c.bytes.size()), nullptr, 0),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }
}

TEST(CodePages, UnencodableWideCharactersUseTheDefaultCharacter) {
  // Two of the four elements have no UTF-8 form: a lone surrogate and a value above U+10FFFF. Each
  // becomes exactly one default character, so the result keeps four characters.
  const std::wstring lone = {L'a', static_cast<wchar_t>(0xD800), L'b',
                             static_cast<wchar_t>(0x110000)};
  BOOL used = FALSE;
  EXPECT_EQ(ToNarrow(CP_ACP, lone, &used), "a?b?");
  EXPECT_TRUE(used);
  EXPECT_EQ(ToNarrow(CP_UTF8, lone, &used, "*"), "a*b*");
  EXPECT_TRUE(used);
  // The flag is still TRUE from the call before, so this also checks that a conversion without
  // replacements resets it to FALSE.
  EXPECT_EQ(ToNarrow(CP_UTF8, L"clean", &used, "*"), "clean");
  EXPECT_FALSE(used);
  // These two flags must be accepted without changing the size: x still measures one byte.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS, L"x", 1,
                                nullptr, 0, nullptr, nullptr),
            1);
  SetLastError(0);
  // The text that was converted with replacements above is refused as a whole under the strict
  // flag.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone.data(), 4, nullptr,
                                0, nullptr, nullptr),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePages, BadArgumentsAreRefused) {
  wchar_t wide[4];
  char narrow[4];
  struct Case {
    const char* what;
    // The call is stored and not its result, so that it runs inside the loop, between clearing the
    // last error and reading it.
    std::function<int()> call;
    DWORD error;
  };
  // Each case spoils one argument of an otherwise working call, so the error can be put down to
  // that argument. Bad flags have their own code, ERROR_INVALID_FLAGS, and the rest report
  // ERROR_INVALID_PARAMETER.
  const Case cases[] = {
      {"null input", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 4); },
       ERROR_INVALID_PARAMETER},
      {"empty input", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 4); },
       ERROR_INVALID_PARAMETER},
      {"length -2", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", -2, wide, 4); },
       ERROR_INVALID_PARAMETER},
      {"negative size", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, -1); },
       ERROR_INVALID_PARAMETER},
      {"null output", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 4); },
       ERROR_INVALID_PARAMETER},
      {"code page 1252", [&] { return MultiByteToWideChar(1252, 0, "abc", 3, wide, 4); },
       ERROR_INVALID_PARAMETER},
      {"unknown flag", [&] { return MultiByteToWideChar(CP_UTF8, 0x1000, "abc", 3, wide, 4); },
       ERROR_INVALID_FLAGS},
      {"wide null input",
       [&] { return WideCharToMultiByte(CP_UTF8, 0, nullptr, 3, narrow, 4, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"wide empty input",
       [&] { return WideCharToMultiByte(CP_UTF8, 0, L"abc", 0, narrow, 4, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"wide null output",
       [&] { return WideCharToMultiByte(CP_UTF8, 0, L"abc", 3, nullptr, 4, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"wide negative size",
       [&] { return WideCharToMultiByte(CP_UTF8, 0, L"abc", 3, narrow, -1, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"code page 437",
       [&] { return WideCharToMultiByte(437, 0, L"abc", 3, narrow, 4, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"precomposed flag on output",
       [&] { return WideCharToMultiByte(CP_UTF8, 0x1, L"abc", 3, narrow, 4, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(c.call(), 0) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
}

TEST(Utf16, SurrogatePairsSplitOnWritingAndJoinOnReading) {
  const std::wstring text = L"A\u00e9\U0001F600";
  // U+1F600 splits into D83D and DE00, stored low byte first as 3D D8 00 DE. The length of 8 is
  // needed because the literal contains NUL bytes.
  const std::string bytes("A\0\xE9\0\x3D\xD8\x00\xDE", 8);
  // The length counts UTF-16 units and not elements: three elements give four units, as the last
  // one needs a pair.
  EXPECT_EQ(winapi::Utf16Length(text), 4u);
  EXPECT_EQ(winapi::ToUtf16Le(text), bytes);
  EXPECT_EQ(winapi::FromUtf16Le(bytes.data(), bytes.size()), text);
  EXPECT_EQ(winapi::ToUtf16(text), std::u16string(u"A\u00e9\U0001F600"));
  EXPECT_EQ(winapi::FromUtf16(u"A\u00e9\U0001F600"), text);

  std::string appended = "x";
  // Appending must keep what the string already holds: x stays, and y adds the bytes 79 00.
  winapi::AppendUtf16Le(L"y", &appended);
  EXPECT_EQ(appended, std::string("xy\0", 3));
}

TEST(Utf16, LoneSurrogatesKeepTheirValueBothWays) {
  // A high surrogate followed by a plain unit, and a low one alone.
  const std::string bytes("\x00\xD8" "A\0" "\x00\xDC", 6);
  const std::wstring text = {static_cast<wchar_t>(0xD800), L'A',
                             static_cast<wchar_t>(0xDC00)};
  EXPECT_EQ(winapi::FromUtf16Le(bytes.data(), bytes.size()), text);
  EXPECT_EQ(winapi::ToUtf16Le(text), bytes);
  // An odd last byte is ignored; values UTF-16 cannot carry become U+FFFD.
  EXPECT_EQ(winapi::FromUtf16Le("A\0B", 3), L"A");
  EXPECT_EQ(winapi::ToUtf16Le(std::wstring(1, static_cast<wchar_t>(0x110000))),
            std::string("\xFD\xFF", 2));
}

}  // namespace

namespace {

// One character at a time, exactly as winapi/utf16.h describes the writing.
std::string ReferenceUtf16Le(const std::wstring& text) {
  return zztest::EncodeUtf16Le(text);
}

TEST(Utf16, EveryLengthAndPositionEncodesAsCharacterByCharacter) {
  // Plain text goes in blocks, so what matters is where the odd character
  // falls: before, inside or after a block, and in the last partial one.
  const wchar_t odd[] = {static_cast<wchar_t>(0x1F600), static_cast<wchar_t>(0x10FFFF),
                         static_cast<wchar_t>(0x110000), static_cast<wchar_t>(-1),
                         static_cast<wchar_t>(0xFFFF), static_cast<wchar_t>(0xD800)};
  // Lengths up to 33 with six odd values at every position make 561 * 6 = 3366 comparisons.
  for (size_t length = 0; length <= 33; ++length) {
    std::wstring plain;
    // The letters change with the position, so a block copied to the wrong place would show up as
    // a difference.
    for (size_t i = 0; i < length; ++i) plain.push_back(static_cast<wchar_t>(L'a' + i % 26));
    EXPECT_EQ(winapi::ToUtf16Le(plain), ReferenceUtf16Le(plain)) << length;
    for (size_t at = 0; at < length; ++at) {
      for (wchar_t c : odd) {
        std::wstring text = plain;
        text[at] = c;
        // ASSERT stops at the first mismatch, since one broken block could otherwise report a
        // great many. The value is printed as unsigned, so -1 appears as 4294967295.
        ASSERT_EQ(winapi::ToUtf16Le(text), ReferenceUtf16Le(text))
            << "length " << length << " at " << at << " value " << static_cast<uint32_t>(c);
      }
    }
  }
}

}  // namespace
