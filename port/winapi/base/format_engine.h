// The one printf engine behind every formatting function of the C run-time
// here (private to base/). It walks the format once and hands characters
// to a sink that counts them all and stores as many as fit, so measuring
// and writing are the same code and a caller learns the full length from a
// single pass.
#ifndef ZARAZOD_PORT_WINAPI_BASE_FORMAT_ENGINE_H_
#define ZARAZOD_PORT_WINAPI_BASE_FORMAT_ENGINE_H_

#include <stdarg.h>
#include <stddef.h>

namespace winapi {

template <typename CharT>
class FormatSink {
 public:
  // Stores the first `capacity` characters into `buffer` (which may be
  // null when capacity is 0); counts every character.
  FormatSink(CharT* buffer, size_t capacity)
      : buffer_(buffer), capacity_(buffer ? capacity : 0) {}

  void Put(CharT c) {
    if (total_ < capacity_) buffer_[total_] = c;
    ++total_;
  }
  void Fill(CharT c, size_t count) {
    // Only the part that is stored costs a loop, so measuring a wide field
    // stays cheap.
    size_t stored = total_ < capacity_ ? capacity_ - total_ : 0;
    if (stored > count) stored = count;
    for (size_t i = 0; i < stored; ++i) buffer_[total_ + i] = c;
    total_ += count;
  }
  template <typename SourceChar>
  void Append(const SourceChar* text, size_t count) {
    // One bounds test per run, not per character: every literal run and
    // every %s goes through here.
    size_t stored = total_ < capacity_ ? capacity_ - total_ : 0;
    if (stored > count) stored = count;
    CharT* out = buffer_ + total_;
    for (size_t i = 0; i < stored; ++i) out[i] = static_cast<CharT>(text[i]);
    total_ += count;
  }

  // Where the next `count` characters go when all of them are stored, else
  // null. A caller that writes them there then calls Commit(count).
  CharT* Place(size_t count) {
    return total_ < capacity_ && capacity_ - total_ >= count ? buffer_ + total_
                                                             : nullptr;
  }
  void Commit(size_t count) { total_ += count; }

  size_t total() const { return total_; }

 private:
  CharT* const buffer_;
  const size_t capacity_;
  size_t total_ = 0;
};

// Formats with the Microsoft conventions described in winapi/crt.h. In a
// wide format (CharT wchar_t) %s and %c are wide and %S and %C narrow; in a
// narrow one (CharT char) it is the other way round. Narrow text is UTF-8.
// Returns false for a format that cannot be formatted (%n, an unknown
// conversion, a truncated directive); the sink then holds a partial text.
// `args` is consumed.
template <typename CharT>
bool FormatInto(const CharT* format, va_list args, FormatSink<CharT>* sink);

extern template bool FormatInto<wchar_t>(const wchar_t*, va_list,
                                         FormatSink<wchar_t>*);
extern template bool FormatInto<char>(const char*, va_list, FormatSink<char>*);

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_BASE_FORMAT_ENGINE_H_
