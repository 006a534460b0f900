// BSTR allocation and its length prefix.
#include <stdint.h>
#include <string.h>

#include <gtest/gtest.h>
#include <zarazod/wintypes.h>

namespace {

// Reads the four bytes just below the pointer, where a BSTR keeps its length in bytes rather than
// characters. The text must not be null, since the address is formed without a check.
uint32_t Prefix(BSTR text) {
  uint32_t bytes;
  memcpy(&bytes, reinterpret_cast<char*>(text) - 4, 4);
  return bytes;
}

TEST(Bstr, CarriesItsByteLengthAndATerminator) {
  BSTR text = SysAllocString(L"h\u00e9llo");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 5u);
  EXPECT_EQ(Prefix(text), 5 * sizeof(OLECHAR));
  EXPECT_STREQ(text, L"h\u00e9llo");
  SysFreeString(text);

  // Embedded NULs count; the terminator does not.
  BSTR counted = SysAllocStringLen(L"a\0b", 3);
  EXPECT_EQ(SysStringLen(counted), 3u);
  EXPECT_EQ(counted[1], L'\0');
  EXPECT_EQ(counted[3], L'\0');
  SysFreeString(counted);

  // A null source with a length still yields a string of that length. The loop runs to index 4, so
  // it covers the terminator as well.
  BSTR blank = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(SysStringLen(blank), 4u);
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(blank[i], L'\0');
  SysFreeString(blank);

  // An empty string is a real allocation, unlike null, though both report length 0.
  BSTR empty = SysAllocString(L"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}

TEST(Bstr, NullInNullOut) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  EXPECT_EQ(SysAllocStringLen(L"x", 0xFFFFFFFFu), nullptr);  // too long for the prefix
}

}  // namespace
