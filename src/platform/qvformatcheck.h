// Formats are refused before they reach the run-time when they hold a %n
// directive: %n writes through a pointer argument, which Microsoft's
// run-times either do (msvcrt) or end the process for (the universal one),
// while the library promises a failure and an unchanged result instead.
#ifndef ZARAZOD_SRC_PLATFORM_QVFORMATCHECK_H_
#define ZARAZOD_SRC_PLATFORM_QVFORMATCHECK_H_

namespace qvlib {

// Whether `format` (not null) has a %n conversion, in any of its forms
// (flags, width, precision and size prefixes before the n).
bool FormatWritesThroughArgument(const wchar_t* format);

}  // namespace qvlib

#endif  // ZARAZOD_SRC_PLATFORM_QVFORMATCHECK_H_
