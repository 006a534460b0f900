/*
 * Turns wide Windows names into the byte-string keys that nodes hold, and back. A name whose UTF-8
 * form survives the round trip is its own key; otherwise the key is a NUL followed by the raw wide
 * characters, and the reading functions branch on that first byte.
 */
#include "fsi_names.h"

#include <string.h>

#include <winapi/path.h>

namespace winapi {
namespace imapi2fs {
bool IsWholeKey(std::string_view key) { return !key.empty() && key[0] == '\0'; }

bool IsPlainKey(std::string_view utf8) {
  for (char c : utf8) {
    if (c < 0x20 || c > 0x7E) return false;
    switch (c) {
      case '"':
      case '*':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|':
        return false;
      default:
        break;
    }
  }
  return true;
}

std::string NameKey(std::wstring_view name) {
  std::string utf8 = NameToUtf8(name);
  if (NameFromUtf8(utf8) == name) return utf8;
  std::string whole(1, '\0');
  whole.append(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(wchar_t));
  return whole;
}

std::wstring NameOfKey(std::string_view key) {
  if (!IsWholeKey(key)) return NameFromUtf8(key);
  // The marker takes one byte, so a key of 1 + 3 * sizeof(wchar_t) bytes gives three characters.
  std::wstring name((key.size() - 1) / sizeof(wchar_t), L'\0');
  memcpy(&name[0], key.data() + 1, name.size() * sizeof(wchar_t));
  return name;
}

std::string EngineNameOfKey(std::string_view key) {
  return IsWholeKey(key) ? NameToUtf8(NameOfKey(key)) : std::string(key);
}

// Without a wide copy of the key when it is ASCII, as nearly every name is.
bool KeyEqualsNoCase(std::string_view key, const std::wstring& name) {
  if (!IsPlainKey(key)) return NamesEqualNoCase(NameOfKey(key), name);
  // A plain key has one byte per character, so differing lengths already settle it.
  if (key.size() != name.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    if (FoldNameCase(static_cast<wchar_t>(key[i])) != FoldNameCase(name[i])) return false;
  }
  return true;
}

}  // namespace imapi2fs
}  // namespace winapi
