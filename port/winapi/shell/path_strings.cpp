// The text-only path functions of shlwapi.h.
#include <wchar.h>

#include <shlwapi.h>

#include <string>
#include <vector>

namespace {

// These functions work on the characters alone and do not ask the file system, so a path need not
// exist. RootLength decides how much of a text is its root, and the code that cuts, combines and
// folds leans on it to leave that part standing. PathAppendW goes through PathCombineW, which
// joins two texts and has Canonicalize fold the result. Paths are edited in the caller's buffer,
// and the functions that can lengthen one keep it within MAX_PATH characters, terminator included.
bool HasDrive(std::wstring_view text) {
  return text.size() >= 2 && text[1] == L':' && text[0] != L'\0';
}

// The root at the start of `text`, with the backslash that ends it:
// "C:\", "C:" (relative to the drive's directory), "\", "\\server\share\"
// (or without the last backslash when the text ends there), "\\?\" plus
// one of these, or nothing.
size_t RootLength(std::wstring_view text) {
  // Tested before the plain "\\" case, which would take "?" for a server name. "\\?\C:\x" gives 4
  // + 3 = 7.
  if (text.substr(0, 4) == L"\\\\?\\") return 4 + RootLength(text.substr(4));
  if (text.substr(0, 2) == L"\\\\") {
    size_t server_end = text.find(L'\\', 2);
    if (server_end == std::wstring_view::npos) return text.size();
    size_t share_end = text.find(L'\\', server_end + 1);
    if (share_end == std::wstring_view::npos) return text.size();
    // In "\\server\share\file" the backslashes after the names sit at 8 and 14, so the root is 15
    // long.
    return share_end + 1;
  }
  if (HasDrive(text)) return text.size() >= 3 && text[2] == L'\\' ? 3 : 2;
  if (!text.empty() && text[0] == L'\\') return 1;
  return 0;
}

bool IsRoot(std::wstring_view text) {
  if (text.empty()) return false;
  size_t root = RootLength(text);
  if (root != text.size()) return false;
  // "C:" alone names the drive's working directory, not its root.
  return !(root == 2 && HasDrive(text));
}

// Folds "." and ".." below the root; a relative text keeps the ".." it
// cannot fold, since it may climb above where it starts.
std::wstring Canonicalize(const std::wstring& text) {
  size_t root_length = RootLength(text);
  std::wstring root = text.substr(0, root_length);
  std::wstring_view rest = std::wstring_view(text).substr(root_length);
  bool trailing = !rest.empty() && rest.back() == L'\\';
  std::vector<std::wstring> parts;
  size_t start = 0;
  // Runs one step past the end, so that a last part with no backslash after it is stored too.
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && rest[i] != L'\\') continue;
    std::wstring part(rest.substr(start, i - start));
    start = i + 1;
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      // "a\..\b" folds to "b", but "..\.." keeps both parts, since one ".." must not cancel
      // another.
      if (!parts.empty() && parts.back() != L"..") {
        parts.pop_back();
      } else if (root.empty()) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  // "C:x" gets no backslash here, because "C:\x" would name a file in the drive's root instead.
  if (!root.empty() && root.back() != L'\\' && !parts.empty() &&
      !(root.size() == 2 && HasDrive(root))) {
    root.push_back(L'\\');
  }
  std::wstring result = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result.push_back(L'\\');
    result += parts[i];
  }
  if (trailing && !parts.empty()) result.push_back(L'\\');
  if (result.empty()) result = L"\\";
  return result;
}

}  // namespace

extern "C" void PathStripPathW(LPWSTR pszPath) {
  if (pszPath == nullptr) return;
  LPWSTR name = PathFindFileNameW(pszPath);
  // The two ranges overlap, hence a move rather than a copy; the extra character is the
  // terminator.
  if (name != pszPath) wmemmove(pszPath, name, wcslen(name) + 1);
}

extern "C" BOOL PathRemoveFileSpecW(LPWSTR pszPath) {
  if (pszPath == nullptr || *pszPath == L'\0') return FALSE;
  std::wstring_view text = pszPath;
  size_t root = RootLength(text);
  if (root == text.size()) return FALSE;
  size_t last = text.rfind(L'\\');
  // "C:\dir\file" is cut at 6, leaving "C:\dir". In "C:\file" the last backslash, at 2, belongs to
  // the root of length 3, so the cut moves to 3 and "C:\" survives.
  size_t cut = last != std::wstring_view::npos && last >= root ? last : root;
  // A UNC root ends before its backslash: "\\server\share\file" keeps
  // "\\server\share".
  if (cut == root && root > 0 && text[root - 1] == L'\\' &&
      text.substr(0, 2) == L"\\\\" && text.substr(0, 4) != L"\\\\?\\") {
    cut = root - 1;
  }
  pszPath[cut] = L'\0';
  return TRUE;
}

extern "C" LPWSTR PathRemoveBackslashW(LPWSTR pszPath) {
  if (pszPath == nullptr) return nullptr;
  size_t length = wcslen(pszPath);
  if (length == 0) return pszPath;
  LPWSTR last = pszPath + length - 1;
  if (*last == L'\\' && !IsRoot(pszPath)) *last = L'\0';
  // Points at the terminator just written if a backslash was removed, otherwise at the last
  // character, which was kept.
  return last;
}

extern "C" LPWSTR PathAddBackslashW(LPWSTR pszPath) {
  if (pszPath == nullptr) return nullptr;
  size_t length = wcslen(pszPath);
  if (length >= MAX_PATH) return nullptr;
  if (length > 0 && pszPath[length - 1] != L'\\') {
    // The longest text that can still grow has 258 characters: with the backslash and the
    // terminator it fills all 260.
    if (length + 1 >= MAX_PATH) return nullptr;
    pszPath[length++] = L'\\';
    pszPath[length] = L'\0';
  }
  return pszPath + length;
}

extern "C" LPWSTR PathFindFileNameW(LPCWSTR pszPath) {
  if (pszPath == nullptr) return nullptr;
  LPCWSTR name = pszPath;
  for (LPCWSTR p = pszPath; *p; ++p) {
    // A separator at the very end starts no new name, so "C:\dir\" yields "dir\" rather than an
    // empty string.
    if ((*p == L'\\' || *p == L':') && p[1] != L'\0' && p[1] != L'\\') {
      name = p + 1;
    }
  }
  return const_cast<LPWSTR>(name);
}

extern "C" LPWSTR PathFindExtensionW(LPCWSTR pszPath) {
  if (pszPath == nullptr) return nullptr;
  LPCWSTR dot = nullptr;
  LPCWSTR p = pszPath;
  for (; *p; ++p) {
    // A dot counts only within the last component and after its last space; without one the result
    // points at the terminator, not null.
    if (*p == L'\\' || *p == L' ') {
      dot = nullptr;
    } else if (*p == L'.') {
      dot = p;
    }
  }
  return const_cast<LPWSTR>(dot ? dot : p);
}

extern "C" BOOL PathIsRelativeW(LPCWSTR pszPath) {
  if (pszPath == nullptr || *pszPath == L'\0') return TRUE;
  if (pszPath[0] == L'\\') return FALSE;
  return HasDrive(pszPath) ? FALSE : TRUE;
}

extern "C" LPWSTR PathCombineW(LPWSTR pszDest, LPCWSTR pszDir, LPCWSTR pszFile) {
  if (pszDest == nullptr) return nullptr;
  if (pszDir == nullptr && pszFile == nullptr) {
    pszDest[0] = L'\0';
    return nullptr;
  }
  std::wstring dir = pszDir ? pszDir : L"";
  std::wstring file = pszFile ? pszFile : L"";
  std::wstring joined;
  if (file.empty()) {
    joined = dir;
  } else if (dir.empty() || HasDrive(file) || file.compare(0, 2, L"\\\\") == 0) {
    joined = file;
  } else if (file[0] == L'\\') {
    // A file that starts with one backslash keeps only the root of the directory: "C:\a\b" with
    // "\x" gives "C:\x".
    size_t root = RootLength(dir);
    std::wstring base = dir.substr(0, root);
    while (!base.empty() && base.back() == L'\\') base.pop_back();
    joined = base + file;
  } else {
    joined = dir;
    if (joined.back() != L'\\') joined.push_back(L'\\');
    joined += file;
  }
  std::wstring result = Canonicalize(joined);
  if (result.size() >= MAX_PATH) {
    pszDest[0] = L'\0';
    return nullptr;
  }
  // The result is complete in its own string before the destination is written, so pszDest may be
  // the same buffer as pszDir.
  wmemcpy(pszDest, result.c_str(), result.size() + 1);
  return pszDest;
}

extern "C" BOOL PathAppendW(LPWSTR pszPath, LPCWSTR pszMore) {
  if (pszPath == nullptr || pszMore == nullptr) return FALSE;
  if (!HasDrive(pszMore)) {
    while (*pszMore == L'\\') ++pszMore;
  }
  WCHAR combined[MAX_PATH];
  // Combining into a local buffer leaves pszPath unchanged when the result is too long.
  if (PathCombineW(combined, pszPath, pszMore) == nullptr) return FALSE;
  wmemcpy(pszPath, combined, wcslen(combined) + 1);
  return TRUE;
}
