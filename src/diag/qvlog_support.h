// Small pieces the log shares between its files: where the host executable
// lives, the local time texts, and wide formatting into a growing buffer.
#ifndef ZARAZOD_SRC_DIAG_QVLOG_SUPPORT_H_
#define ZARAZOD_SRC_DIAG_QVLOG_SUPPORT_H_

#include <windows.h>

#include <stdarg.h>

#include <string>

#include <zarazod/qvstring.h>

namespace qvlib {
namespace logsupport {

// The full path of the process's executable (not of this module), in
// Windows form; empty when the system cannot say.
CQVString HostExecutablePath();
// That path without its last component (no trailing backslash).
CQVString HostExecutableDirectory();

// `time` as local time through wcsftime with `format`; empty when the time
// cannot be converted.
std::wstring FormatLocalTime(__time64_t time, const wchar_t* format);

// Appends `format` filled with `arguments` (Windows wide conventions). A
// format that cannot be filled appends nothing and gives false. The
// arguments are copied, so the caller's list stays usable.
bool AppendFormatV(std::wstring& out, const wchar_t* format, va_list arguments);
bool AppendFormat(std::wstring& out, const wchar_t* format, ...);

// The size at which the log rotates, for MaxFileSize in MiB. Computed in
// 32 bits, as it always was (4097 MiB wraps to 1 MiB). A limit that comes to
// 0 (MaxFileSize 0, a text that holds no number, 4096 MiB) would rotate after
// every line, one file per line; it is the default limit instead, and
// NoSizeLimitGiven says so.
uint32_t SizeLimitBytes(int32_t megabytes);
bool NoSizeLimitGiven(int32_t megabytes);
constexpr int32_t kDefaultMaxFileSizeMB = 10;

// Keeps the calling thread's last error across a log call: writing a line
// goes through file calls that set it, and callers read it after logging
// a failure.
class LastErrorKeeper {
 public:
  LastErrorKeeper() : saved_(GetLastError()) {}
  ~LastErrorKeeper() { SetLastError(saved_); }
  LastErrorKeeper(const LastErrorKeeper&) = delete;
  LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;
  DWORD saved() const { return saved_; }

 private:
  const DWORD saved_;
};

// Holds a critical section for a scope.
class Lock {
 public:
  explicit Lock(CRITICAL_SECTION* section) : section_(section) {
    EnterCriticalSection(section_);
  }
  ~Lock() { LeaveCriticalSection(section_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  CRITICAL_SECTION* const section_;
};

}  // namespace logsupport
}  // namespace qvlib

#endif  // ZARAZOD_SRC_DIAG_QVLOG_SUPPORT_H_
