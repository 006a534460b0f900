// Wide text <-> UTF-16LE bytes: what the log, INI and key derivation files
// hold must read back as the text that was written, on either width of
// wchar_t.
#include "platform/qvutf16le.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvlib {
namespace {

std::wstring Units(std::initializer_list<uint32_t> values) {
  std::wstring text;
  for (uint32_t v : values) text.push_back(static_cast<wchar_t>(v));
  return text;
}

std::vector<uint8_t> Encode(const std::wstring& text) {
  std::vector<uint8_t> bytes(2 * Utf16LeUnits(text));
  bytes.resize(EncodeUtf16Le(text, bytes.data()));
  return bytes;
}

TEST(Utf16Le, EncodesAndReadsBack) {
  // A character outside the basic plane, as the system holds it: one code
  // point where wchar_t is 32 bits, its pair where it is 16.
  const std::wstring clef = sizeof(wchar_t) == 2 ? Units({0xD834, 0xDD1E}) : Units({0x1D11E});
  struct Case {
    std::wstring text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {L"", {}},
      {L"A\u00e9", {0x41, 0x00, 0xE9, 0x00}},
      {clef, {0x34, 0xD8, 0x1E, 0xDD}},
      {Units({0xDC00, 0x41}), {0x00, 0xDC, 0x41, 0x00}},  // a lone surrogate stays
      {Units({0x41, 0x0}), {0x41, 0x00, 0x00, 0x00}},     // NUL units are kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.text), c.bytes);
    EXPECT_EQ(DecodeUtf16Le(c.bytes.data(), c.bytes.size()), c.text);
  }
}

TEST(Utf16Le, OddByteAndUnencodableValues) {
  const uint8_t odd[] = {0x41, 0x00, 0x42};
  EXPECT_EQ(DecodeUtf16Le(odd, sizeof odd), L"A");
  if (sizeof(wchar_t) == 4) {
    const std::wstring beyond = Units({0x110000});
    EXPECT_EQ(Encode(beyond), (std::vector<uint8_t>{0xFD, 0xFF}));
  }
}

}  // namespace
}  // namespace qvlib
