#include "diag/qvlog_line.h"

#include <limits.h>
#include <wchar.h>

#include <algorithm>

#include "platform/qvformatcheck.h"

namespace qvlib {
namespace logsupport {
namespace {

// Room tried first for a formatted text; longer texts are measured and
// formatted again into exactly their size.
constexpr size_t kFirstFormatRoom = 256;

}  // namespace

std::wstring_view LineStamp(__time64_t time) {
  // One thread-local object, so that a line looks the thread's storage up
  // once (inside the shared module each look-up is a call).
  struct Cached {
    __time64_t time = LLONG_MIN;
    size_t length = 0;
    wchar_t text[kMaxLineStamp + 1];
  };
  thread_local Cached cached;
  if (time != cached.time) {
    struct tm local = {};
    cached.length = 0;
    if (_localtime64_s(&local, &time) == 0) {
      cached.length = wcsftime(cached.text, sizeof cached.text / sizeof cached.text[0],
                               L"%Y-%m-%d %H:%M:%S", &local);
    }
    cached.time = time;
  }
  return std::wstring_view(cached.text, cached.length);
}

LineText::LineText()
    : buffer_(new wchar_t[kStampRoom + kFirstFormatRoom]),
      capacity_(kStampRoom + kFirstFormatRoom),
      size_(0) {
  std::fill(buffer_.get(), buffer_.get() + kStampRoom, L' ');
  SetSize(kStampRoom);
}

LineText& LineText::ForThisThread() {
  thread_local LineText line;
  line.Clear();
  return line;
}

void LineText::Reserve(size_t more) {
  if (capacity_ - size_ > more) return;
  size_t capacity = capacity_ * 2;
  if (capacity - size_ <= more) capacity = size_ + more + 1;
  std::unique_ptr<wchar_t[]> grown(new wchar_t[capacity]);
  std::copy(buffer_.get(), buffer_.get() + size_ + 1, grown.get());
  buffer_ = std::move(grown);
  capacity_ = capacity;
}

LineText& LineText::operator+=(std::wstring_view text) {
  Reserve(text.size());
  std::copy(text.begin(), text.end(), buffer_.get() + size_);
  SetSize(size_ + text.size());
  return *this;
}

bool LineText::AppendFormatV(const wchar_t* format, va_list arguments) {
  if (format == nullptr || FormatWritesThroughArgument(format)) return false;
  // Most texts fit the first try, formatted right behind the text.
  Reserve(kFirstFormatRoom);
  const size_t room = capacity_ - size_;
  va_list copy;
  va_copy(copy, arguments);
  int written = _vsnwprintf(buffer_.get() + size_, room, format, copy);
  va_end(copy);
  if (written >= 0 && static_cast<size_t>(written) < room) {
    SetSize(size_ + static_cast<size_t>(written));
    return true;
  }
  // Either too long for the first try or not formattable at all: the
  // measurement tells which. A failed try may have left characters behind
  // the text; the terminator cuts them off again.
  SetSize(size_);
  va_copy(copy, arguments);
  const int length = _vscwprintf(format, copy);
  va_end(copy);
  if (length < 0) return false;
  Reserve(static_cast<size_t>(length));
  va_copy(copy, arguments);
  written = _vsnwprintf(buffer_.get() + size_, static_cast<size_t>(length) + 1, format, copy);
  va_end(copy);
  if (written != length) {
    SetSize(size_);
    return false;
  }
  SetSize(size_ + static_cast<size_t>(length));
  return true;
}

bool LineText::AppendFormat(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const bool ok = AppendFormatV(format, arguments);
  va_end(arguments);
  return ok;
}

std::wstring_view LineText::Raw() const {
  return std::wstring_view(buffer_.get() + kStampRoom, size_ - kStampRoom);
}

std::wstring_view LineText::Stamped(__time64_t time) {
  const std::wstring_view stamp = LineStamp(time);
  // The room holds the longest stamp with its brackets, so the stamp is
  // written right in front of the text.
  const size_t start = kStampRoom - (stamp.size() + 3);
  wchar_t* p = buffer_.get() + start;
  *p++ = L'[';
  p = std::copy(stamp.begin(), stamp.end(), p);
  *p++ = L']';
  *p = L' ';
  return std::wstring_view(buffer_.get() + start, size_ - start);
}

void LineText::CutAtNul() {
  const std::wstring_view text = Raw();
  const size_t nul = text.find(L'\0');
  if (nul != std::wstring_view::npos) SetSize(kStampRoom + nul);
}

}  // namespace logsupport
}  // namespace qvlib
