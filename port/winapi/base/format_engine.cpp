#include "format_engine.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <type_traits>

#include "utf8.h"

namespace winapi {
namespace {

enum class Size {
  kDefault,
  kChar,      // hh
  kShort,     // h
  kLong,      // l: Windows' long, 32 bits
  kLongLong,  // ll, I64
  kInt32,     // I32
  kPointer,   // I, z, t, j
  kLongDouble,  // L
  kWide,      // w
};

struct Directive {
  bool left = false;   // -
  bool plus = false;   // +
  bool space = false;  // ' '
  bool alt = false;    // #
  bool zero = false;   // 0
  size_t width = 0;
  bool has_precision = false;
  size_t precision = 0;
  Size size = Size::kDefault;
};

constexpr size_t kMaxField = 0x7FFFFFFF;

template <typename CharT>
bool IsDigit(CharT c) {
  return c >= '0' && c <= '9';
}

// Reads a run of decimal digits; false when it overflows a field.
template <typename CharT>
bool ReadNumber(const CharT*& p, size_t* value) {
  size_t n = 0;
  while (IsDigit(*p)) {
    n = n * 10 + static_cast<size_t>(*p - '0');
    if (n > kMaxField) return false;
    ++p;
  }
  *value = n;
  return true;
}

// The end of the literal text at `p`: the next '%' or the terminator. Most
// characters lie above '%' (0x25), so one comparison settles each of them;
// formats are mostly literal text.
template <typename CharT>
const CharT* SkipLiteral(const CharT* p) {
  for (;; ++p) {
    const CharT c = *p;
    if (c > '%') continue;
    if (c == '%' || c == 0) return p;
  }
}

template <typename CharT>
void PadLeft(FormatSink<CharT>* sink, const Directive& d, size_t length) {
  if (!d.left && d.width > length) sink->Fill(' ', d.width - length);
}

template <typename CharT>
void PadRight(FormatSink<CharT>* sink, const Directive& d, size_t length) {
  if (d.left && d.width > length) sink->Fill(' ', d.width - length);
}

// "00" to "99": decimal digits go two at a time, halving the divisions.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324"
    "25262728293031323334353637383940414243444546474849"
    "50515253545556575859606162636465666768697071727374"
    "75767778798081828384858687888990919293949596979899";

// The number of digits of `value` in `base` (10, 16 or 8); zero has none
// (the precision supplies it).
size_t CountDigits(uint64_t value, unsigned base) {
  if (value == 0) return 0;
  if (base == 10) {
    size_t count = 1;
    for (uint64_t limit = 10; count < 20 && value >= limit; limit *= 10) ++count;
    return count;
  }
  const unsigned bits = 64 - static_cast<unsigned>(__builtin_clzll(value));
  const unsigned bits_per_digit = base == 16 ? 4 : 3;
  return (bits + bits_per_digit - 1) / bits_per_digit;
}

// Writes the decimal digits of `value` right to left, ending just before
// `end`.
template <typename CharT, typename Unsigned>
void WriteDecimalDigits(Unsigned value, CharT* end) {
  while (value >= 100) {
    const unsigned pair = static_cast<unsigned>(value % 100);
    value /= 100;
    end -= 2;
    end[0] = static_cast<CharT>(kDigitPairs[2 * pair]);
    end[1] = static_cast<CharT>(kDigitPairs[2 * pair + 1]);
  }
  if (value >= 10) {
    end[-2] = static_cast<CharT>(kDigitPairs[2 * value]);
    end[-1] = static_cast<CharT>(kDigitPairs[2 * value + 1]);
  } else if (value > 0) {
    end[-1] = static_cast<CharT>('0' + value);
  }
}

// Writes the CountDigits(value, base) digits of `value` right to left,
// ending just before `end`. Each base has its own loop so that the
// division is by a constant, which the compiler turns into multiplications
// and shifts.
template <typename CharT>
void WriteDigits(uint64_t value, unsigned base, bool upper, CharT* end) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  switch (base) {
    case 16:
      for (; value != 0; value >>= 4) *--end = static_cast<CharT>(set[value & 0xF]);
      break;
    case 8:
      for (; value != 0; value >>= 3) *--end = static_cast<CharT>(set[value & 0x7]);
      break;
    default:
      // Most values fit 32 bits, whose divisions are the cheaper.
      if (value <= UINT32_MAX) {
        WriteDecimalDigits(static_cast<uint32_t>(value), end);
      } else {
        WriteDecimalDigits(value, end);
      }
      break;
  }
}

template <typename CharT>
void PutInteger(FormatSink<CharT>* sink, const Directive& d,
                uint64_t magnitude, bool negative, bool is_signed,
                unsigned base, bool upper) {
  const size_t count = CountDigits(magnitude, base);
  size_t precision = d.has_precision ? d.precision : 1;
  if (base == 8 && d.alt && precision <= count) precision = count + 1;

  char prefix[2];
  size_t prefix_length = 0;
  if (negative) {
    prefix[prefix_length++] = '-';
  } else if (is_signed && d.plus) {
    prefix[prefix_length++] = '+';
  } else if (is_signed && d.space) {
    prefix[prefix_length++] = ' ';
  }
  if (base == 16 && d.alt && magnitude != 0) {
    prefix[prefix_length++] = '0';
    prefix[prefix_length++] = upper ? 'X' : 'x';
  }

  size_t zeros = precision > count ? precision - count : 0;
  size_t length = prefix_length + zeros + count;
  if (d.zero && !d.left && !d.has_precision && d.width > length) {
    zeros += d.width - length;
    length = d.width;
  }
  PadLeft(sink, d, length);
  sink->Append(prefix, prefix_length);
  sink->Fill('0', zeros);
  // The digits go straight into the buffer where they fit; only a text cut
  // short takes them through a copy.
  if (CharT* place = sink->Place(count)) {
    WriteDigits(magnitude, base, upper, place + count);
    sink->Commit(count);
  } else {
    CharT digits[24];
    WriteDigits(magnitude, base, upper, digits + count);
    sink->Append(digits, count);
  }
  PadRight(sink, d, length);
}

// Narrow (UTF-8) text into a wide sink: width and precision count the wide
// characters produced.
void PutText(FormatSink<wchar_t>* sink, const Directive& d, const char* text) {
  const unsigned char* begin = reinterpret_cast<const unsigned char*>(text);
  size_t limit = d.has_precision ? d.precision : kMaxField;
  size_t bytes = strnlen(text, limit < kMaxField ? limit * 4 : SIZE_MAX);
  const unsigned char* end = begin + bytes;
  size_t length = 0;
  for (const unsigned char* p = begin; p < end && length < limit; ++length) {
    uint32_t cp;
    bool valid;
    p += utf8::Decode(p, end, &cp, &valid);
  }
  PadLeft(sink, d, length);
  size_t written = 0;
  for (const unsigned char* p = begin; p < end && written < length; ++written) {
    uint32_t cp;
    bool valid;
    p += utf8::Decode(p, end, &cp, &valid);
    sink->Put(static_cast<wchar_t>(cp));
  }
  PadRight(sink, d, length);
}

// Wide text into a wide sink.
void PutText(FormatSink<wchar_t>* sink, const Directive& d,
             const wchar_t* text) {
  size_t length = d.has_precision ? wcsnlen(text, d.precision) : wcslen(text);
  PadLeft(sink, d, length);
  sink->Append(text, length);
  PadRight(sink, d, length);
}

// Narrow text into a narrow sink: bytes.
void PutText(FormatSink<char>* sink, const Directive& d, const char* text) {
  size_t length = d.has_precision ? strnlen(text, d.precision) : strlen(text);
  PadLeft(sink, d, length);
  sink->Append(text, length);
  PadRight(sink, d, length);
}

// Wide text into a narrow sink as UTF-8: width and precision count bytes,
// and a character that does not fit whole within the precision is left
// out. Characters UTF-8 cannot carry become '?'.
void PutText(FormatSink<char>* sink, const Directive& d, const wchar_t* text) {
  size_t limit = d.has_precision ? d.precision : SIZE_MAX;
  size_t length = 0;
  size_t chars = 0;
  for (const wchar_t* p = text; *p; ++p, ++chars) {
    size_t n = utf8::EncodedLength(static_cast<uint32_t>(*p));
    if (n == 0) n = 1;
    if (length + n > limit) break;
    length += n;
  }
  PadLeft(sink, d, length);
  for (size_t i = 0; i < chars; ++i) {
    char bytes[4];
    size_t n = utf8::Encode(static_cast<uint32_t>(text[i]), bytes);
    if (n == 0) {
      bytes[0] = '?';
      n = 1;
    }
    sink->Append(bytes, n);
  }
  PadRight(sink, d, length);
}

// One character as text of one character.
template <typename CharT>
void PutCharacter(FormatSink<CharT>* sink, const Directive& d, bool wide,
                  int value) {
  if constexpr (std::is_same_v<CharT, wchar_t>) {
    wchar_t c;
    if (wide) {
      c = static_cast<wchar_t>(value);
    } else {
      // A lone byte is a whole UTF-8 character only below 0x80.
      unsigned char byte = static_cast<unsigned char>(value);
      c = byte < 0x80 ? static_cast<wchar_t>(byte) : wchar_t{0xFFFD};
    }
    PadLeft(sink, d, 1);
    sink->Put(c);
    PadRight(sink, d, 1);
  } else {
    char bytes[4];
    size_t n = 1;
    if (wide) {
      n = utf8::Encode(static_cast<uint32_t>(value), bytes);
      if (n == 0) {
        bytes[0] = '?';
        n = 1;
      }
    } else {
      bytes[0] = static_cast<char>(value);
    }
    PadLeft(sink, d, n);
    sink->Append(bytes, n);
    PadRight(sink, d, n);
  }
}

// Floating conversions: the digits come from the C library through a
// rebuilt narrow directive, so rounding and special values are its own.
template <typename CharT>
bool PutFloat(FormatSink<CharT>* sink, const Directive& d, char conversion,
              bool long_double, double value, long double long_value) {
  char directive[48];
  char* q = directive;
  *q++ = '%';
  if (d.left) *q++ = '-';
  if (d.plus) *q++ = '+';
  if (d.space) *q++ = ' ';
  if (d.alt) *q++ = '#';
  if (d.zero) *q++ = '0';
  q += snprintf(q, 12, "%zu", d.width);
  if (d.has_precision) q += snprintf(q, 13, ".%zu", d.precision);
  if (long_double) *q++ = 'L';
  *q++ = conversion;
  *q = '\0';

  char small[128];
  int n = long_double ? snprintf(small, sizeof small, directive, long_value)
                      : snprintf(small, sizeof small, directive, value);
  if (n < 0) return false;
  if (static_cast<size_t>(n) < sizeof small) {
    sink->Append(small, static_cast<size_t>(n));
    return true;
  }
  std::string large(static_cast<size_t>(n) + 1, '\0');
  if (long_double) {
    snprintf(&large[0], large.size(), directive, long_value);
  } else {
    snprintf(&large[0], large.size(), directive, value);
  }
  sink->Append(large.data(), static_cast<size_t>(n));
  return true;
}

// Whether a character or string directive takes wide text. Without a size
// the lower-case letter takes the format's own kind and the upper-case one
// the other kind; "h" is always narrow, "l" and "w" always wide. False for a
// size that means nothing here.
template <bool kWideFormat>
bool TakesWideText(Size size, bool lower_case, bool* wide) {
  switch (size) {
    case Size::kDefault:
      *wide = lower_case == kWideFormat;
      return true;
    case Size::kShort:
      *wide = false;
      return true;
    case Size::kLong:
    case Size::kWide:
      *wide = true;
      return true;
    default:
      return false;
  }
}

}  // namespace

template <typename CharT>
bool FormatInto(const CharT* format, va_list args, FormatSink<CharT>* sink) {
  constexpr bool kWideFormat = std::is_same_v<CharT, wchar_t>;
  const CharT* p = format;
  while (*p) {
    if (*p != '%') {
      const CharT* run = p;
      p = SkipLiteral(p);
      sink->Append(run, static_cast<size_t>(p - run));
      continue;
    }
    ++p;
    Directive d;
    for (;; ++p) {
      if (*p == '-') {
        d.left = true;
      } else if (*p == '+') {
        d.plus = true;
      } else if (*p == ' ') {
        d.space = true;
      } else if (*p == '#') {
        d.alt = true;
      } else if (*p == '0') {
        d.zero = true;
      } else {
        break;
      }
    }
    if (*p == '*') {
      ++p;
      int width = va_arg(args, int);
      if (width < 0) {
        d.left = true;
        d.width = static_cast<size_t>(-static_cast<int64_t>(width));
      } else {
        d.width = static_cast<size_t>(width);
      }
    } else if (!ReadNumber(p, &d.width)) {
      return false;
    }
    if (d.width > kMaxField) return false;
    if (*p == '.') {
      ++p;
      d.has_precision = true;
      if (*p == '*') {
        ++p;
        int precision = va_arg(args, int);
        if (precision < 0) {
          d.has_precision = false;
        } else {
          d.precision = static_cast<size_t>(precision);
        }
      } else if (!ReadNumber(p, &d.precision)) {
        return false;
      }
    }
    switch (*p) {
      case 'h':
        ++p;
        d.size = Size::kShort;
        if (*p == 'h') {
          ++p;
          d.size = Size::kChar;
        }
        break;
      case 'l':
        ++p;
        d.size = Size::kLong;
        if (*p == 'l') {
          ++p;
          d.size = Size::kLongLong;
        }
        break;
      case 'I':
        ++p;
        if (p[0] == '6' && p[1] == '4') {
          p += 2;
          d.size = Size::kLongLong;
        } else if (p[0] == '3' && p[1] == '2') {
          p += 2;
          d.size = Size::kInt32;
        } else {
          d.size = Size::kPointer;
        }
        break;
      case 'z':
      case 't':
      case 'j':
        ++p;
        d.size = Size::kPointer;
        break;
      case 'L':
        ++p;
        d.size = Size::kLongDouble;
        break;
      case 'w':
        ++p;
        d.size = Size::kWide;
        break;
      default:
        break;
    }

    const CharT conversion = *p;
    if (conversion == '\0') return false;  // truncated directive
    ++p;
    switch (conversion) {
      case 'd':
      case 'i': {
        int64_t value;
        switch (d.size) {
          case Size::kDefault:
          case Size::kLong:
          case Size::kInt32:
            value = va_arg(args, int);
            break;
          case Size::kShort:
            value = static_cast<short>(va_arg(args, int));
            break;
          case Size::kChar:
            value = static_cast<signed char>(va_arg(args, int));
            break;
          case Size::kLongLong:
            value = va_arg(args, long long);
            break;
          case Size::kPointer:
            value = va_arg(args, intptr_t);
            break;
          default:
            return false;
        }
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value)
                                       : static_cast<uint64_t>(value);
        PutInteger(sink, d, magnitude, value < 0, true, 10, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        uint64_t value;
        switch (d.size) {
          case Size::kDefault:
          case Size::kLong:
          case Size::kInt32:
            value = va_arg(args, unsigned int);
            break;
          case Size::kShort:
            value = static_cast<unsigned short>(va_arg(args, unsigned int));
            break;
          case Size::kChar:
            value = static_cast<unsigned char>(va_arg(args, unsigned int));
            break;
          case Size::kLongLong:
            value = va_arg(args, unsigned long long);
            break;
          case Size::kPointer:
            value = va_arg(args, uintptr_t);
            break;
          default:
            return false;
        }
        unsigned base = conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16;
        PutInteger(sink, d, value, false, false, base, conversion == 'X');
        break;
      }
      case 'c':
      case 'C': {
        bool wide;
        if (!TakesWideText<kWideFormat>(d.size, conversion == 'c', &wide)) return false;
        PutCharacter(sink, d, wide, va_arg(args, int));
        break;
      }
      case 's':
      case 'S': {
        bool wide;
        if (!TakesWideText<kWideFormat>(d.size, conversion == 's', &wide)) return false;
        if (wide) {
          const wchar_t* text = va_arg(args, const wchar_t*);
          PutText(sink, d, text ? text : L"(null)");
        } else {
          const char* text = va_arg(args, const char*);
          PutText(sink, d, text ? text : "(null)");
        }
        break;
      }
      case 'p': {
        if (d.size != Size::kDefault) return false;
        uintptr_t value = reinterpret_cast<uintptr_t>(va_arg(args, void*));
        Directive fixed;
        fixed.left = d.left;
        fixed.width = d.width;
        fixed.alt = d.alt;
        fixed.has_precision = true;
        fixed.precision = 2 * sizeof(void*);
        PutInteger(sink, fixed, value, false, false, 16, true);
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        bool long_double = d.size == Size::kLongDouble;
        if (!long_double && d.size != Size::kDefault && d.size != Size::kLong)
          return false;
        double value = 0;
        long double long_value = 0;
        if (long_double) {
          long_value = va_arg(args, long double);
        } else {
          value = va_arg(args, double);
        }
        if (!PutFloat(sink, d, static_cast<char>(conversion), long_double,
                      value, long_value))
          return false;
        break;
      }
      case '%':
        sink->Put('%');
        break;
      default:
        // %n and anything unknown.
        return false;
    }
  }
  return true;
}

template bool FormatInto<wchar_t>(const wchar_t*, va_list,
                                  FormatSink<wchar_t>*);
template bool FormatInto<char>(const char*, va_list, FormatSink<char>*);

}  // namespace winapi
