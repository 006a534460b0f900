#include <winapi/utf16.h>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace winapi {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

static_assert(sizeof(wchar_t) == sizeof(uint32_t),
              "wide characters are whole code points on this side");

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// Calls put(unit) for each UTF-16 unit of `text`.
template <typename Put>
void ForEachUnit(std::wstring_view text, Put put) {
  for (wchar_t wc : text) {
    uint32_t cp = static_cast<uint32_t>(wc);
    if (cp < 0x10000) {
      put(cp);
    } else if (cp <= 0x10FFFF) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(kReplacement);
    }
  }
}

// Joins the units that get(i) yields for i in [0, count).
template <typename Get>
std::wstring Join(size_t count, Get get) {
  std::wstring out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t unit = get(i);
    if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(get(i + 1))) {
      uint32_t low = get(++i);
      out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) +
                                         (low - 0xDC00)));
    } else {
      out.push_back(static_cast<wchar_t>(unit));
    }
  }
  return out;
}

// The UTF-16LE bytes of `text` at `p`, character by character; returns the
// end.
uint8_t* EncodeUnits(std::wstring_view text, uint8_t* p) {
  for (wchar_t wc : text) {
    uint32_t cp = static_cast<uint32_t>(wc);
    uint32_t unit = cp;
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      const uint32_t high = 0xD800 + (cp >> 10);
      p[0] = static_cast<uint8_t>(high & 0xFF);
      p[1] = static_cast<uint8_t>(high >> 8);
      p += 2;
      unit = 0xDC00 + (cp & 0x3FF);
    } else if (cp > 0x10FFFF) {
      unit = kReplacement;
    }
    p[0] = static_cast<uint8_t>(unit & 0xFF);
    p[1] = static_cast<uint8_t>(unit >> 8);
    p += 2;
  }
  return p;
}

// Stores the eight characters at `in` as UTF-16LE units at `out` when all
// of them lie below U+10000; false (nothing stored) otherwise.
bool EncodeBmpBlock(const wchar_t* in, uint8_t* out) {
#if defined(__SSE2__)
  // Two vectors of four characters. A value below 0x10000 keeps its low
  // half when shifted up and arithmetically back down, and the signed pack
  // then keeps that half exactly; stores are little-endian on x86.
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4));
  const __m128i above = _mm_srli_epi32(_mm_or_si128(low, high), 16);
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(above, _mm_setzero_si128())) != 0xFFFF) {
    return false;
  }
  const __m128i units =
      _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16),
                      _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
  return true;
#else
  // The block is copied out first so that the byte stores cannot alias
  // what is still to be read.
  uint32_t block[8];
  std::memcpy(block, in, sizeof block);
  uint32_t any_high = 0;
  for (uint32_t cp : block) any_high |= cp;
  if (any_high >= 0x10000) return false;
  for (size_t k = 0; k < 8; ++k) {
    out[2 * k] = static_cast<uint8_t>(block[k] & 0xFF);
    out[2 * k + 1] = static_cast<uint8_t>(block[k] >> 8);
  }
  return true;
#endif
}

}  // namespace

size_t Utf16Length(std::wstring_view text) {
  size_t units = text.size();
  for (wchar_t wc : text) {
    uint32_t cp = static_cast<uint32_t>(wc);
    if (cp >= 0x10000 && cp <= 0x10FFFF) ++units;
  }
  return units;
}

size_t EncodeUtf16Le(std::wstring_view text, uint8_t* out) {
  // Every log line passes through here. Text is nearly always made of
  // characters below U+10000, one unit each: a block of eight that holds
  // nothing else is stored as its units' bytes without a branch per
  // character; other blocks go character by character.
  constexpr size_t kBlock = 8;
  const wchar_t* in = text.data();
  const size_t count = text.size();
  uint8_t* p = out;
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    if (!EncodeBmpBlock(in + i, p)) {
      p = EncodeUnits(std::wstring_view(in + i, kBlock), p);
      continue;
    }
    p += 2 * kBlock;
  }
  p = EncodeUnits(std::wstring_view(in + i, count - i), p);
  return static_cast<size_t>(p - out);
}

void AppendUtf16Le(std::wstring_view text, std::string* out) {
  size_t start = out->size();
  out->resize(start + 2 * Utf16Length(text));
  EncodeUtf16Le(text, reinterpret_cast<uint8_t*>(&(*out)[start]));
}

std::string ToUtf16Le(std::wstring_view text) {
  std::string out;
  AppendUtf16Le(text, &out);
  return out;
}

std::wstring FromUtf16Le(const void* bytes, size_t size) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  return Join(size / 2, [b](size_t i) {
    return static_cast<uint32_t>(b[2 * i] | (b[2 * i + 1] << 8));
  });
}

std::u16string ToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(Utf16Length(text));
  ForEachUnit(text, [&out](uint32_t unit) {
    out.push_back(static_cast<char16_t>(unit));
  });
  return out;
}

std::wstring FromUtf16(std::u16string_view units) {
  return Join(units.size(),
              [units](size_t i) { return static_cast<uint32_t>(units[i]); });
}

}  // namespace winapi
