// Reading and writing the hive file's text.
#include "hive_text.h"

#include <stdio.h>
#include <string.h>

#include <winapi/utf16.h>

namespace winapi {
namespace registry {

namespace {

constexpr wchar_t kVersionLine[] = L"Windows Registry Editor Version 5.00";
constexpr size_t kHexLineWidth = 77;  // keeps wrapped lines within 80 columns

struct Line {
  int number;
  std::wstring text;
};

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring_view TrimRight(std::wstring_view s) {
  while (!s.empty() && (IsBlank(s.back()) || s.back() == L'\r')) s.remove_suffix(1);
  return s;
}
std::wstring_view TrimLeft(std::wstring_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

// Whether UTF-8, the form the file is saved in, carries every character:
// a lone surrogate from a UTF-16 file, or a value beyond U+10FFFF, would
// come back as "?" after the next save, renaming the key or value.
bool IsUnicodeText(std::wstring_view name) {
  for (wchar_t c : name) {
    const auto u = static_cast<uint32_t>(c);
    if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) return false;
  }
  return true;
}

bool Fail(ParseError* error, int line, const char* what) {
  error->line = line;
  error->what = what;
  return false;
}

// Splits the file into lines of wide text, decoding UTF-16LE after its
// byte-order mark and UTF-8 otherwise.
bool DecodeLines(const std::string& bytes, std::vector<Line>* lines,
                 ParseError* error) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    const std::wstring text = FromUtf16Le(bytes.data() + 2, bytes.size() - 2);
    size_t start = 0;
    int number = 1;
    while (start <= text.size()) {
      size_t end = text.find(L'\n', start);
      if (end == std::wstring::npos) end = text.size();
      lines->push_back(Line{number++, text.substr(start, end - start)});
      start = end + 1;
    }
    return true;
  }
  size_t start = 0;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  int number = 1;
  while (start <= bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    Line line{number++, {}};
    const int size = static_cast<int>(end - start);
    if (size > 0) {
      const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS,
                                            bytes.data() + start, size, nullptr, 0);
      if (count <= 0) return Fail(error, line.number, "not UTF-8 text");
      line.text.resize(count);
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + start,
                          size, &line.text[0], count);
    }
    lines->push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

// A quoted text at the start of `s` with \\ and \" escapes; `s` is left
// after the closing quote.
bool ReadQuoted(std::wstring_view* s, std::wstring* out) {
  if (s->empty() || s->front() != L'"') return false;
  size_t i = 1;
  for (; i < s->size(); ++i) {
    const wchar_t c = (*s)[i];
    if (c == L'\\' && i + 1 < s->size()) {
      out->push_back((*s)[++i]);
    } else if (c == L'"') {
      s->remove_prefix(i + 1);
      return true;
    } else {
      out->push_back(c);
    }
  }
  return false;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

bool ReadHexNumber(std::wstring_view s, size_t max_digits, DWORD* value) {
  if (s.empty() || s.size() > max_digits) return false;
  *value = 0;
  for (wchar_t c : s) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    *value = *value << 4 | static_cast<DWORD>(d);
  }
  return true;
}

// "01,02, ff" (a trailing comma is allowed: continuations leave one).
bool ReadHexBytes(std::wstring_view s, std::vector<BYTE>* out) {
  s = TrimRight(TrimLeft(s));
  while (!s.empty()) {
    const size_t comma = s.find(L',');
    const std::wstring_view item = TrimRight(TrimLeft(s.substr(0, comma)));
    DWORD byte;
    if (!ReadHexNumber(item, 2, &byte)) return false;
    out->push_back(static_cast<BYTE>(byte));
    if (comma == std::wstring_view::npos) break;
    s = TrimLeft(s.substr(comma + 1));
  }
  return true;
}

std::vector<BYTE> WideBytes(std::wstring_view text) {
  std::vector<BYTE> bytes(text.size() * sizeof(wchar_t));
  if (!text.empty()) memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The data part of a value line: "text", dword:, hex:, hex(N):. Sets
// *remove for "-".
bool ReadData(std::wstring_view s, DWORD* type, std::vector<BYTE>* data,
              bool* remove) {
  s = TrimLeft(s);
  *remove = false;
  if (s == L"-") {
    *remove = true;
    return true;
  }
  if (!s.empty() && s.front() == L'"') {
    std::wstring text;
    if (!ReadQuoted(&s, &text) || !TrimRight(s).empty()) return false;
    text.push_back(L'\0');
    *type = REG_SZ;
    *data = WideBytes(text);
    return true;
  }
  if (s.substr(0, 6) == L"dword:") {
    DWORD value;
    if (!ReadHexNumber(TrimRight(s.substr(6)), 8, &value)) return false;
    *type = REG_DWORD;
    data->resize(4);
    memcpy(data->data(), &value, 4);  // little-endian, as the platform is
    return true;
  }
  if (s.substr(0, 4) == L"hex:") {
    *type = REG_BINARY;
    return ReadHexBytes(s.substr(4), data);
  }
  if (s.substr(0, 4) == L"hex(") {
    const size_t close = s.find(L"):");
    if (close == std::wstring_view::npos) return false;
    if (!ReadHexNumber(s.substr(4, close - 4), 8, type)) return false;
    std::vector<BYTE> bytes;
    if (!ReadHexBytes(s.substr(close + 2), &bytes)) return false;
    if (IsStringType(*type)) {
      *data = WideBytes(FromUtf16Le(bytes.data(), bytes.size()));
    } else {
      *data = std::move(bytes);
    }
    return true;
  }
  return false;
}

// ---- Writing ----------------------------------------------------------------

void AppendUtf8(std::wstring_view text, std::string* out) {
  if (text.empty()) return;
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                       static_cast<int>(text.size()), nullptr,
                                       0, nullptr, nullptr);
  if (size <= 0) return;
  const size_t at = out->size();
  out->resize(at + size);
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      &(*out)[at], size, nullptr, nullptr);
}

void AppendQuoted(std::wstring_view text, std::string* out) {
  out->push_back('"');
  std::wstring escaped;
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"') escaped.push_back(L'\\');
    escaped.push_back(c);
  }
  AppendUtf8(escaped, out);
  out->push_back('"');
}

// Text that survives a "..." line: one terminator at the end and no other
// NUL, no control characters, only values UTF-8 can carry.
bool IsPlainText(const std::vector<BYTE>& data, std::wstring* text) {
  if (data.size() % sizeof(wchar_t) != 0 || data.empty()) return false;
  text->resize(data.size() / sizeof(wchar_t));
  memcpy(&(*text)[0], data.data(), data.size());
  if (text->back() != L'\0') return false;
  text->pop_back();
  for (wchar_t c : *text) {
    const auto u = static_cast<uint32_t>(c);
    if (u < 0x20 || u == 0x7F || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) {
      return false;
    }
  }
  return true;
}

void AppendHex(const std::vector<BYTE>& bytes, std::string* out) {
  static const char kDigits[] = "0123456789abcdef";
  size_t line_start = out->rfind('\n') + 1;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) {
      out->push_back(',');
      if (out->size() - line_start + 2 > kHexLineWidth) {
        *out += "\\\n  ";
        line_start = out->size() - 2;
      }
    }
    out->push_back(kDigits[bytes[i] >> 4]);
    out->push_back(kDigits[bytes[i] & 15]);
  }
}

void AppendValue(const Value& v, std::string* out) {
  if (v.name.empty()) {
    out->push_back('@');
  } else {
    AppendQuoted(v.name, out);
  }
  out->push_back('=');
  std::wstring text;
  if (v.type == REG_SZ && IsPlainText(v.data, &text)) {
    AppendQuoted(text, out);
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    DWORD value;
    memcpy(&value, v.data.data(), 4);
    char digits[16];
    snprintf(digits, sizeof digits, "dword:%08x", value);
    *out += digits;
  } else if (v.type == REG_BINARY) {
    *out += "hex:";
    AppendHex(v.data, out);
  } else {
    char prefix[24];
    snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(v.type));
    *out += prefix;
    if (IsStringType(v.type)) {
      // Export files carry string types as UTF-16LE; only whole characters
      // of the stored data can be written so.
      std::wstring units(v.data.size() / sizeof(wchar_t), L'\0');
      if (!units.empty()) memcpy(&units[0], v.data.data(), units.size() * sizeof(wchar_t));
      const std::string utf16 = ToUtf16Le(units);
      AppendHex(std::vector<BYTE>(utf16.begin(), utf16.end()), out);
    } else {
      AppendHex(v.data, out);
    }
  }
  out->push_back('\n');
}

void AppendKey(const Key& key, const std::wstring& path, bool write_section,
               std::string* out) {
  if (write_section) {
    out->push_back('[');
    AppendUtf8(path, out);
    *out += "]\n";
    if (const Value* def = key.FindValue(L"")) AppendValue(*def, out);
    for (const Value& v : key.values()) {
      if (!v.name.empty()) AppendValue(v, out);
    }
    out->push_back('\n');
  }
  for (const auto& child : key.children()) {
    AppendKey(*child.second, path + L"\\" + child.second->name(), true, out);
  }
}

}  // namespace

bool IsStorableName(std::wstring_view name) {
  for (wchar_t c : name) {
    if (static_cast<uint32_t>(c) < 0x20 || c == 0x7F) return false;
  }
  return IsUnicodeText(name);
}

bool ParseHiveText(const std::string& bytes, Hive* hive, ParseError* error) {
  std::vector<Line> lines;
  if (!DecodeLines(bytes, &lines, error)) return false;
  size_t i = 0;
  while (i < lines.size() && TrimRight(TrimLeft(lines[i].text)).empty()) ++i;
  if (i == lines.size()) return true;
  if (TrimRight(lines[i].text) != kVersionLine) {
    return Fail(error, lines[i].number,
                "expected \"Windows Registry Editor Version 5.00\"");
  }
  Key* key = nullptr;  // the current section's key
  bool in_removed_section = false;
  for (++i; i < lines.size(); ++i) {
    const int number = lines[i].number;
    std::wstring text(TrimRight(TrimLeft(lines[i].text)));
    if (text.empty() || text[0] == L';') continue;
    if (text[0] == L'[') {
      const size_t close = text.rfind(L']');
      if (close == std::wstring::npos || close + 1 != text.size()) {
        return Fail(error, number, "a section line must end with \"]\"");
      }
      std::wstring_view name(text.data() + 1, close - 1);
      const bool remove = !name.empty() && name[0] == L'-';
      if (remove) name.remove_prefix(1);
      KeyPath path;
      if (!ParseKeyPath(name, &path)) {
        return Fail(error, number, "not a key path under a known root");
      }
      if (!IsUnicodeText(name)) {
        return Fail(error, number, "a key name that is not Unicode text");
      }
      if (path.names.size() > kMaxKeyDepth) {
        return Fail(error, number, "a key path deeper than 512 keys");
      }
      key = nullptr;
      in_removed_section = remove;
      if (remove) {
        if (!path.names.empty()) {
          const std::wstring last = path.names.back();
          path.names.pop_back();
          if (Key* parent = hive->Find(path)) parent->RemoveChild(last);
        }
      } else {
        bool created;
        key = hive->Create(path, &created);
      }
      continue;
    }
    if (text[0] != L'"' && text[0] != L'@') {
      return Fail(error, number, "neither a section nor a value");
    }
    // Hex lists continue over lines that end in a backslash.
    while (!text.empty() && text.back() == L'\\' && i + 1 < lines.size()) {
      text.pop_back();
      text += TrimRight(TrimLeft(lines[++i].text));
    }
    if (!key) {
      return Fail(error, number,
                  in_removed_section ? "a value in a section that removes its key"
                                     : "a value before the first section");
    }
    std::wstring_view rest(text);
    std::wstring name;
    if (rest[0] == L'@') {
      rest.remove_prefix(1);
    } else if (!ReadQuoted(&rest, &name)) {
      return Fail(error, number, "unterminated value name");
    }
    if (!IsUnicodeText(name)) {
      return Fail(error, number, "a value name that is not Unicode text");
    }
    rest = TrimLeft(rest);
    if (rest.empty() || rest[0] != L'=') return Fail(error, number, "\"=\" expected");
    rest.remove_prefix(1);
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool remove;
    if (!ReadData(rest, &type, &data, &remove)) {
      return Fail(error, number, "value data not understood");
    }
    if (remove) {
      key->RemoveValue(name);
    } else {
      key->SetValue(name, type, std::move(data));
    }
  }
  return true;
}

std::string FormatHiveText(const Hive& hive) {
  std::string out = "Windows Registry Editor Version 5.00\n\n";
  for (int r = 0; r < kRootCount; ++r) {
    const Root root = static_cast<Root>(r);
    const Key& key = *hive.root(root);
    AppendKey(key, RootName(root), !key.values().empty(), &out);
  }
  return out;
}

}  // namespace registry
}  // namespace winapi
