/*
 * Reads the line-based text form of a type library into a LibraryData. Each line is split into
 * words and checked by its first word: the library line must come first, and every later
 * declaration becomes an entry. A coclass names its default interface, and those names are turned
 * into entry indexes only after the last line. An error stops the parse and may leave the output
 * partly filled.
 */
#include "library.h"

#include <sstream>

namespace atl {
namespace typelib_internal {
namespace {

// The first conversion call only measures and the second fills the string. A failed conversion
// gives an empty string, so callers see no separate error.
std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                        nullptr, 0);
  std::wstring out(static_cast<size_t>(count > 0 ? count : 0), L'\0');
  if (count > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], count);
  }
  return out;
}

// Blank-separated words; "..." holds blanks. False for an open quote.
bool SplitWords(const std::string& line, std::vector<std::string>* words) {
  // A quote opens a string only at the start of a word and has no escape; "" gives an empty word,
  // which still counts. The carriage return is a blank so that CRLF files read the same.
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string::npos) return false;
      word = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        word += line[i++];
      }
    }
    words->push_back(word);
  }
  return true;
}

bool ParseGuid(const std::string& text, GUID* guid) {
  const std::wstring wide = Widen(text);
  return SUCCEEDED(CLSIDFromString(wide.c_str(), guid));
}

// Needs digits on both sides of the first dot, each part at most 65535. "1.10" is major 1, minor
// 10, and "1.2.3" fails on its second dot. The outputs are written only once both parts are valid.
bool ParseVersion(const std::string& text, WORD* major, WORD* minor) {
  const size_t dot = text.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) return false;
  unsigned long parts[2] = {0, 0};
  const std::string pieces[2] = {text.substr(0, dot), text.substr(dot + 1)};
  for (int p = 0; p < 2; ++p) {
    for (char c : pieces[p]) {
      if (c < '0' || c > '9') return false;
      parts[p] = parts[p] * 10 + static_cast<unsigned long>(c - '0');
      if (parts[p] > 0xFFFF) return false;
    }
  }
  *major = static_cast<WORD>(parts[0]);
  *minor = static_cast<WORD>(parts[1]);
  return true;
}

}  // namespace

bool ParseLibrary(const std::string& utf8, LibraryData* library, std::wstring* error) {
  std::istringstream lines(utf8);
  std::string line;
  int number = 0;
  bool have_library = false;
  // Default interfaces are named before or after their coclass.
  std::vector<std::pair<size_t, std::wstring>> defaults;
  auto fail = [&](const wchar_t* what) {
    *error = L"line " + std::to_wstring(number) + L": " + what;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    std::vector<std::string> words;
    if (!SplitWords(line, &words)) return fail(L"unterminated quote");
    if (words.empty() || words[0][0] == '#') continue;
    const std::string& kind = words[0];
    if (kind == "library") {
      if (have_library) return fail(L"a second library line");
      if (words.size() != 5) return fail(L"library {LIBID} M.m Name \"help\" expected");
      if (!ParseGuid(words[1], &library->libid)) return fail(L"bad LIBID");
      if (!ParseVersion(words[2], &library->major, &library->minor)) return fail(L"bad version");
      library->name = Widen(words[3]);
      library->help = Widen(words[4]);
      have_library = true;
      continue;
    }
    if (!have_library) return fail(L"the library line must come first");
    LibraryEntry entry;
    // The words are kind, GUID, name and help; a coclass adds the name of its default interface as
    // a fifth.
    size_t expected = 4;
    if (kind == "dual") {
      entry.kind = EntryKind::kDual;
    } else if (kind == "dispinterface") {
      entry.kind = EntryKind::kDispinterface;
    } else if (kind == "interface") {
      entry.kind = EntryKind::kInterface;
    } else if (kind == "coclass") {
      entry.kind = EntryKind::kCoclass;
      expected = 5;
    } else {
      return fail(L"unknown declaration");
    }
    if (words.size() != expected) return fail(L"wrong number of words");
    if (!ParseGuid(words[1], &entry.guid)) return fail(L"bad GUID");
    entry.name = Widen(words[2]);
    entry.help = Widen(words[3]);
    if (entry.kind == EntryKind::kCoclass) {
      // The entry is not yet appended, so the current size is the index it is about to get.
      defaults.emplace_back(library->entries.size(), Widen(words[4]));
    }
    library->entries.push_back(entry);
  }
  if (!have_library) return fail(L"no library line");
  // Compares names with case and skips coclasses, so default_interface always ends up on an
  // interface entry. If several share the name, the last one wins.
  for (const auto& wanted : defaults) {
    bool found = false;
    for (size_t i = 0; i < library->entries.size(); ++i) {
      const LibraryEntry& candidate = library->entries[i];
      if (candidate.kind != EntryKind::kCoclass && candidate.name == wanted.second) {
        library->entries[wanted.first].default_interface = i;
        found = true;
      }
    }
    if (!found) {
      *error = L"coclass " + library->entries[wanted.first].name + L": no interface " +
               wanted.second;
      return false;
    }
  }
  return true;
}

}  // namespace typelib_internal
}  // namespace atl
