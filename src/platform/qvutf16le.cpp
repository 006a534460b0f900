/*
 * Converts wide text to little-endian UTF-16 bytes and back, one unit at a time through PutUnit
 * and UnitAt, so the host's byte order does not matter. The width of wchar_t decides whether
 * surrogate pairs are split and joined or passed through as they are. Callers size the buffer with
 * Utf16LeUnits before EncodeUtf16Le, so both must count each character alike.
 */
#include "platform/qvutf16le.h"

namespace qvlib {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

uint8_t* PutUnit(uint32_t unit, uint8_t* p) {
  p[0] = static_cast<uint8_t>(unit & 0xFF);
  p[1] = static_cast<uint8_t>(unit >> 8);
  return p + 2;
}

uint32_t UnitAt(const uint8_t* p, size_t i) {
  return static_cast<uint32_t>(p[2 * i]) | (static_cast<uint32_t>(p[2 * i + 1]) << 8);
}

}  // namespace

size_t Utf16LeUnits(std::wstring_view text) {
  if (kWideIsUtf16) return text.size();
  size_t units = 0;
  for (wchar_t wc : text) {
    const uint32_t cp = static_cast<uint32_t>(wc);
    // A value above U+10FFFF counts as one unit because EncodeUtf16Le writes U+FFFD for it.
    units += cp >= 0x10000 && cp <= 0x10FFFF ? 2 : 1;
  }
  return units;
}

size_t EncodeUtf16Le(std::wstring_view text, uint8_t* out) {
  uint8_t* p = out;
  for (wchar_t wc : text) {
    uint32_t cp = static_cast<uint32_t>(wc);
    if (kWideIsUtf16 || cp < 0x10000) {
      p = PutUnit(cp & 0xFFFF, p);
    } else if (cp <= 0x10FFFF) {
      // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give 0xD83D and the low ten, 0x200, give
      // 0xDE00.
      cp -= 0x10000;
      p = PutUnit(0xD800 + (cp >> 10), p);
      p = PutUnit(0xDC00 + (cp & 0x3FF), p);
    } else {
      p = PutUnit(kReplacement, p);
    }
  }
  return static_cast<size_t>(p - out);
}

std::wstring DecodeUtf16Le(const void* bytes, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  const size_t count = size / 2;
  std::wstring text;
  text.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t unit = UnitAt(p, i);
    // The bound on i + 1 keeps a high surrogate in the last unit from reading past the data; it is
    // then kept as a lone unit.
    if (!kWideIsUtf16 && IsHighSurrogate(unit) && i + 1 < count &&
        IsLowSurrogate(UnitAt(p, i + 1))) {
      const uint32_t low = UnitAt(p, ++i);
      text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
    } else {
      text.push_back(static_cast<wchar_t>(unit));
    }
  }
  return text;
}

}  // namespace qvlib
