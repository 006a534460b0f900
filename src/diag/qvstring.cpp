/*
 * Wraps a std::wstring in an interface of int positions and 1 or 0 results, with null pointers
 * handled in each method that takes text. Searches report through a position argument that is
 * written only on a match. GetBuffer hands out a separate writable copy; edits in it reach the
 * text only through ReleaseBuffer, which then replaces whatever the string holds. Formatting
 * measures first, fills a separate text and changes the string only after success.
 */
#include <zarazod/qvstring.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/qvformatcheck.h"

namespace qvlib {
namespace {

constexpr std::wstring::size_type kNone = std::wstring::npos;

// Positions arrive as signed ints from callers; a negative one matches
// nothing rather than wrapping round to a huge unsigned start.
bool ToStart(int start, const std::wstring& s, std::wstring::size_type* out) {
  // A start equal to the length is allowed: for "abc", 3 is accepted and 4 is refused.
  if (start < 0 || static_cast<std::wstring::size_type>(start) > s.size()) {
    return false;
  }
  *out = static_cast<std::wstring::size_type>(start);
  return true;
}

int StorePosition(std::wstring::size_type found, int* pos) {
  // The caller's position stays as it was when nothing is found.
  if (found == kNone) return 0;
  *pos = static_cast<int>(found);
  return 1;
}

}  // namespace

CQVString::CQVString() : m_pBuffer(nullptr) {}

CQVString::CQVString(const wchar_t* text)
    : m_str(text ? text : L""), m_pBuffer(nullptr) {}

CQVString::CQVString(const CQVString& other)
    : m_str(other.m_str), m_pBuffer(nullptr) {}

CQVString::CQVString(const std::wstring& text)
    : m_str(text), m_pBuffer(nullptr) {}

CQVString::~CQVString() {
  // A buffer still out is taken back first, so it is never leaked.
  ReleaseBuffer();
}

// Only the text is taken over. A buffer handed out by either string stays with that string.
CQVString& CQVString::operator=(const CQVString& other) {
  if (this != &other) m_str = other.m_str;
  return *this;
}

CQVString& CQVString::operator=(const wchar_t* text) {
  if (text == nullptr) {
    m_str.clear();
  } else {
    m_str.assign(text);  // safe when text points into m_str
  }
  return *this;
}

CQVString& CQVString::operator=(const std::wstring& text) {
  m_str = text;
  return *this;
}

CQVString& CQVString::operator+=(const CQVString& other) {
  m_str += other.m_str;
  return *this;
}

CQVString& CQVString::operator+=(const wchar_t* text) {
  if (text != nullptr) m_str.append(text);
  return *this;
}

CQVString& CQVString::operator+=(wchar_t ch) {
  m_str.push_back(ch);
  return *this;
}

int CQVString::GetLength() const { return static_cast<int>(m_str.size()); }

int CQVString::IsEmpty() const { return m_str.empty() ? 1 : 0; }

// An index outside the text gives 0 instead of reading past the end.
wchar_t CQVString::GetAt(int i) const {
  if (i < 0 || static_cast<std::wstring::size_type>(i) >= m_str.size()) {
    return 0;
  }
  return m_str[static_cast<std::wstring::size_type>(i)];
}

const wchar_t* CQVString::GetString() const { return m_str.c_str(); }

wchar_t* CQVString::GetBuffer(int minLength) {
  // A second call before ReleaseBuffer gives the same buffer and ignores minLength, so a larger
  // request does not enlarge it.
  if (m_pBuffer != nullptr) return m_pBuffer;
  size_t capacity = m_str.size();
  if (minLength > 0 && static_cast<size_t>(minLength) > capacity) {
    capacity = static_cast<size_t>(minLength);
  }
  // capacity characters plus the terminator the caller may use, plus one
  // hidden terminator so that a caller who fills every character still
  // leaves a terminated text for ReleaseBuffer.
  m_pBuffer = new wchar_t[capacity + 2];
  std::wmemcpy(m_pBuffer, m_str.c_str(), m_str.size());
  // Everything behind the text is zeroed. For "abc" and a minLength of 10, 12 characters are
  // allocated, 3 copied and 9 set to zero.
  std::wmemset(m_pBuffer + m_str.size(), L'\0', capacity + 2 - m_str.size());
  return m_pBuffer;
}

int CQVString::ReleaseBuffer() {
  if (m_pBuffer == nullptr) return 0;
  wchar_t* buffer = m_pBuffer;
  // Cleared before the assignment, which can throw: the destructor calls this method again and
  // must not find a buffer that is already deleted.
  m_pBuffer = nullptr;
  try {
    // The text ends at the buffer's first NUL; characters behind it are dropped.
    m_str.assign(buffer);
  } catch (...) {
    delete[] buffer;
    throw;
  }
  delete[] buffer;
  return 1;
}

void CQVString::Empty() { m_str.clear(); }

// Null counts as an empty text. The terminators take part in the comparison, so "ab" against "abc"
// compares 0 with 'c' and gives -1.
int CQVString::Compare(const wchar_t* text) const {
  if (text == nullptr) return m_str.empty() ? 0 : 1;
  const wchar_t* mine = m_str.c_str();
  for (size_t i = 0;; ++i) {
    // By unsigned value, whatever the signedness of wchar_t here.
    const auto a = static_cast<uint32_t>(mine[i]);
    const auto b = static_cast<uint32_t>(text[i]);
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

int CQVString::CompareNoCase(const wchar_t* text) const {
  return _wcsicmp(m_str.c_str(), text ? text : L"");
}

int CQVString::Equals(const wchar_t* text) const {
  // Null is neither equal nor unequal: this method and NotEquals both give 0 for it, although
  // Compare treats it as empty.
  if (text == nullptr) return 0;
  return Compare(text) == 0 ? 1 : 0;
}

int CQVString::NotEquals(const wchar_t* text) const {
  if (text == nullptr) return 0;
  return Compare(text) != 0 ? 1 : 0;
}

int CQVString::Find(const wchar_t* text, int* pos, int start) const {
  std::wstring::size_type from;
  if (text == nullptr || pos == nullptr || !ToStart(start, m_str, &from)) {
    return 0;
  }
  return StorePosition(m_str.find(text, from), pos);
}

int CQVString::FindChar(wchar_t ch, int* pos, int start) const {
  std::wstring::size_type from;
  if (pos == nullptr || !ToStart(start, m_str, &from)) return 0;
  return StorePosition(m_str.find(ch, from), pos);
}

int CQVString::FindOneOf(const wchar_t* set, int* pos, int start) const {
  std::wstring::size_type from;
  if (set == nullptr || pos == nullptr || !ToStart(start, m_str, &from)) {
    return 0;
  }
  return StorePosition(m_str.find_first_of(set, from), pos);
}

int CQVString::ReverseFind(wchar_t ch, int* pos) const {
  if (pos == nullptr) return 0;
  return StorePosition(m_str.rfind(ch), pos);
}

int CQVString::Insert(wchar_t ch, int i) {
  // An index equal to the length is valid and appends.
  if (i < 0 || static_cast<std::wstring::size_type>(i) > m_str.size()) {
    return 0;
  }
  m_str.insert(static_cast<std::wstring::size_type>(i), 1, ch);
  return 1;
}

void CQVString::AppendChar(wchar_t ch) { m_str.push_back(ch); }

CQVString CQVString::Left(int n) const {
  if (n <= 0) return CQVString();
  // A count beyond the length gives the whole text, because substr stops at the end.
  return CQVString(m_str.substr(0, static_cast<std::wstring::size_type>(n)));
}

CQVString CQVString::Right(int n) const {
  if (n <= 0) return CQVString();
  const auto count = static_cast<std::wstring::size_type>(n);
  // Keeps the subtraction below from wrapping round when more characters are asked for than there
  // are.
  if (count >= m_str.size()) return CQVString(m_str);
  return CQVString(m_str.substr(m_str.size() - count));
}

CQVString CQVString::Mid(int i) const {
  if (i < 0) i = 0;
  if (static_cast<std::wstring::size_type>(i) >= m_str.size()) {
    return CQVString();
  }
  return CQVString(m_str.substr(static_cast<std::wstring::size_type>(i)));
}

CQVString CQVString::Mid(int i, int n) const {
  // A negative start moves to 0 without shortening the count: Mid(-2, 3) of "abcdef" gives "abc".
  if (i < 0) i = 0;
  if (n <= 0 || static_cast<std::wstring::size_type>(i) >= m_str.size()) {
    return CQVString();
  }
  return CQVString(m_str.substr(static_cast<std::wstring::size_type>(i),
                                static_cast<std::wstring::size_type>(n)));
}

// The result tells whether the arguments were usable, not whether anything matched. A null newText
// deletes the matches; only two nulls give 0.
int CQVString::Replace(const wchar_t* oldText, const wchar_t* newText) {
  if (oldText == nullptr && newText == nullptr) return 0;
  if (oldText == nullptr || *oldText == L'\0') return 1;
  // A copy, so that newText may point into this string while the loop edits it.
  const std::wstring replacement = newText ? newText : L"";
  const auto oldLength = static_cast<long long>(std::wcslen(oldText));
  const auto newLength = static_cast<long long>(replacement.size());
  // The next search starts one past (match + new - old), inside or before
  // the inserted text: a replacement that shrinks the text repeats until
  // nothing matches, so "aaaa" with "aa" -> "a" gives "a".
  std::wstring::size_type from = 0;
  for (;;) {
    const std::wstring::size_type match = m_str.find(oldText, from);
    if (match == kNone) break;
    m_str.replace(match, static_cast<std::wstring::size_type>(oldLength),
                  replacement);
    // Each replacement leaves at least one character less to search, however long the new text is,
    // so the loop ends even when the new text contains the old one. "a" -> "aa" at 0 continues at
    // 0 + 2 - 1 + 1 = 2, behind the insertion.
    long long next = static_cast<long long>(match) + newLength - oldLength + 1;
    // A match near the front can give a negative start: removing "abc" at 0 gives 0 + 0 - 3 + 1 =
    // -2, and the search restarts at 0.
    if (next < 0) next = 0;
    if (static_cast<unsigned long long>(next) > m_str.size()) break;
    from = static_cast<std::wstring::size_type>(next);
  }
  return 1;
}

void CQVString::TrimRight(wchar_t ch) {
  // Removes the whole run of `ch` at the end; a text made of nothing else becomes empty.
  const std::wstring::size_type last = m_str.find_last_not_of(ch);
  if (last == kNone) {
    m_str.clear();
  } else {
    m_str.erase(last + 1);
  }
}

// Gives one token per call and moves `pos` to the next one. "a,,b" with "," gives "a" and pos 3,
// then "b" and pos 4, then 0. Runs of delimiters count as one.
int CQVString::Tokenize(const wchar_t* delimiters, CQVString& token,
                        int& pos) const {
  if (pos < 0) pos = 0;
  const auto from = static_cast<std::wstring::size_type>(pos);
  if (from >= m_str.size()) return 0;
  const wchar_t* set = delimiters ? delimiters : L"";
  const std::wstring::size_type begin = m_str.find_first_not_of(set, from);
  // Only delimiters are left from `pos`: the call still gives 1, with an empty token, and the next
  // one gives 0.
  if (begin == kNone) {
    token.Empty();
    pos = static_cast<int>(m_str.size());
    return 1;
  }
  std::wstring::size_type end = m_str.find_first_of(set, begin);
  if (end == kNone) end = m_str.size();
  token = m_str.substr(begin, end - begin);
  // Delimiters behind the token are skipped now, so "a," ends after "a" with no empty token to
  // follow.
  const std::wstring::size_type after = m_str.find_first_not_of(set, end);
  pos = static_cast<int>(after == kNone ? m_str.size() : after);
  return 1;
}

int CQVString::Format(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = FormatV(format, arguments);
  va_end(arguments);
  return result;
}

// Replaces the text only when formatting succeeds; on 0 the old text stays. Both passes run on
// copies, because reading a va_list uses it up and the second pass needs the arguments from the
// start.
int CQVString::FormatV(const wchar_t* format, va_list arguments) {
  if (format == nullptr || FormatWritesThroughArgument(format)) return 0;
  va_list measuring;
  va_copy(measuring, arguments);
  const int length = _vscwprintf(format, measuring);
  va_end(measuring);
  if (length < 0) return 0;
  // Formatted into a text of its own, so the arguments may point into this
  // string.
  std::wstring formatted(static_cast<size_t>(length) + 1, L'\0');
  va_list filling;
  va_copy(filling, arguments);
  const int written =
      _vsnwprintf(&formatted[0], formatted.size(), format, filling);
  va_end(filling);
  if (written != length) return 0;
  formatted.resize(static_cast<size_t>(length));
  m_str.swap(formatted);
  return 1;
}

int CQVString::AppendFormat(const wchar_t* format, ...) {
  // Formatted apart and appended afterwards, so a failure appends nothing and the arguments may
  // point into this string.
  CQVString piece;
  va_list arguments;
  va_start(arguments, format);
  const int result = piece.FormatV(format, arguments);
  va_end(arguments);
  if (result) m_str += piece.m_str;
  return result;
}

CQVString operator+(const CQVString& a, const CQVString& b) {
  CQVString sum(a);
  sum += b;
  return sum;
}

// A null `b` adds nothing, so the sum is a copy of `a`.
CQVString operator+(const CQVString& a, const wchar_t* b) {
  CQVString sum(a);
  sum += b;
  return sum;
}

CQVString operator+(const wchar_t* a, const CQVString& b) {
  // A null `a` starts the sum as an empty text.
  CQVString sum(a);
  sum += b;
  return sum;
}

}  // namespace qvlib
