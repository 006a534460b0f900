/*
 * Edits a path as text in the inherited string and asks the shell functions about the disk where
 * existence or kind matters. RemoveFileSpec and GetFileName first test for a directory, so the
 * same text can give different results as the disk changes. The direct edits know the backslash as
 * the only separator.
 */
#include <zarazod/qvpathstring.h>

#include <windows.h>
#include <shlwapi.h>

#include <vector>

namespace qvlib {
namespace {

constexpr wchar_t kSeparator = L'\\';

}  // namespace

CQVPathString::CQVPathString() = default;

CQVPathString::CQVPathString(const wchar_t* text) : CQVString(text) {}

CQVPathString::CQVPathString(const CQVString& other) : CQVString(other) {}

CQVPathString::CQVPathString(const CQVPathString& other) : CQVString(other) {}

CQVPathString::CQVPathString(const std::wstring& text) : CQVString(text) {}

CQVPathString::~CQVPathString() = default;

void CQVPathString::AddBackslash() {
  if (m_str.empty() || m_str.back() != kSeparator) m_str.push_back(kSeparator);
}

void CQVPathString::RemoveBackslash() {
  if (!m_str.empty() && m_str.back() == kSeparator) m_str.pop_back();
}

int CQVPathString::FileExists() const {
  if (m_str.empty()) return 0;
  return PathFileExistsW(m_str.c_str()) ? 1 : 0;
}

int CQVPathString::IsDirectory() const {
  return PathIsDirectoryW(m_str.c_str()) ? 1 : 0;
}

void CQVPathString::StripPath() {
  // PathStripPathW shortens its buffer in place, so it works on a terminated copy.
  std::vector<wchar_t> text(m_str.begin(), m_str.end());
  text.push_back(L'\0');
  PathStripPathW(text.data());
  m_str.assign(text.data());
}

void CQVPathString::RemoveFileSpec() {
  if (IsDirectory()) return;
  const std::wstring::size_type last = m_str.rfind(kSeparator);
  if (last != std::wstring::npos) m_str.erase(last);
}

// Changes this object as well as `out`: from "C:\a\b.txt" both end up holding "b.txt". Trailing
// backslashes are trimmed even when a directory then gives an empty name.
void CQVPathString::GetFileName(CQVString& out) {
  if (m_str.empty()) {
    out.Empty();
    return;
  }
  TrimRight(kSeparator);
  if (IsDirectory()) {
    out.Empty();
    return;
  }
  const std::wstring::size_type last = m_str.rfind(kSeparator);
  if (last != std::wstring::npos) m_str.erase(0, last + 1);
  out = m_str;
}

}  // namespace qvlib
