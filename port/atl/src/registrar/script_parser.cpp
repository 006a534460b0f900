/*
 * Turns script text into the tree of roots, keys and values that registration walks. Tokenize
 * first cuts the whole text into words and quoted strings and fills in the replacements, then a
 * recursive descent reads the tokens through the shared cursor pos_. ParseBlock and ParseKey call
 * each other once per nesting level, and pending_values_ carries the named values of each open
 * block back to the key that owns it. The first error writes its message with a line number, and
 * false is then passed up through each caller.
 */
#include "script.h"

#include <wctype.h>

namespace atl {
namespace registrar_internal {
namespace {

// The registry's own limit on the depth of keys.
constexpr size_t kMaxKeyDepth = 512;


// The text has its quotes removed and its replacements made. The quoted flag is what still tells
// the string '{' from an opening brace, and line is where the token starts.
struct Token {
  std::wstring text;
  bool quoted = false;
  int line = 1;
};

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// Both strings must end together, so a mere prefix does not match: "HKCR" differs from "HKCRX".
bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (towlower(a[i]) != towlower(b[i])) return false;
  }
  return i == a.size() && b[i] == L'\0';
}

// Meant for one Parse per object, as the tokens and the cursor are not reset. It keeps references
// to the text and the replacements, which must outlive it.
class Parser {
 public:
  Parser(const std::wstring& text, const Replacements& replacements,
         std::wstring* error)
      : text_(text), replacements_(replacements), error_(error) {}

  bool Parse(std::vector<ScriptRoot>* roots) {
    if (!Tokenize()) return false;
    while (pos_ < tokens_.size()) {
      ScriptRoot root;
      // A reference into tokens_ stays valid here because the vector no longer grows once Tokenize
      // has returned.
      const Token& name = tokens_[pos_++];
      root.root = RootKey(name);
      if (root.root == nullptr) return Fail(name.line, L"unknown root key \"" + name.text + L"\"");
      if (!ExpectOpen()) return false;
      if (!ParseBlock(&root.keys)) return false;
      roots->push_back(std::move(root));
    }
    return true;
  }

 private:
  bool Fail(int line, const std::wstring& what) {
    *error_ = L"line " + std::to_wstring(line) + L": " + what;
    return false;
  }

  // Used for errors at the end of the input, where there is no current token to take a line from.
  int LastLine() const { return tokens_.empty() ? line_ : tokens_.back().line; }

  // Splits the text into tokens and applies the replacements to each, so a
  // replacement that holds blanks or quotes stays one token.
  bool Tokenize() {
    size_t i = 0;
    while (i < text_.size()) {
      const wchar_t c = text_[i];
      if (c == L'\n') ++line_;
      // A byte order mark counts as a blank because DecodeScript leaves the one of a UTF-8 script
      // in the text.
      if (IsBlank(c) || c == L'\0' || c == 0xFEFF) {
        ++i;
        continue;
      }
      Token token;
      token.line = line_;
      std::wstring raw;
      if (c == L'\'') {
        token.quoted = true;
        ++i;
        bool closed = false;
        while (i < text_.size()) {
          if (text_[i] == L'\'') {
            // A doubled quote stands for one quote inside the string, so 'it''s' yields it's. Both
            // characters are skipped, or the second would end the string.
            if (i + 1 < text_.size() && text_[i + 1] == L'\'') {
              raw += L'\'';
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          // Quoted text may span lines. Counting them here keeps later tokens right, while this
          // token keeps the line of its opening quote.
          if (text_[i] == L'\n') ++line_;
          raw += text_[i++];
        }
        if (!closed) return Fail(token.line, L"unterminated quoted text");
      } else {
        // Only a blank or a NUL ends a bare word, so braces and "=" must stand apart: "a{" is one
        // token and opens no block.
        while (i < text_.size() && !IsBlank(text_[i]) && text_[i] != L'\0') {
          raw += text_[i++];
        }
      }
      if (!Replace(raw, token.line, &token.text)) return false;
      tokens_.push_back(std::move(token));
    }
    return true;
  }

  // Expands each %name% and turns %% into a single percent sign: "100%%" becomes "100%". The
  // inserted text is not scanned again, so a percent sign inside a replacement is kept literally.
  // A name without a replacement is an error rather than empty text.
  bool Replace(const std::wstring& raw, int line, std::wstring* out) {
    size_t i = 0;
    while (i < raw.size()) {
      if (raw[i] != L'%') {
        *out += raw[i++];
        continue;
      }
      const size_t close = raw.find(L'%', i + 1);
      if (close == std::wstring::npos) return Fail(line, L"unpaired \"%\" in \"" + raw + L"\"");
      const std::wstring name = raw.substr(i + 1, close - i - 1);
      if (name.empty()) {
        *out += L'%';
      } else {
        const std::wstring* item = nullptr;
        for (const auto& entry : replacements_) {
          if (EqualsNoCase(entry.first, name.c_str())) item = &entry.second;
        }
        if (item == nullptr) return Fail(line, L"no replacement for %" + name + L"%");
        *out += *item;
      }
      i = close + 1;
    }
    return true;
  }

  // Null means not a root, and Parse reports it with the token's line. Quoted text is refused even
  // if it spells a root's name.
  static HKEY RootKey(const Token& token) {
    if (token.quoted) return nullptr;
    static const struct {
      const wchar_t* shortName;
      const wchar_t* longName;
      HKEY key;
    } kRoots[] = {
        {L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {L"HKU", L"HKEY_USERS", HKEY_USERS},
    };
    for (const auto& root : kRoots) {
      if (EqualsNoCase(token.text, root.shortName) ||
          EqualsNoCase(token.text, root.longName)) {
        return root.key;
      }
    }
    return nullptr;
  }

  // Positions past the end simply do not match, so callers may test pos_ without checking the
  // range first.
  bool IsSymbol(size_t at, const wchar_t* symbol) const {
    return at < tokens_.size() && !tokens_[at].quoted && tokens_[at].text == symbol;
  }

  bool ExpectOpen() {
    if (!IsSymbol(pos_, L"{")) {
      return Fail(pos_ < tokens_.size() ? tokens_[pos_].line : LastLine(), L"\"{\" expected");
    }
    ++pos_;
    return true;
  }

  // Keys up to and including the block's closing brace.
  bool ParseBlock(std::vector<ScriptKey>* keys) {
    while (true) {
      // Running out of tokens is an error at any depth, since only a closing brace ends a block.
      if (pos_ >= tokens_.size()) return Fail(LastLine(), L"\"}\" expected before the end");
      if (IsSymbol(pos_, L"}")) {
        ++pos_;
        return true;
      }
      const Token& first = tokens_[pos_];
      // Keywords count only when unquoted, so a key that is really called val or Delete has to be
      // written in quotes.
      if (!first.quoted && EqualsNoCase(first.text, L"val")) {
        ++pos_;
        if (!ParseNamedValue()) return false;
        continue;
      }
      ScriptKey key;
      if (!first.quoted) {
        if (EqualsNoCase(first.text, L"NoRemove")) key.rule = KeyRule::kNoRemove;
        if (EqualsNoCase(first.text, L"ForceRemove")) key.rule = KeyRule::kForceRemove;
        if (EqualsNoCase(first.text, L"Delete")) key.rule = KeyRule::kDelete;
        // Step over the keyword only if it was one; otherwise this token is the key's own name and
        // ParseKey must see it.
        if (key.rule != KeyRule::kNormal) ++pos_;
      }
      if (!ParseKey(&key)) return false;
      keys->push_back(std::move(key));
    }
  }

  bool ParseName(std::wstring* name) {
    if (pos_ >= tokens_.size()) return Fail(LastLine(), L"name expected before the end");
    const Token& token = tokens_[pos_];
    // Catches a missing name before a brace or "=" is taken for one. The same characters in quotes
    // are accepted.
    if (!token.quoted && (token.text == L"{" || token.text == L"}" || token.text == L"=")) {
      return Fail(token.line, L"name expected, found \"" + token.text + L"\"");
    }
    if (token.text.empty()) return Fail(token.line, L"empty name");
    // The registry API reads a backslash as a path separator, so one name would otherwise address
    // several levels and the depth count would be wrong.
    if (token.text.find(L'\\') != std::wstring::npos) {
      return Fail(token.line, L"a name cannot hold \"\\\": \"" + token.text + L"\"");
    }
    *name = token.text;
    ++pos_;
    return true;
  }

  // Reads a name, an optional "= type data" for the default value and an optional block, in that
  // order. A key with neither is complete after its name.
  bool ParseKey(ScriptKey* key) {
    if (!ParseName(&key->name)) return false;
    if (IsSymbol(pos_, L"=")) {
      ++pos_;
      ScriptValue value;
      if (!ParseData(&value)) return false;
      key->values.push_back(std::move(value));
    }
    // The stack holds one entry per open block, so its size is the current depth. With 512 blocks
    // open, the next brace is refused.
    if (IsSymbol(pos_, L"{")) {
      // Each level costs stack; a registry key cannot be deeper anyway.
      if (pending_values_.size() >= kMaxKeyDepth) {
        return Fail(tokens_[pos_].line, L"keys nested deeper than 512 levels");
      }
      ++pos_;
      std::vector<ScriptKey> children;
      // Named values of a block belong to the key that opened it.
      pending_values_.push_back({});
      const bool ok = ParseBlock(&children);
      // Taken off the stack before ok is tested, so pushes and pops stay balanced on failure too.
      // The values are moved out first because the pop destroys their slot.
      std::vector<ScriptValue> named = std::move(pending_values_.back());
      pending_values_.pop_back();
      if (!ok) return false;
      for (ScriptValue& value : named) key->values.push_back(std::move(value));
      key->subkeys = std::move(children);
    }
    return true;
  }

  bool ParseNamedValue() {
    // ParseBlock has already stepped past "val", so the previous token is the keyword itself and
    // always exists.
    const int line = tokens_[pos_ - 1].line;
    // The block of a root pushes no entry, so an empty stack means that no named key is open to
    // receive the value.
    if (pending_values_.empty()) return Fail(line, L"\"val\" directly under a root key");
    ScriptValue value;
    if (!ParseName(&value.name)) return false;
    if (!IsSymbol(pos_, L"=")) return Fail(line, L"\"=\" expected after val " + value.name);
    ++pos_;
    if (!ParseData(&value)) return false;
    pending_values_.back().push_back(std::move(value));
    return true;
  }

  // "type 'data'", after the "=".
  bool ParseData(ScriptValue* value) {
    // Both tokens must exist before either is read, and pos_ moves past both at once.
    if (pos_ + 1 >= tokens_.size()) return Fail(LastLine(), L"value type and data expected");
    const Token& type = tokens_[pos_];
    const Token& data = tokens_[pos_ + 1];
    pos_ += 2;
    if (type.quoted) return Fail(type.line, L"value type expected, found '" + type.text + L"'");
    if (EqualsNoCase(type.text, L"s") || EqualsNoCase(type.text, L"e")) {
      value->type = EqualsNoCase(type.text, L"s") ? REG_SZ : REG_EXPAND_SZ;
      const wchar_t* begin = data.text.c_str();
      const BYTE* bytes = reinterpret_cast<const BYTE*>(begin);
      // The size is in bytes and includes the terminating NUL, as string values require: "ab"
      // takes three wchar_t units. Empty text still stores its terminator.
      value->data.assign(bytes, bytes + (data.text.size() + 1) * sizeof(wchar_t));
      return true;
    }
    if (EqualsNoCase(type.text, L"d")) {
      DWORD number = 0;
      if (!ParseNumber(data.text, &number)) {
        return Fail(data.line, L"not a 32-bit number: '" + data.text + L"'");
      }
      value->type = REG_DWORD;
      const BYTE* bytes = reinterpret_cast<const BYTE*>(&number);
      value->data.assign(bytes, bytes + sizeof number);
      return true;
    }
    if (EqualsNoCase(type.text, L"b")) {
      // Two digits make one byte, so "0aFF" gives 0x0A and 0xFF. Checking for an even length first
      // keeps the read of i + 1 in range; empty text gives a value without data.
      if (data.text.size() % 2 != 0) return Fail(data.line, L"odd number of hex digits");
      value->type = REG_BINARY;
      for (size_t i = 0; i < data.text.size(); i += 2) {
        const int high = HexDigit(data.text[i]);
        const int low = HexDigit(data.text[i + 1]);
        if (high < 0 || low < 0) return Fail(data.line, L"not hex: '" + data.text + L"'");
        value->data.push_back(static_cast<BYTE>(high * 16 + low));
      }
      return true;
    }
    return Fail(type.line, L"unknown value type \"" + type.text + L"\"");
  }

  static int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
  }

  // Accepts decimal, or hexadecimal after 0x, without a sign: "0x1F" is 1 * 16 + 15 = 31. The
  // limit is tested after each digit, so the 64-bit sum cannot wrap however long the text is. A
  // bare "0x" stays in base 10 and fails at the x.
  static bool ParseNumber(const std::wstring& text, DWORD* out) {
    if (text.empty()) return false;
    unsigned long long value = 0;
    size_t i = 0;
    unsigned base = 10;
    if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
      base = 16;
      i = 2;
    }
    for (; i < text.size(); ++i) {
      const int digit = HexDigit(text[i]);
      // HexDigit also accepts letters, so the comparison with base is what rejects them in a
      // decimal number.
      if (digit < 0 || static_cast<unsigned>(digit) >= base) return false;
      value = value * base + static_cast<unsigned>(digit);
      if (value > 0xFFFFFFFFull) return false;
    }
    *out = static_cast<DWORD>(value);
    return true;
  }

  const std::wstring& text_;
  const Replacements& replacements_;
  std::wstring* error_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  int line_ = 1;
  // One list for each block now open below a root key, the innermost last.
  std::vector<std::vector<ScriptValue>> pending_values_;
};

}  // namespace

// Clears both outputs first, so roots or messages from an earlier call do not mix with this one's.
bool ParseScript(const std::wstring& text, const Replacements& replacements,
                 std::vector<ScriptRoot>* roots, std::wstring* error) {
  roots->clear();
  error->clear();
  Parser parser(text, replacements, error);
  return parser.Parse(roots);
}

}  // namespace registrar_internal
}  // namespace atl
