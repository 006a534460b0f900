// WideToUtf8.
#include "platform/qvwidetoutf8.h"

#include <stdint.h>

namespace qvlib {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code point at text[*i], joining a surrogate pair; *i moves past it.
uint32_t NextCodePoint(const wchar_t* text, int count, int* i) {
  const auto u = static_cast<uint32_t>(text[*i]);
  ++*i;
  // Only a complete pair consumes two units. A high surrogate at the end, or before anything but a
  // low one, becomes U+FFFD, and the unit after it is decoded by itself.
  if (IsHighSurrogate(u) && *i < count &&
      IsLowSurrogate(static_cast<uint32_t>(text[*i]))) {
    const auto low = static_cast<uint32_t>(text[*i]);
    ++*i;
    // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the largest pair gives 0x10FFFF, so
    // four bytes are always enough.
    return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
  }
  if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) return kReplacement;
  return u;
}

int EncodedLength(uint32_t cp) {
  return cp <= 0x7F ? 1 : cp <= 0x7FF ? 2 : cp <= 0xFFFF ? 3 : 4;
}

}  // namespace

int WideToUtf8Size(const wchar_t* text, int count) {
  if (!text || count <= 0) return 0;
  int size = 0;
  // Uses the same two helpers as WideToUtf8, so the measured size and the bytes written cannot
  // drift apart.
  for (int i = 0; i < count;) size += EncodedLength(NextCodePoint(text, count, &i));
  return size;
}

int WideToUtf8(const wchar_t* text, int count, char* buffer, int capacity) {
  if (!text || !buffer || count <= 0 || capacity <= 0) return 0;
  int at = 0;
  for (int i = 0; i < count;) {
    const uint32_t cp = NextCodePoint(text, count, &i);
    const int length = EncodedLength(cp);
    // The whole sequence must fit before its first byte is written. Since at never exceeds
    // capacity, the subtraction cannot go negative.
    if (length > capacity - at) return 0;
    auto* out = reinterpret_cast<unsigned char*>(buffer + at);
    switch (length) {
      case 1:
        out[0] = static_cast<unsigned char>(cp);
        break;
      case 2:
        // U+00E9 splits into 3 and 0x29, giving C3 A9.
        out[0] = static_cast<unsigned char>(0xC0 | cp >> 6);
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        break;
      case 3:
        // U+20AC becomes E2 82 AC.
        out[0] = static_cast<unsigned char>(0xE0 | cp >> 12);
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        break;
      default:
        // U+1F600 becomes F0 9F 98 80.
        out[0] = static_cast<unsigned char>(0xF0 | cp >> 18);
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        break;
    }
    at += length;
  }
  return at;
}

}  // namespace qvlib
