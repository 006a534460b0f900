// WideToUtf8: wide text to UTF-8 for the libxml2 boundary.
#ifndef ZARAZOD_SRC_PLATFORM_QVWIDETOUTF8_H_
#define ZARAZOD_SRC_PLATFORM_QVWIDETOUTF8_H_

#include <windows.h>

namespace qvlib {

// Encodes `count` wide characters of `text` into `buffer` and returns the
// number of bytes written; no terminator is added. Returns 0 when count or
// capacity is 0 (or negative), or when the encoding needs more than
// `capacity` bytes (the buffer's content is then unspecified).
//
// Each character is encoded on its own: up to U+007F one byte, up to
// U+07FF two, up to U+FFFF three, and above that four, since wchar_t holds
// whole code points here. A surrogate pair that still arrives as two units
// becomes the one 4-byte sequence of its character; a lone surrogate or a
// value beyond U+10FFFF becomes U+FFFD (three bytes, as the unit itself
// would take). The output is therefore always well-formed UTF-8.
//
// Three bytes per character no longer always suffice: a buffer of
// WideToUtf8Size(text, count) bytes, or four per character, always does.
int WideToUtf8(const wchar_t* text, int count, char* buffer, int capacity);

// The number of bytes WideToUtf8 writes for the same text.
int WideToUtf8Size(const wchar_t* text, int count);

}  // namespace qvlib

#endif  // ZARAZOD_SRC_PLATFORM_QVWIDETOUTF8_H_
