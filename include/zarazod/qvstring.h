// CQVString: the module's wide string, shared with hosts.
#ifndef ZARAZOD_QVSTRING_H_
#define ZARAZOD_QVSTRING_H_

#include <stdarg.h>

#include <string>

#include <zarazod/export.h>
#include <zarazod/wintypes.h>

namespace qvlib {

// A wide string with searching, formatting, tokenizing and a writable
// buffer. Positions and lengths count wide characters. Operations that
// "find" return 1 or 0. Out of memory raises std::bad_alloc; nothing else
// reports errors. Not locked: one thread at a time.
class ZARAZOD_API CQVString {
 public:
  CQVString();
  CQVString(const wchar_t* text);  // NOLINT: converts like the text it holds
  CQVString(const CQVString& other);
  CQVString(const std::wstring& text);  // NOLINT
  virtual ~CQVString();

  // Assigning a null text empties the string; appending one does nothing.
  CQVString& operator=(const CQVString& other);
  CQVString& operator=(const wchar_t* text);
  CQVString& operator=(const std::wstring& text);
  CQVString& operator+=(const CQVString& other);
  CQVString& operator+=(const wchar_t* text);
  CQVString& operator+=(wchar_t ch);

  int GetLength() const;
  int IsEmpty() const;
  // The character at i, or 0 when i is out of range.
  wchar_t GetAt(int i) const;
  // The terminated characters; valid until the string changes.
  const wchar_t* GetString() const;
  operator const wchar_t*() const { return GetString(); }  // NOLINT
  const std::wstring& str() const { return m_str; }

  // A writable copy of max(length, minLength) + 1 characters (minLength -1:
  // no minimum); while one is out, further calls return it unchanged.
  wchar_t* GetBuffer(int minLength = -1);
  // Takes the buffer's text up to its terminator and frees the buffer.
  // Returns 0 when no buffer was out.
  int ReleaseBuffer();

  void Empty();
  // 0 when equal, else -1 or 1 by the first differing character (unsigned).
  // A null text gives 1 for a non-empty string and 0 for an empty one.
  int Compare(const wchar_t* text) const;
  // Case-insensitive; a null text compares as "".
  int CompareNoCase(const wchar_t* text) const;
  // 1 or 0; both are 0 for a null text.
  int Equals(const wchar_t* text) const;
  int NotEquals(const wchar_t* text) const;

  // Store the position of the first match at or after `start` in *pos.
  int Find(const wchar_t* text, int* pos, int start = 0) const;
  int FindChar(wchar_t ch, int* pos, int start = 0) const;
  int FindOneOf(const wchar_t* set, int* pos, int start = 0) const;
  // The last occurrence.
  int ReverseFind(wchar_t ch, int* pos) const;

  // 0 when i is beyond the end.
  int Insert(wchar_t ch, int i);
  void AppendChar(wchar_t ch);

  // n is cut to what exists; Mid gives "" when i is at or beyond the end.
  CQVString Left(int n) const;
  CQVString Right(int n) const;
  CQVString Mid(int i) const;
  CQVString Mid(int i, int n) const;

  // Replaces every match of `oldText`; the next search starts at (match +
  // length of new - length of old + 1), so replacements that shrink the text
  // repeat until no match remains ("aaaa", "aa" -> "a" gives "a").
  // Returns 1, or 0 when both arguments are null.
  int Replace(const wchar_t* oldText, const wchar_t* newText);
  // Removes every trailing `ch`.
  void TrimRight(wchar_t ch);
  // Skips delimiters from pos; the token runs to the next delimiter; pos
  // moves past the token and the delimiters after it. 0 (token untouched)
  // when pos is at or beyond the end.
  int Tokenize(const wchar_t* delimiters, CQVString& token, int& pos) const;

  // Windows wide formats (%s wide, %S narrow; see the port's crt.h). The
  // length is measured first; the text changes only when the format could
  // be filled, and then 1 is returned.
  int Format(const wchar_t* format, ...);
  int FormatV(const wchar_t* format, va_list arguments);
  int AppendFormat(const wchar_t* format, ...);

  friend ZARAZOD_API CQVString operator+(const CQVString& a,
                                         const CQVString& b);
  friend ZARAZOD_API CQVString operator+(const CQVString& a,
                                         const wchar_t* b);
  friend ZARAZOD_API CQVString operator+(const wchar_t* a,
                                         const CQVString& b);

 protected:
  std::wstring m_str;
  wchar_t* m_pBuffer;
};

}  // namespace qvlib

#endif  // ZARAZOD_QVSTRING_H_
