// IsTextUnicode over the platform's wide characters.
//
// "Unicode" text is an array of WCHAR, which is four bytes here, so the
// tests look at 32-bit units in this machine's byte order. That makes the
// usual question the library asks (is this buffer a char string or a
// wchar_t string?) easy to answer: four bytes of narrow text read as one
// unit have a non-zero top byte unless the text holds NUL bytes, and no
// Unicode scalar value has one.
#include <stdint.h>
#include <string.h>

#include <windows.h>

namespace {

constexpr INT kAllTests = 0xFFFF;

uint32_t ByteSwap(uint32_t unit) { return __builtin_bswap32(unit); }

bool IsScalarValue(uint32_t unit) {
  return unit <= 0x10FFFF && (unit < 0xD800 || unit > 0xDFFF);
}

// Units that no text carries: not scalar values, or the two
// noncharacters that a byte-order mark turns into when read the wrong way.
bool IsIllegal(uint32_t unit) {
  return !IsScalarValue(unit) || unit == 0xFFFE || unit == 0xFFFF;
}

bool IsLineControl(uint32_t unit) {
  return unit == '\r' || unit == '\n' || unit == '\t' || unit == 0x0B ||
         unit == 0x0C || unit == 0x1A;
}

// A unit that ordinary text is made of: a printable character or a line
// control. NUL is neither text nor noise and is left out of the count.
bool IsTextLike(uint32_t unit) {
  if (IsLineControl(unit)) return true;
  if (unit < 0x20 || (unit >= 0x7F && unit < 0xA0)) return false;
  return !IsIllegal(unit);
}

struct UnitStats {
  size_t units = 0;
  size_t non_nul = 0;
  size_t text_like = 0;
  bool below_0x80 = true;
  bool controls = false;
  bool illegal = false;
};

void Accumulate(UnitStats* stats, uint32_t unit) {
  ++stats->units;
  if (unit >= 0x80) stats->below_0x80 = false;
  if (IsLineControl(unit)) stats->controls = true;
  if (IsIllegal(unit)) stats->illegal = true;
  if (unit != 0) {
    ++stats->non_nul;
    if (IsTextLike(unit)) ++stats->text_like;
  }
}

// Nine in ten of the units that are not NUL look like text.
bool PassesStatistics(const UnitStats& stats) {
  return stats.text_like > 0 && stats.text_like * 10 >= stats.non_nul * 9;
}

}  // namespace

extern "C" BOOL IsTextUnicode(const void* lpv, int iSize, LPINT lpiResult) {
  const INT asked = lpiResult ? *lpiResult : kAllTests;
  if (lpiResult) *lpiResult = 0;
  if (!lpv || iSize <= 0) return FALSE;

  const uint8_t* bytes = static_cast<const uint8_t*>(lpv);
  const size_t size = static_cast<size_t>(iSize);
  const size_t count = size / sizeof(WCHAR);
  INT found = 0;

  if (size % sizeof(WCHAR) != 0) found |= IS_TEXT_UNICODE_ODD_LENGTH;

  // A zero byte with text after it: 8-bit text has none (its terminator,
  // if counted, comes last).
  const uint8_t* first_zero = static_cast<const uint8_t*>(memchr(bytes, 0, size));
  if (first_zero) {
    for (const uint8_t* p = first_zero + 1; p < bytes + size; ++p) {
      if (*p != 0) {
        found |= IS_TEXT_UNICODE_NULL_BYTES;
        break;
      }
    }
  }

  if (count > 0) {
    UnitStats native, reversed;
    for (size_t i = 0; i < count; ++i) {
      uint32_t unit;
      memcpy(&unit, bytes + i * sizeof(WCHAR), sizeof unit);
      Accumulate(&native, unit);
      Accumulate(&reversed, ByteSwap(unit));
    }
    uint32_t first;
    memcpy(&first, bytes, sizeof first);
    if (first == 0xFEFF) found |= IS_TEXT_UNICODE_SIGNATURE;
    if (ByteSwap(first) == 0xFEFF) found |= IS_TEXT_UNICODE_REVERSE_SIGNATURE;

    if (native.below_0x80) found |= IS_TEXT_UNICODE_ASCII16;
    if (native.controls) found |= IS_TEXT_UNICODE_CONTROLS;
    if (PassesStatistics(native)) found |= IS_TEXT_UNICODE_STATISTICS;
    if (native.illegal) found |= IS_TEXT_UNICODE_ILLEGAL_CHARS;

    // The reverse tests only speak for text that is not plausible as it
    // stands: an ASCII "A" unit would otherwise look like a swapped one.
    if (native.illegal) {
      if (reversed.below_0x80) found |= IS_TEXT_UNICODE_REVERSE_ASCII16;
      if (reversed.controls) found |= IS_TEXT_UNICODE_REVERSE_CONTROLS;
      if (PassesStatistics(reversed)) found |= IS_TEXT_UNICODE_REVERSE_STATISTICS;
    }
  }

  const INT reported = found & asked;
  if (lpiResult) *lpiResult = reported;
  // Wide text: some native test says so and none of the asked tests
  // speaks against it.
  return (reported & IS_TEXT_UNICODE_UNICODE_MASK) &&
         !(reported & IS_TEXT_UNICODE_NOT_UNICODE_MASK) &&
         !(reported & IS_TEXT_UNICODE_REVERSE_MASK);
}
