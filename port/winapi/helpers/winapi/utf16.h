// Wide text <-> UTF-16 at the byte boundary.
//
// wchar_t holds whole code points here (UTF-32), while the formats that are
// UTF-16 by definition (log and INI files, key derivation input, the DOM's
// UTF-16 output) need 16-bit units. Writing splits characters above U+FFFF
// into surrogate pairs; reading joins a well-formed pair again. A lone
// surrogate survives both ways as that code unit's value, so text that came
// from a UTF-16 file goes back into it unchanged. Values that no UTF-16
// unit sequence can carry (above U+10FFFF, or negative) are written as
// U+FFFD.
//
// Every function is pure and safe from any thread.
#ifndef ZARAZOD_PORT_WINAPI_UTF16_H_
#define ZARAZOD_PORT_WINAPI_UTF16_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

namespace winapi {

// The number of UTF-16 units that `text` needs.
size_t Utf16Length(std::wstring_view text);

// Writes the UTF-16LE bytes of `text` to `out`, which must hold
// 2 * Utf16Length(text) bytes; returns the number of bytes written. No
// terminator is added.
size_t EncodeUtf16Le(std::wstring_view text, uint8_t* out);

// The UTF-16LE bytes of `text` (no terminator), appended to `*out` or
// returned.
void AppendUtf16Le(std::wstring_view text, std::string* out);
std::string ToUtf16Le(std::wstring_view text);

// Wide text from `size` bytes of UTF-16LE. An odd last byte is ignored.
// NUL units are kept: callers that want C-string semantics cut at the first
// one themselves.
std::wstring FromUtf16Le(const void* bytes, size_t size);

// The same conversions with 16-bit units in memory.
std::u16string ToUtf16(std::wstring_view text);
std::wstring FromUtf16(std::u16string_view units);

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_UTF16_H_
