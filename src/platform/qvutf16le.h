// Wide text <-> UTF-16LE bytes, for the formats that are UTF-16 by
// definition (log and INI files, key derivation input, the DOM's output).
//
// On Windows wchar_t is a UTF-16 unit, so the bytes are the units
// themselves. Elsewhere wchar_t holds whole code points: characters above
// U+FFFF become surrogate pairs, a well-formed pair read back becomes one
// character again, and a lone surrogate survives both ways as that unit's
// value, so text from a UTF-16 file goes back into it unchanged. Values no
// UTF-16 sequence can carry (above U+10FFFF, or negative) are written as
// U+FFFD.
#ifndef ZARAZOD_SRC_PLATFORM_QVUTF16LE_H_
#define ZARAZOD_SRC_PLATFORM_QVUTF16LE_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

namespace qvlib {

// The number of UTF-16 units `text` needs.
size_t Utf16LeUnits(std::wstring_view text);

// Writes the UTF-16LE bytes of `text` to `out`, which must hold
// 2 * Utf16LeUnits(text) bytes; returns the number of bytes written. No
// terminator is added.
size_t EncodeUtf16Le(std::wstring_view text, uint8_t* out);

// Wide text from `size` bytes of UTF-16LE. An odd last byte is ignored;
// NUL units are kept.
std::wstring DecodeUtf16Le(const void* bytes, size_t size);

}  // namespace qvlib

#endif  // ZARAZOD_SRC_PLATFORM_QVUTF16LE_H_
