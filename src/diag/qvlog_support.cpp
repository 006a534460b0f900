#include "diag/qvlog_support.h"

#include <time.h>
#include <wchar.h>

#include <vector>

#include "platform/qvformatcheck.h"

namespace qvlib {
namespace logsupport {
namespace {

// Room tried first for a formatted text; longer texts are measured and
// formatted again into exactly their size.
constexpr size_t kFirstFormatRoom = 256;

}  // namespace

CQVString HostExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD size = static_cast<DWORD>(buffer.size());
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) return CQVString();
    // A full buffer means the path was cut: try again with more room.
    if (length < size - 1) return CQVString(std::wstring(buffer.data(), length));
    if (buffer.size() > 32768) return CQVString(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

CQVString HostExecutableDirectory() {
  CQVString path = HostExecutablePath();
  int slash = 0;
  if (path.ReverseFind(L'\\', &slash)) return path.Left(slash);
  return path;
}

std::wstring FormatLocalTime(__time64_t time, const wchar_t* format) {
  struct tm local = {};
  if (_localtime64_s(&local, &time) != 0) return std::wstring();
  wchar_t text[256];
  size_t length = wcsftime(text, sizeof text / sizeof text[0], format, &local);
  return std::wstring(text, length);
}

bool AppendFormatV(std::wstring& out, const wchar_t* format, va_list arguments) {
  if (format == nullptr || FormatWritesThroughArgument(format)) return false;
  // Most texts fit the first try, formatted into a buffer of this thread
  // that never shrinks (a string would be cleared to zeros each time).
  thread_local std::vector<wchar_t> first_try(kFirstFormatRoom);
  va_list copy;
  va_copy(copy, arguments);
  int written = _vsnwprintf(first_try.data(), first_try.size(), format, copy);
  va_end(copy);
  if (written >= 0 && static_cast<size_t>(written) < first_try.size()) {
    out.append(first_try.data(), static_cast<size_t>(written));
    return true;
  }
  // Either too long for the first try or not formattable at all: the
  // measurement tells which.
  va_copy(copy, arguments);
  int length = _vscwprintf(format, copy);
  va_end(copy);
  if (length < 0) return false;
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(length) + 1);
  va_copy(copy, arguments);
  written = _vsnwprintf(&out[start], static_cast<size_t>(length) + 1, format, copy);
  va_end(copy);
  if (written != length) {
    out.resize(start);
    return false;
  }
  out.resize(start + static_cast<size_t>(length));
  return true;
}

bool AppendFormat(std::wstring& out, const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  bool ok = AppendFormatV(out, format, arguments);
  va_end(arguments);
  return ok;
}

constexpr uint32_t kBytesPerMiB = 1048576;

bool NoSizeLimitGiven(int32_t megabytes) {
  return static_cast<uint32_t>(megabytes) * kBytesPerMiB == 0;
}

uint32_t SizeLimitBytes(int32_t megabytes) {
  if (NoSizeLimitGiven(megabytes)) megabytes = kDefaultMaxFileSizeMB;
  return static_cast<uint32_t>(megabytes) * kBytesPerMiB;
}

}  // namespace logsupport
}  // namespace qvlib
