// Windows file name patterns, as FindFirstFileW matches them.
//
// "*" matches any run of characters and "?" one character, case-
// insensitively, with the rules that Windows keeps from DOS:
//  - "*.*" matches every name, with a dot or without;
//  - a "*" followed by "." stops at the name's last dot, so "*.txt" wants
//    the name to end in ".txt" after its last dot;
//  - a "." followed by "*" or "?", or at the end, also matches the end of
//    a name that has no more dots: "*." and "a.*" match "a";
//  - "?" does not match a dot, and at a dot or the name's end it matches
//    nothing, so "a??" matches "a", "ab" and "abc".
#ifndef ZARAZOD_PORT_WINAPI_FS_FIND_PATTERN_H_
#define ZARAZOD_PORT_WINAPI_FS_FIND_PATTERN_H_

#include <string>
#include <string_view>
#include <vector>

namespace winapi {
namespace fs {

class FindPattern {
 public:
  explicit FindPattern(std::wstring_view pattern);
  bool Matches(std::wstring_view name) const;
  bool HasWildcards() const { return has_wildcards_; }

 private:
  enum class Kind { kLiteral, kStar, kDosStar, kDosQuestion, kDosDot };
  struct Token {
    Kind kind;
    wchar_t folded;  // kLiteral only
  };
  std::vector<Token> tokens_;
  bool has_wildcards_ = false;
};

}  // namespace fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_FS_FIND_PATTERN_H_
