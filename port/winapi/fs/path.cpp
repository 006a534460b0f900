// Parsing and formatting Windows paths; no file system access beyond the
// working directory that relative paths start from.
#include <winapi/path.h>

namespace winapi {
namespace {

constexpr size_t kMaxPathLength = 32767;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsAsciiLetter(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

wchar_t UpperLetter(wchar_t c) {
  return (c >= L'a' && c <= L'z') ? c - (L'a' - L'A') : c;
}

// The characters no name may hold; the wildcards * and ? are judged apart.
bool IsForbiddenInName(wchar_t c) {
  if (c < 0x20) return true;
  switch (c) {
    case L'"':
    case L'<':
    case L'>':
    case L'|':
      return true;
    default:
      return false;
  }
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (UpperLetter(text[i]) != UpperLetter(prefix[i])) return false;
  }
  return true;
}

// Splits `rest` at separators and folds "." and ".." into `components`.
// Every file that is opened has its path taken apart here, so this is one
// pass over the text.
DWORD AppendComponents(std::wstring_view rest, ParseOptions options,
                       ParsedPath* out) {
  // Most paths have a handful of components; this spares the regrowth.
  constexpr size_t kUsualComponents = 8;
  out->components.reserve(out->components.size() + kUsualComponents);
  // Wildcards are allowed in the last component only, which is known only
  // at the end: a wildcard in a component that another one follows is an
  // error, one in the last component depends on the options.
  bool wildcard_before_last = false;
  bool wildcard_in_token = false;
  std::wstring_view last_token;
  size_t start = 0;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && !IsSeparator(rest[i])) {
      const wchar_t c = rest[i];
      if (IsForbiddenInName(c)) return ERROR_INVALID_NAME;
      if (i == start) {
        wildcard_before_last = wildcard_before_last || wildcard_in_token;
        wildcard_in_token = false;
      }
      if (c == L'*' || c == L'?') wildcard_in_token = true;
      continue;
    }
    if (i > start) {
      const std::wstring_view token = rest.substr(start, i - start);
      last_token = token;
      if (token == L"..") {
        if (!out->components.empty()) out->components.pop_back();
      } else if (token != L".") {
        out->components.emplace_back(token);
      }
    }
    start = i + 1;
  }
  if (wildcard_before_last || (wildcard_in_token && !options.allow_wildcards)) {
    return ERROR_INVALID_NAME;
  }
  const bool ends_in_dots = last_token == L"." || last_token == L"..";
  out->trailing_separator =
      !rest.empty() && IsSeparator(rest.back()) && !ends_in_dots;
  return ERROR_SUCCESS;
}

}  // namespace

DWORD ParseWindowsPath(std::wstring_view path, ParsedPath* out,
                       ParseOptions options) {
  *out = ParsedPath();
  if (path.size() > kMaxPathLength) return ERROR_FILENAME_EXCED_RANGE;
  if (path.empty()) return ERROR_PATH_NOT_FOUND;

  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    if (path.size() >= 4 && (path[2] == L'?' || path[2] == L'.') &&
        IsSeparator(path[3])) {
      std::wstring_view rest = path.substr(4);
      if (path[2] == L'?') {
        if (StartsWithNoCase(rest, L"UNC") &&
            (rest.size() == 3 || IsSeparator(rest[3]))) {
          return ERROR_BAD_NETPATH;
        }
        path = rest;
      } else {
        // The device namespace: "\\.\X:" is the drive itself, and
        // "\\.\X:\dir" a plain path on it. Other devices are not ours.
        if (rest.size() < 2 || rest[1] != L':' || !IsAsciiLetter(rest[0])) {
          return ERROR_FILE_NOT_FOUND;
        }
        if (rest.size() == 2) {
          out->drive = UpperLetter(rest[0]);
          out->device = true;
          return ERROR_SUCCESS;
        }
        if (!IsSeparator(rest[2])) return ERROR_FILE_NOT_FOUND;
        path = rest;
      }
      if (path.empty()) return ERROR_INVALID_NAME;
    } else {
      return ERROR_BAD_NETPATH;
    }
  }

  std::wstring_view rest = path;
  if (path.size() >= 2 && path[1] == L':') {
    if (!IsAsciiLetter(path[0])) return ERROR_INVALID_NAME;
    out->drive = UpperLetter(path[0]);
    rest = path.substr(2);
    // "C:name" is relative to the working directory, which lives on C:;
    // other drives have none, so their relative names start at the root.
    if ((rest.empty() || !IsSeparator(rest[0])) && out->drive == L'C') {
      out->components = WorkingDirectoryComponents();
    }
  } else if (!IsSeparator(path[0])) {
    out->components = WorkingDirectoryComponents();
  }
  return AppendComponents(rest, options, out);
}

std::wstring FormatWindowsPath(const ParsedPath& path) {
  std::wstring text;
  if (path.device) {
    text = L"\\\\.\\";
    text.push_back(path.drive);
    text.push_back(L':');
    return text;
  }
  text.push_back(path.drive);
  text += L":\\";
  for (size_t i = 0; i < path.components.size(); ++i) {
    if (i > 0) text.push_back(L'\\');
    text += path.components[i];
  }
  if (path.trailing_separator && !path.components.empty()) {
    text.push_back(L'\\');
  }
  return text;
}

DWORD WindowsToPosixPath(std::wstring_view windows_path, std::string* posix) {
  ParsedPath parsed;
  DWORD error = ParseWindowsPath(windows_path, &parsed);
  if (error != ERROR_SUCCESS) return error;
  if (parsed.device || parsed.drive != L'C') return ERROR_PATH_NOT_FOUND;
  *posix = ResolvePosixPath(parsed.components);
  return ERROR_SUCCESS;
}

}  // namespace winapi
