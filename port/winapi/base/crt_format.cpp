// The C run-time's formatting entry points over the one engine. Each takes
// its own copy of the argument list, so the caller's list is left as it
// was (on this ABI) and a caller that measures and then writes with the
// same list still works.
#include <errno.h>
#include <limits.h>

#include <winapi/crt.h>

#include "format_engine.h"

namespace winapi {
namespace {

// Runs the engine into `buffer` (at most `capacity` characters, no
// terminator). Returns the full length, or -1 for a bad format or a text
// longer than an int can count.
template <typename CharT>
long long Run(CharT* buffer, size_t capacity, const CharT* format,
              va_list args) {
  FormatSink<CharT> sink(buffer, capacity);
  va_list copy;
  va_copy(copy, args);
  bool ok = FormatInto(format, copy, &sink);
  va_end(copy);
  if (!ok || sink.total() > static_cast<size_t>(INT_MAX)) return -1;
  return static_cast<long long>(sink.total());
}

template <typename CharT>
int Measure(const CharT* format, va_list args) {
  if (!format) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(Run<CharT>(nullptr, 0, format, args));
}

// The _vsnwprintf rule: terminated when shorter than count, unterminated
// when exactly count, -1 when longer. A null buffer with a count of 0
// measures.
template <typename CharT>
int WriteCounted(CharT* buffer, size_t count, const CharT* format,
                 va_list args) {
  if (!format || (!buffer && count != 0)) {
    errno = EINVAL;
    return -1;
  }
  long long length = Run(buffer, count, format, args);
  if (length < 0) {
    // A bad format leaves an empty text rather than a fragment.
    if (count > 0) buffer[0] = 0;
    return -1;
  }
  if (!buffer) return static_cast<int>(length);
  size_t written = static_cast<size_t>(length);
  if (written < count) {
    buffer[written] = 0;
    return static_cast<int>(length);
  }
  return written == count ? static_cast<int>(length) : -1;
}

// The secure rule: always terminated; anything that does not fit leaves
// an empty buffer.
template <typename CharT>
int WriteSecure(CharT* buffer, size_t size, const CharT* format,
                va_list args) {
  if (!buffer || size == 0 || !format) {
    if (buffer && size > 0) buffer[0] = 0;
    errno = EINVAL;
    return -1;
  }
  long long length = Run(buffer, size, format, args);
  if (length < 0 || static_cast<size_t>(length) >= size) {
    buffer[0] = 0;
    errno = length < 0 ? EINVAL : ERANGE;
    return -1;
  }
  buffer[length] = 0;
  return static_cast<int>(length);
}

}  // namespace
}  // namespace winapi

extern "C" {

int _vscwprintf(const wchar_t* format, va_list argptr) {
  return winapi::Measure(format, argptr);
}

int _scwprintf(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int result = winapi::Measure(format, args);
  va_end(args);
  return result;
}

int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format,
                va_list argptr) {
  return winapi::WriteCounted(buffer, count, format, argptr);
}

int _snwprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int result = winapi::WriteCounted(buffer, count, format, args);
  va_end(args);
  return result;
}

int vswprintf_s(wchar_t* buffer, size_t numberOfElements,
                const wchar_t* format, va_list argptr) {
  return winapi::WriteSecure(buffer, numberOfElements, format, argptr);
}

int swprintf_s(wchar_t* buffer, size_t numberOfElements, const wchar_t* format,
               ...) {
  va_list args;
  va_start(args, format);
  int result = winapi::WriteSecure(buffer, numberOfElements, format, args);
  va_end(args);
  return result;
}

int _vscprintf(const char* format, va_list argptr) {
  return winapi::Measure(format, argptr);
}

int _vsnprintf(char* buffer, size_t count, const char* format,
               va_list argptr) {
  return winapi::WriteCounted(buffer, count, format, argptr);
}

}  // extern "C"

extern "C" int _scprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = winapi::Measure(format, args);
  va_end(args);
  return result;
}

extern "C" int _snprintf(char* buffer, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = winapi::WriteCounted(buffer, count, format, args);
  va_end(args);
  return result;
}
