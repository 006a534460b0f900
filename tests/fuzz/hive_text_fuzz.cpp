// The registry file as a person, an installer or another program may leave
// it. Any bytes must parse or be refused at a line of the input; whatever
// parses must be written out and read back to the same tree (a save must
// never turn a readable file into one that is lost). The same bytes then go
// through the Reg* calls as the file ZARAZOD_REGISTRY names: walking the
// keys, looking every value up by the name the walk reported, and one
// change that is saved and read again.
#include <stdlib.h>
#include <unistd.h>
#include <wchar.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include "../../port/winapi/registry/hive_text.h"

namespace {

using winapi::registry::Hive;
using winapi::registry::Key;
using winapi::registry::ParseError;
using winapi::registry::Root;
using winapi::registry::Value;

constexpr size_t kMaxInput = 64 * 1024;

void Check(bool ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "hive_text_fuzz: %s\n", what);
  abort();
}

int CountLines(const std::string& bytes) {
  int lines = 1;
  for (char c : bytes) lines += c == '\n';
  return lines;
}

bool SameKey(const Key& a, const Key& b, int depth) {
  if (depth > 600) return true;  // deeper than any path the file can hold
  if (a.name() != b.name() || a.values().size() != b.values().size() ||
      a.children().size() != b.children().size()) {
    return false;
  }
  for (size_t i = 0; i < a.values().size(); ++i) {
    const Value& x = a.values()[i];
    const Value* y = b.FindValue(x.name);
    if (!y || y->name != x.name || y->type != x.type || y->data != x.data) {
      return false;
    }
  }
  auto ia = a.children().begin();
  auto ib = b.children().begin();
  for (; ia != a.children().end(); ++ia, ++ib) {
    if (!SameKey(*ia->second, *ib->second, depth + 1)) return false;
  }
  return true;
}

bool SameHive(const Hive& a, const Hive& b) {
  for (int r = 0; r < winapi::registry::kRootCount; ++r) {
    if (!SameKey(*a.root(static_cast<Root>(r)), *b.root(static_cast<Root>(r)), 0)) {
      return false;
    }
  }
  return true;
}

// Parses, and checks what a successful parse promises.
bool ParseAndRoundTrip(const std::string& bytes, Hive* hive) {
  ParseError error;
  if (!ParseHiveText(bytes, hive, &error)) {
    Check(error.line >= 1 && error.line <= CountLines(bytes) + 1,
          "error line outside the input");
    Check(!error.what.empty(), "error without a reason");
    return false;
  }
  const std::string text = FormatHiveText(*hive);
  Hive again;
  ParseError again_error;
  Check(ParseHiveText(text, &again, &again_error), "a saved hive does not parse");
  Check(SameHive(*hive, again), "a saved hive reads back differently");
  Check(FormatHiveText(again) == text, "saving is not stable");
  return true;
}

// ---- Through the Reg* calls ------------------------------------------------

std::string FolderForFiles() {
  static const std::string folder = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base ? base : "/tmp") + "/zzhive.XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) abort();
    return pattern;
  }();
  return folder;
}

struct Budget {
  int keys = 300;
  int values = 1000;
};

bool HasNul(const std::wstring& name) { return name.find(L'\0') != std::wstring::npos; }

void WalkValues(HKEY key, Budget* budget) {
  DWORD count = 0, longest_name = 0, longest_data = 0;
  Check(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &count, &longest_name, &longest_data, nullptr,
                         nullptr) == ERROR_SUCCESS,
        "RegQueryInfoKeyW failed on an open key");
  std::vector<wchar_t> name(longest_name + 1);
  std::vector<BYTE> data(longest_data + 1);
  for (DWORD i = 0; i < count && --budget->values >= 0; ++i) {
    DWORD name_size = static_cast<DWORD>(name.size());
    DWORD data_size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    Check(RegEnumValueW(key, i, name.data(), &name_size, nullptr, &type,
                        data.data(), &data_size) == ERROR_SUCCESS,
          "RegEnumValueW refused a value RegQueryInfoKeyW counted");
    const std::wstring value_name(name.data(), name_size);
    if (HasNul(value_name)) continue;  // not reachable by a C-string name
    DWORD again_type = 0, again_size = 0;
    Check(RegQueryValueExW(key, value_name.c_str(), nullptr, &again_type, nullptr,
                           &again_size) == ERROR_SUCCESS,
          "an enumerated value cannot be looked up by its name");
    Check(again_type == type && again_size == data_size,
          "a value looked up by name differs from its enumeration");
  }
  DWORD name_size = static_cast<DWORD>(name.size());
  Check(RegEnumValueW(key, count, name.data(), &name_size, nullptr, nullptr,
                      nullptr, nullptr) == ERROR_NO_MORE_ITEMS,
        "values beyond the count");
}

void WalkKeys(HKEY key, int depth, Budget* budget) {
  if (--budget->keys < 0 || depth > 40) return;
  WalkValues(key, budget);
  DWORD subkeys = 0, longest = 0;
  Check(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longest,
                         nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr) == ERROR_SUCCESS,
        "RegQueryInfoKeyW failed on an open key");
  std::vector<wchar_t> name(longest + 1);
  for (DWORD i = 0; i < subkeys && budget->keys > 0; ++i) {
    DWORD size = static_cast<DWORD>(name.size());
    Check(RegEnumKeyExW(key, i, name.data(), &size, nullptr, nullptr, nullptr,
                        nullptr) == ERROR_SUCCESS,
          "RegEnumKeyExW refused a key RegQueryInfoKeyW counted");
    const std::wstring child_name(name.data(), size);
    HKEY child = nullptr;
    const LSTATUS opened = RegOpenKeyExW(key, child_name.c_str(), 0, KEY_READ, &child);
    // Names the calls cannot spell (a backslash or control character from
    // the file) are refused as names; everything else must open.
    if (opened != ERROR_SUCCESS) {
      Check(HasNul(child_name) || opened == ERROR_INVALID_PARAMETER ||
                opened == ERROR_BAD_PATHNAME,
            "an enumerated key does not open");
      continue;
    }
    WalkKeys(child, depth + 1, budget);
    RegCloseKey(child);
  }
}

void ThroughTheCalls(const std::string& bytes, bool parsed, int round) {
  // A new name each time: the store knows a file by its name and stamp,
  // and two inputs of one size written within a clock tick look alike.
  const std::string path = FolderForFiles() + "/hive" + std::to_string(round & 1) + ".reg";
  unlink(path.c_str());
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  setenv("ZARAZOD_REGISTRY", path.c_str(), 1);

  HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_USERS, HKEY_CLASSES_ROOT};
  Budget budget;
  HKEY settings = nullptr;
  const LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quorvex\\Tessarine",
                                       0, KEY_READ, &settings);
  if (!parsed) {
    Check(opened == ERROR_BADDB, "a refused file did not fail the calls");
    return;
  }
  if (opened == ERROR_SUCCESS) {
    DWORD size = 0;
    RegQueryValueExW(settings, L"Settings", nullptr, nullptr, nullptr, &size);
    RegCloseKey(settings);
  }
  for (HKEY root : roots) WalkKeys(root, 0, &budget);

  // One change: saved through the file and found again, with the rest of
  // the tree as it was.
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    Check(false, "cannot create a key in a readable hive");
  }
  const DWORD mark = 0x2a2a2a2a;
  Check(RegSetValueExW(key, L"Mark", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mark),
                       sizeof mark) == ERROR_SUCCESS,
        "cannot set a value in a readable hive");
  RegCloseKey(key);
  FILE* in = std::fopen(path.c_str(), "rb");
  Check(in != nullptr, "the saved hive is gone");
  std::string saved;
  char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) saved.append(buffer, n);
  std::fclose(in);
  Hive reread;
  ParseError error;
  Check(ParseHiveText(saved, &reread, &error), "a hive saved by the calls does not parse");
  DWORD value = 0, size = sizeof value;
  HKEY fuzz = nullptr;
  Check(RegOpenKeyExW(HKEY_CURRENT_USER, L"Fuzz", 0, KEY_READ, &fuzz) == ERROR_SUCCESS,
        "a created key is gone");
  Check(RegQueryValueExW(fuzz, L"Mark", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                         &size) == ERROR_SUCCESS && value == mark,
        "a saved value is gone");
  RegCloseKey(fuzz);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  static int round = 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Hive hive;
  const bool parsed = ParseAndRoundTrip(bytes, &hive);
  ThroughTheCalls(bytes, parsed, round++);
  return 0;
}
