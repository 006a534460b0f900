// CQVIni: a read-only INI file held in memory, with typed lookups.
#ifndef ZARAZOD_SRC_DIAG_QVINI_H_
#define ZARAZOD_SRC_DIAG_QVINI_H_

#include <windows.h>

#include <string>
#include <unordered_map>
#include <vector>

#include <zarazod/qvstring.h>

namespace qvlib {

// One entry of a section. A comment line is kept as an entry named ";"
// holding the text after its first character; lookups never find it.
class QVIniValue {
 public:
  QVIniValue() = default;
  QVIniValue(std::wstring name, std::wstring value)
      : m_name(std::move(name)), m_value(std::move(value)) {}
  QVIniValue(const QVIniValue&) = default;
  QVIniValue& operator=(const QVIniValue&) = default;
  QVIniValue(QVIniValue&&) = default;
  QVIniValue& operator=(QVIniValue&&) = default;
  virtual ~QVIniValue();

  std::wstring m_name;   // the key as written
  std::wstring m_value;  // the text after the first "=", untrimmed
};

// The entries of one section, in file order.
class QVIniSection {
 public:
  QVIniSection() = default;
  QVIniSection(const QVIniSection&) = default;
  QVIniSection& operator=(const QVIniSection&) = default;
  QVIniSection(QVIniSection&&) = default;
  QVIniSection& operator=(QVIniSection&&) = default;
  virtual ~QVIniSection();

  // The first entry whose key equals `key` case-insensitively; comments
  // (key ";") are never found. Null when there is none.
  const QVIniValue* Find(const wchar_t* key) const;

  std::vector<QVIniValue> m_values;
  std::wstring m_name;  // the section name as written in its first header
};

// Reads a whole INI file and answers lookups by section and key. Keys are
// compared case-insensitively, sections by their upper-case form; values
// keep their case and blanks. A null section or key makes every lookup
// return 0. Nothing is ever written back. Not locked: one thread at a time.
class CQVIni {
 public:
  CQVIni();
  CQVIni(const CQVIni&) = delete;
  CQVIni& operator=(const CQVIni&) = delete;
  // Deletes all sections.
  virtual ~CQVIni();

  // Replaces the content with the file's. UTF-16LE after FF FE, otherwise
  // 8-bit text widened in the current C locale. False only when the file
  // cannot be opened; a file that cannot be read whole counts as read but
  // empty. `isUnicode`, when given, tells whether the file was UTF-16.
  bool Load(const wchar_t* path, bool* isUnicode = nullptr);

  bool HasSection(const wchar_t* section) const;

  // 1 with `value` set when the key exists, else 0. With a (non-null)
  // default, a missing key sets `value` to it and still answers 0.
  int GetString(const wchar_t* section, const wchar_t* key,
                std::wstring& value) const;
  int GetString(const wchar_t* section, const wchar_t* key, std::wstring& value,
                const wchar_t* defaultValue) const;
  int GetString(const wchar_t* section, const wchar_t* key,
                CQVString& value) const;
  int GetString(const wchar_t* section, const wchar_t* key, CQVString& value,
                const wchar_t* defaultValue) const;

  // 1 when the key exists; `value` is set only when its text starts (after
  // blanks) with a decimal number, which is read up to the first character
  // that cannot continue it. The default is used only for a missing key.
  int GetLong(const wchar_t* section, const wchar_t* key, LONG& value) const;
  int GetLong(const wchar_t* section, const wchar_t* key, LONG& value,
              LONG defaultValue) const;

  // As GetLong, with the numeric form of a flag: 0 false, 1 true; any other
  // text leaves `value` unchanged (the answer is still 1).
  int GetBool(const wchar_t* section, const wchar_t* key, bool& value) const;

  // Keyed by the section name in upper case (towupper, character by
  // character).
  std::unordered_map<std::wstring, QVIniSection> m_sections;

 private:
  const QVIniValue* FindValue(const wchar_t* section, const wchar_t* key) const;
  void Parse(const std::wstring& text);
};

}  // namespace qvlib

#endif  // ZARAZOD_SRC_DIAG_QVINI_H_
