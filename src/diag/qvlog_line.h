// The text of a log line as it is built and stamped.
#ifndef ZARAZOD_SRC_DIAG_QVLOG_LINE_H_
#define ZARAZOD_SRC_DIAG_QVLOG_LINE_H_

#include <windows.h>

#include <stdarg.h>

#include <memory>
#include <string_view>

namespace qvlib {
namespace logsupport {

// The longest text LineStamp gives.
constexpr size_t kMaxLineStamp = 63;

// `time` as local time in the line stamp's form, "YYYY-MM-DD hh:mm:ss"
// (empty when it cannot be converted). The text of the latest second is
// kept per thread, so the C library converts each second once; a change of
// the time zone rules therefore shows from the next second on. The view
// stays valid until the thread's next call.
std::wstring_view LineStamp(__time64_t time);

// The text of one line, built in place: characters are appended behind
// room kept free in front, where "[stamp] " goes once the line is written.
// The time is read only then, after the rotation check, and the line is
// never copied to get its stamp in front of it; formatted text goes
// straight into the buffer as well. The text is always terminated.
class LineText {
 public:
  LineText();
  LineText(const LineText&) = delete;
  LineText& operator=(const LineText&) = delete;

  // The calling thread's line, emptied. The log builds one line at a time
  // per thread: it starts a line only under its lock and writes it before
  // it starts another.
  static LineText& ForThisThread();

  LineText& operator+=(std::wstring_view text);
  LineText& operator+=(wchar_t c) { return *this += std::wstring_view(&c, 1); }
  // AppendFormatV's rules: a format that cannot be filled appends nothing
  // and gives false; the caller's argument list stays usable.
  bool AppendFormatV(const wchar_t* format, va_list arguments);
  bool AppendFormat(const wchar_t* format, ...);

  // The characters appended so far.
  size_t size() const { return size_ - kStampRoom; }
  void Clear() { SetSize(kStampRoom); }
  // Ends the text at its first NUL, where writing it would end anyway.
  void CutAtNul();

  // The appended characters, as they are. The view ends with the text, so
  // its data() is terminated.
  std::wstring_view Raw() const;
  // "[" LineStamp(time) "] " and the appended characters; terminated too.
  std::wstring_view Stamped(__time64_t time);

 private:
  static constexpr size_t kStampRoom = kMaxLineStamp + 3;
  // Room for `more` characters and the terminator behind the text.
  void Reserve(size_t more);
  void SetSize(size_t size) {
    size_ = size;
    buffer_[size_] = L'\0';
  }

  std::unique_ptr<wchar_t[]> buffer_;
  size_t capacity_;  // characters, the terminator's place included
  size_t size_;      // characters in use, the stamp's room included
};

}  // namespace logsupport
}  // namespace qvlib

#endif  // ZARAZOD_SRC_DIAG_QVLOG_LINE_H_
