/*
 * Turns a pattern into tokens once, then tests names against them. The constructor looks one
 * character ahead to choose between the plain and the DOS meaning of a star or dot, so Matches
 * never needs the pattern text again. Both fold case with FoldNameCase and must keep doing so
 * alike.
 */
#include "find_pattern.h"

#include <winapi/path.h>

namespace winapi {
namespace fs {

FindPattern::FindPattern(std::wstring_view pattern) {
  has_wildcards_ = pattern.find_first_of(L"*?") != std::wstring_view::npos;
  if (pattern == L"*.*") pattern = L"*";
  for (size_t i = 0; i < pattern.size(); ++i) {
    wchar_t c = pattern[i];
    // NUL stands for the end of the pattern, which is how a final dot becomes kDosDot below.
    wchar_t next = i + 1 < pattern.size() ? pattern[i + 1] : L'\0';
    if (c == L'?') {
      tokens_.push_back({Kind::kDosQuestion, 0});
    } else if (c == L'*') {
      tokens_.push_back({next == L'.' ? Kind::kDosStar : Kind::kStar, 0});
    } else if (c == L'.' && (next == L'*' || next == L'?' || next == L'\0')) {
      tokens_.push_back({Kind::kDosDot, 0});
    } else {
      tokens_.push_back({Kind::kLiteral, FoldNameCase(c)});
    }
  }
}

// Dynamic programming over (name position, token): reachable[i][t] says
// that the first t tokens can consume the first i characters.
bool FindPattern::Matches(std::wstring_view name) const {
  const size_t n = name.size();
  const size_t m = tokens_.size();
  size_t last_dot = name.rfind(L'.');
  std::vector<std::vector<char>> reachable(n + 1, std::vector<char>(m + 1, 0));
  reachable[0][0] = 1;
  // Each token reads column t and writes only column t + 1, so all ways to split the name are
  // followed without backtracking.
  for (size_t t = 0; t < m; ++t) {
    const Token& token = tokens_[t];
    for (size_t i = 0; i <= n; ++i) {
      if (!reachable[i][t]) continue;
      switch (token.kind) {
        case Kind::kLiteral:
          if (i < n && FoldNameCase(name[i]) == token.folded) {
            reachable[i + 1][t + 1] = 1;
          }
          break;
        case Kind::kStar:
          for (size_t j = i; j <= n; ++j) reachable[j][t + 1] = 1;
          break;
        case Kind::kDosStar: {
          // The limit leaves the last dot for the next token: in `a.b.txt` the star of `*.txt` may
          // stop at 0 to 3. Once past the last dot, it may run to the end.
          size_t limit =
              last_dot != std::wstring_view::npos && last_dot >= i ? last_dot : n;
          for (size_t j = i; j <= limit; ++j) reachable[j][t + 1] = 1;
          break;
        }
        case Kind::kDosQuestion:
          if (i < n && name[i] != L'.') {
            reachable[i + 1][t + 1] = 1;
          } else {
            // Consuming nothing at a dot lets `a?.txt` match `a.txt`.
            reachable[i][t + 1] = 1;
          }
          break;
        case Kind::kDosDot:
          if (i < n && name[i] == L'.') reachable[i + 1][t + 1] = 1;
          if (i == n) reachable[i][t + 1] = 1;
          break;
      }
    }
  }
  // Both the whole name and all tokens must be used up; a matching prefix is not enough.
  return reachable[n][m] != 0;
}

}  // namespace fs
}  // namespace winapi
