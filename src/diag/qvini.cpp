/*
 * Reads an INI file into sections held in memory and answers typed lookups on them. Load opens the
 * file, ReadText turns its bytes into wide text, and Parse splits that text into the entries of
 * m_sections. The typed getters reach an entry through FindValue, which picks the section and lets
 * the section search its own keys. Section names go through UpperCase both when stored and when
 * looked up, so the two sides must keep using the same function. Numbers and flags stay as text
 * until a getter converts them.
 */
#include "diag/qvini.h"

#include <windows.h>

#include <cwctype>
#include <locale>
#include <sstream>
#include <unordered_set>

#include <zarazod/qvfile.h>

#include "platform/qvutf16le.h"

namespace qvlib {
namespace {

constexpr wchar_t kCommentKey[] = L";";

std::wstring UpperCase(const wchar_t* name) {
  std::wstring upper(name);
  for (wchar_t& ch : upper) ch = static_cast<wchar_t>(std::towupper(ch));
  return upper;
}

std::wstring Folded(const std::wstring& name) {
  std::wstring folded(name);
  for (wchar_t& ch : folded) ch = static_cast<wchar_t>(std::towlower(ch));
  return folded;
}

// Parse splits at line feeds only, so this also takes off the carriage return of a CRLF line. A
// line of blanks comes back empty.
std::wstring Trimmed(const std::wstring& line) {
  size_t begin = 0;
  size_t end = line.size();
  while (begin < end && std::iswspace(line[begin])) ++begin;
  while (end > begin && std::iswspace(line[end - 1])) --end;
  return line.substr(begin, end - begin);
}

// The whole file as text; empty when it could not be read whole.
std::wstring ReadText(CQVFile& file, bool* isUnicode) {
  *isUnicode = false;
  LONGLONG size = 0;
  // Seek replaces its argument with the resulting position, so moving 0 bytes from the end yields
  // the file size.
  if (!file.Seek(size, FILE_END) || size <= 0) return std::wstring();
  // Keeps the size within what the DWORD casts below can hold.
  if (static_cast<ULONGLONG>(size) > 0x7FFFFFFFull) return std::wstring();
  LONGLONG start = 0;
  if (!file.Seek(start, FILE_BEGIN)) return std::wstring();

  BYTE mark[2] = {0, 0};
  DWORD got = 0;
  if (size >= 2 && file.Read(mark, sizeof mark, &got) && got == sizeof mark &&
      mark[0] == 0xFF && mark[1] == 0xFE) {
    *isUnicode = true;
    // The read position is already past the two mark bytes: a 10-byte file has 8 left to read.
    const auto expected = static_cast<DWORD>(size - 2);
    std::string bytes(expected, '\0');
    got = 0;
    if (expected > 0 &&
        (!file.Read(&bytes[0], expected, &got) || got != expected)) {
      return std::wstring();
    }
    std::wstring text = DecodeUtf16Le(bytes.data(), bytes.size());
    // Cut at the first NUL, so that both encodings end their text at the same point.
    const size_t nul = text.find(L'\0');
    if (nul != std::wstring::npos) text.erase(nul);
    return text;
  }

  start = 0;
  // The test for the mark may have consumed two bytes that belong to the text.
  if (!file.Seek(start, FILE_BEGIN)) return std::wstring();
  const auto expected = static_cast<DWORD>(size);
  std::string bytes(expected, '\0');
  got = 0;
  if (!file.Read(&bytes[0], expected, &got) || got != expected) {
    return std::wstring();
  }
  // The C library's conversion of the current locale; it ends at a NUL
  // byte, and an invalid sequence leaves nothing.
  std::wstring text(bytes.size() + 1, L'\0');
  size_t converted = 0;
  if (mbstowcs_s(&converted, &text[0], text.size(), bytes.c_str(),
                 bytes.size()) != 0) {
    return std::wstring();
  }
  // The buffer is one character longer than the byte count, so a terminating NUL is found even
  // when each byte became one character.
  text.erase(text.find(L'\0'));
  return text;
}

}  // namespace

QVIniValue::~QVIniValue() = default;

QVIniSection::~QVIniSection() = default;

const QVIniValue* QVIniSection::Find(const wchar_t* key) const {
  if (key == nullptr || _wcsicmp(key, kCommentKey) == 0) return nullptr;
  for (const QVIniValue& value : m_values) {
    if (value.m_name != kCommentKey &&
        _wcsicmp(value.m_name.c_str(), key) == 0) {
      return &value;
    }
  }
  return nullptr;
}

CQVIni::CQVIni() = default;

CQVIni::~CQVIni() { m_sections.clear(); }

bool CQVIni::Load(const wchar_t* path, bool* isUnicode) {
  // Cleared before anything can fail: after an unsuccessful Load the object is empty and does not
  // keep the earlier file's content.
  m_sections.clear();
  if (isUnicode != nullptr) *isUnicode = false;
  if (path == nullptr) return false;
  CQVFile file(path);
  if (!file.Open(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    return false;
  }
  bool unicode = false;
  const std::wstring text = ReadText(file, &unicode);
  if (isUnicode != nullptr) *isUnicode = unicode;
  Parse(text);
  return true;
}

void CQVIni::Parse(const std::wstring& text) {
  QVIniSection* current = nullptr;
  // The keys each section holds, folded as _wcsicmp folds them, so that a
  // file with many keys costs no more than its length to read. Sections
  // live in the map's nodes, which stay where they are.
  std::unordered_map<const QVIniSection*, std::unordered_set<std::wstring>> keys;
  size_t begin = 0;
  // The last line needs no line feed. For "a\nb", of size 3, the lines begin at 0 and 2; begin
  // then becomes 4 and the loop ends.
  while (begin <= text.size()) {
    size_t end = text.find(L'\n', begin);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = Trimmed(text.substr(begin, end - begin));
    begin = end + 1;
    if (line.empty()) continue;

    if (line.size() >= 2 && line.front() == L'[' && line.back() == L']') {
      const std::wstring name = line.substr(1, line.size() - 2);
      // A repeated header, in whatever case, continues the section already there and keeps its
      // first spelling.
      auto inserted = m_sections.try_emplace(UpperCase(name.c_str()));
      current = &inserted.first->second;
      if (inserted.second) current->m_name = name;
      continue;
    }
    // Entries before the first header belong to no section and are lost.
    if (current == nullptr) continue;
    if (line.front() == L';' || line.front() == L'#') {
      current->m_values.emplace_back(kCommentKey, line.substr(1));
      continue;
    }
    // Only the first "=" splits, and blanks around it stay: "a = b=c" gives the key "a " and the
    // value " b=c". A line without "=" is dropped.
    const size_t equals = line.find(L'=');
    if (equals == std::wstring::npos) continue;
    std::wstring key = line.substr(0, equals);
    // The first definition wins.
    if (!keys[current].insert(Folded(key)).second) continue;
    current->m_values.emplace_back(std::move(key), line.substr(equals + 1));
  }
}

bool CQVIni::HasSection(const wchar_t* section) const {
  if (section == nullptr) return false;
  return m_sections.find(UpperCase(section)) != m_sections.end();
}

// The result points into m_sections, so it must not be kept across another Load.
const QVIniValue* CQVIni::FindValue(const wchar_t* section,
                                    const wchar_t* key) const {
  if (section == nullptr || key == nullptr) return nullptr;
  const auto found = m_sections.find(UpperCase(section));
  if (found == m_sections.end()) return nullptr;
  return found->second.Find(key);
}

int CQVIni::GetString(const wchar_t* section, const wchar_t* key,
                      std::wstring& value) const {
  const QVIniValue* entry = FindValue(section, key);
  if (entry == nullptr) return 0;
  value = entry->m_value;
  return 1;
}

int CQVIni::GetString(const wchar_t* section, const wchar_t* key,
                      std::wstring& value, const wchar_t* defaultValue) const {
  // Returns before the default is applied, so a null name leaves the value untouched.
  if (section == nullptr || key == nullptr) return 0;
  if (GetString(section, key, value)) return 1;
  if (defaultValue != nullptr) value = defaultValue;
  return 0;
}

// The CQVString forms are the std::wstring forms with the result copied.
int CQVIni::GetString(const wchar_t* section, const wchar_t* key,
                      CQVString& value) const {
  std::wstring text;
  if (!GetString(section, key, text)) return 0;
  value = text;
  return 1;
}

int CQVIni::GetString(const wchar_t* section, const wchar_t* key,
                      CQVString& value, const wchar_t* defaultValue) const {
  std::wstring text;
  const int found = GetString(section, key, text, defaultValue);
  // Copies only when the call above set the text; otherwise the caller's value would be
  // overwritten with an empty one.
  if (found || (section != nullptr && key != nullptr && defaultValue != nullptr)) {
    value = text;
  }
  return found;
}

int CQVIni::GetLong(const wchar_t* section, const wchar_t* key,
                    LONG& value) const {
  const QVIniValue* entry = FindValue(section, key);
  if (entry == nullptr) return 0;
  std::wistringstream stream(entry->m_value);
  stream.imbue(std::locale::classic());
  // A failed extraction still writes to its target, so it goes to a local first. "12abc" gives 12,
  // while "abc" or a number too large for LONG leaves the caller's value alone.
  LONG number = 0;
  if (stream >> number) value = number;
  return 1;
}

int CQVIni::GetLong(const wchar_t* section, const wchar_t* key, LONG& value,
                    LONG defaultValue) const {
  if (section == nullptr || key == nullptr) return 0;
  if (GetLong(section, key, value)) return 1;
  value = defaultValue;
  return 0;
}

int CQVIni::GetBool(const wchar_t* section, const wchar_t* key,
                    bool& value) const {
  const QVIniValue* entry = FindValue(section, key);
  if (entry == nullptr) return 0;
  std::wistringstream stream(entry->m_value);
  stream.imbue(std::locale::classic());
  bool flag = false;
  // Without boolalpha the word "true" fails to convert, and "2" fails although it stores true in
  // the local.
  if (stream >> flag) value = flag;
  return 1;
}

}  // namespace qvlib
