// CQVPathString: CQVString with path operations on its own text.
#ifndef ZARAZOD_QVPATHSTRING_H_
#define ZARAZOD_QVPATHSTRING_H_

#include <string>

#include <zarazod/export.h>
#include <zarazod/qvstring.h>

namespace qvlib {

class ZARAZOD_API CQVPathString : public CQVString {
 public:
  CQVPathString();
  CQVPathString(const wchar_t* text);  // NOLINT
  CQVPathString(const CQVString& other);  // NOLINT
  CQVPathString(const CQVPathString& other);
  CQVPathString(const std::wstring& text);  // NOLINT
  ~CQVPathString() override;
  CQVPathString& operator=(const CQVPathString& other) = default;
  using CQVString::operator=;

  // Appends "\" unless the text ends with one; "" becomes "\".
  void AddBackslash();
  // Removes one trailing "\".
  void RemoveBackslash();
  // 0 for an empty text, else whether the path exists.
  int FileExists() const;
  int IsDirectory() const;
  // Keeps only the last component.
  void StripPath();
  // When the text is not an existing directory and contains "\", cuts it
  // before its last "\".
  void RemoveFileSpec();
  // The file name: "" for an empty text or an existing directory; else the
  // part after the last "\" (which also becomes this text), or a copy of
  // the text. Trailing backslashes are removed from this text first.
  void GetFileName(CQVString& out);
};

}  // namespace qvlib

#endif  // ZARAZOD_QVPATHSTRING_H_
