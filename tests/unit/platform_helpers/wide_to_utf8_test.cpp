// WideToUtf8: the byte sequences and the capacity answers.
#include "platform/qvwidetoutf8.h"

#include <gtest/gtest.h>
#include <libxml/xmlstring.h>

#include <string>

namespace qvlib {
namespace {

std::string Encode(const std::wstring& text, int capacity) {
  std::string buffer(capacity > 0 ? capacity : 1, '\x7F');
  const int n = WideToUtf8(text.data(), static_cast<int>(text.size()), &buffer[0],
                           capacity);
  return n == 0 ? std::string("<0>") : buffer.substr(0, n);
}

TEST(WideToUtf8, ByteSequences) {
  struct Case {
    std::wstring text;
    std::string utf8;
  } cases[] = {
      {L"A", "A"},
      {L"\u00e9", "\xC3\xA9"},
      {L"\u07ff", "\xDF\xBF"},
      {L"\u20ac", "\xE2\x82\xAC"},
      {L"\uffff", "\xEF\xBF\xBF"},
      // wchar_t holds the whole character: one 4-byte sequence.
      {L"\U0001F600", "\xF0\x9F\x98\x80"},
      {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      // A pair that arrives as two units is still one character ...
      {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},
      // ... and a lone half, or no character at all, is U+FFFD.
      {std::wstring{wchar_t(0xD800), L'x'}, "\xEF\xBF\xBDx"},
      {std::wstring{wchar_t(0xDC00)}, "\xEF\xBF\xBD"},
      {std::wstring{wchar_t(0x110000)}, "\xEF\xBF\xBD"},
      {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.utf8));
    const std::string out = Encode(c.text, 64);
    EXPECT_EQ(c.utf8, out);
    EXPECT_EQ(static_cast<int>(c.utf8.size()),
              WideToUtf8Size(c.text.data(), static_cast<int>(c.text.size())));
    // libxml2 takes every one of them.
    EXPECT_GE(xmlCheckUTF8(reinterpret_cast<const xmlChar*>(
                  std::string(out).append(1, '\0').c_str())),
              1);
  }
}

TEST(WideToUtf8, CapacityAnswers) {
  EXPECT_EQ("<0>", Encode(L"\u20ac", 2));
  EXPECT_EQ("\xE2\x82\xAC", Encode(L"\u20ac", 3));
  EXPECT_EQ("<0>", Encode(L"\U0001F600", 3));
  EXPECT_EQ("\xF0\x9F\x98\x80", Encode(L"\U0001F600", 4));
  EXPECT_EQ("<0>", Encode(L"abc", 0));
  char buffer[8];
  EXPECT_EQ(0, WideToUtf8(L"abc", 0, buffer, 8));
  EXPECT_EQ(0, WideToUtf8(L"abc", -1, buffer, 8));
  // Three bytes per character plus three, the old sizing rule, falls short
  // once four characters above U+FFFF come together; four per character
  // always fits.
  const std::wstring astral = L"\U0001F600\U0001F601\U0001F602\U0001F603";
  const int count = static_cast<int>(astral.size());
  EXPECT_EQ("<0>", Encode(astral, 3 * count + 3));
  EXPECT_EQ(16u, Encode(astral, 4 * count).size());
  EXPECT_EQ(16, WideToUtf8Size(astral.data(), count));
  // Three astral characters still fit the old rule exactly.
  EXPECT_EQ(12u, Encode(astral.substr(0, 3), 3 * 3 + 3).size());
}

}  // namespace
}  // namespace qvlib
