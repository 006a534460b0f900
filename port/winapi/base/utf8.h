// UTF-8 steps shared by the code pages, the formatter and file names
// (private to port/winapi). Narrow text on this platform is UTF-8.
#ifndef ZARAZOD_PORT_WINAPI_BASE_UTF8_H_
#define ZARAZOD_PORT_WINAPI_BASE_UTF8_H_

#include <stddef.h>
#include <stdint.h>

namespace winapi {
namespace utf8 {

constexpr uint32_t kReplacement = 0xFFFD;

// Decodes one character from [p, end), p < end. Returns the bytes taken
// (at least 1) and sets *cp. An ill-formed sequence yields U+FFFD, takes
// only its maximal well-formed prefix (so decoding resumes at the first
// byte that broke it), and clears *valid. Overlong forms, encoded
// surrogates and values above U+10FFFF are ill-formed.
inline size_t Decode(const unsigned char* p, const unsigned char* end,
                     uint32_t* cp, bool* valid) {
  unsigned char lead = p[0];
  *valid = true;
  if (lead < 0x80) {
    *cp = lead;
    return 1;
  }
  size_t need;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  uint32_t value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    *cp = kReplacement;
    *valid = false;
    return 1;
  }
  size_t taken = 1;
  for (size_t k = 0; k < need; ++k) {
    if (p + taken >= end) break;
    unsigned char c = p[taken];
    unsigned char lo = k == 0 ? low : 0x80;
    unsigned char hi = k == 0 ? high : 0xBF;
    if (c < lo || c > hi) break;
    value = (value << 6) | (c & 0x3F);
    ++taken;
  }
  if (taken != need + 1) {
    *cp = kReplacement;
    *valid = false;
    return taken;
  }
  *cp = value;
  return taken;
}

// Whether `cp` is a Unicode scalar value (UTF-8 can carry it).
inline bool IsScalar(uint32_t cp) {
  return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// The number of bytes `cp` needs (1 to 4); 0 when it is not a scalar value.
inline size_t EncodedLength(uint32_t cp) {
  if (!IsScalar(cp)) return 0;
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Writes `cp` to out (room for 4 bytes); returns the bytes written, 0 when
// it is not a scalar value.
inline size_t Encode(uint32_t cp, char* out) {
  size_t n = EncodedLength(cp);
  switch (n) {
    case 1:
      out[0] = static_cast<char>(cp);
      break;
    case 2:
      out[0] = static_cast<char>(0xC0 | (cp >> 6));
      out[1] = static_cast<char>(0x80 | (cp & 0x3F));
      break;
    case 3:
      out[0] = static_cast<char>(0xE0 | (cp >> 12));
      out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out[2] = static_cast<char>(0x80 | (cp & 0x3F));
      break;
    case 4:
      out[0] = static_cast<char>(0xF0 | (cp >> 18));
      out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out[3] = static_cast<char>(0x80 | (cp & 0x3F));
      break;
    default:
      break;
  }
  return n;
}

}  // namespace utf8
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_BASE_UTF8_H_
