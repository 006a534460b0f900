/*
 * Converts names between UTF-8 and UTF-16 and turns a source name into the identifier recorded in
 * the ISO tree or the Joliet tree. UTF-8 input goes through one strict decoder that puts U+FFFD in
 * place of bad bytes, so the later steps see only valid code points. The two identifier builders
 * first replace characters the tree may not hold, then cut to the policy's length, favouring the
 * extension. Neither makes names unique: "a+b" and "a-b" both become "A_B" in the ISO tree.
 */
#include "iso9660/names.h"

#include <algorithm>

namespace iso9660 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Never fails: a bad sequence yields one U+FFFD and decoding resumes at the very next byte. The
// bytes ED A0 80, a surrogate written as UTF-8, therefore give three replacements, one for the
// lead and one for each stray continuation byte.
std::u32string DecodeUtf8(const std::string& s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = s[i];
    int extra;
    char32_t cp;
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    if (i + extra >= s.size()) {  // cut short at the end
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char cc = s[i + k];
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The smallest code point that needs each sequence length, indexed by `extra`. It rejects
    // overlong forms: C0 80 decodes to 0, below 0x80, and so cannot pass as a NUL.
    static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kMin[extra] || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

// Does not check `cp`; callers replace surrogates beforehand. U+00E9 comes out as C3 A9.
void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

bool JolietForbidden(char32_t c) {
  return c < 0x20 || c == '*' || c == '/' || c == ':' || c == ';' ||
         c == '?' || c == '\\';
}

}  // namespace

// Code points above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving D83D
// DE00.
std::u16string Utf8ToUtf16(const std::string& utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (char32_t cp : DecodeUtf8(utf8)) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t u = utf16[i];
    if (IsHighSurrogate(static_cast<char16_t>(u)) && i + 1 < utf16.size() &&
        utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      // The low half is consumed together with the high one; any surrogate left without its
      // partner becomes U+FFFD below.
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = kReplacement;
    }
    AppendUtf8(u, &out);
  }
  return out;
}

std::string IsoName(const std::string& source_name, bool is_directory,
                    const IsoNamePolicy& policy) {
  // At least 3, which leaves room for one base character, the dot and one extension character; the
  // subtractions below rely on it.
  const size_t max_length =
      static_cast<size_t>(std::max(policy.max_length, 3));
  std::string mapped;
  mapped.reserve(source_name.size());
  // Each code point becomes exactly one ASCII byte, so byte counts below are character counts and
  // a cut cannot split a character.
  for (char32_t c : DecodeUtf8(source_name)) {
    if (c >= 'a' && c <= 'z') {
      mapped.push_back(static_cast<char>(c - 'a' + 'A'));
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.') {
      mapped.push_back(static_cast<char>(c));
    } else {
      mapped.push_back('_');
    }
  }
  if (is_directory) {
    std::replace(mapped.begin(), mapped.end(), '.', '_');
    if (mapped.size() > max_length) mapped.resize(max_length);
    return mapped;
  }
  const size_t dot = mapped.rfind('.');
  std::string base = dot == std::string::npos ? mapped : mapped.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : mapped.substr(dot + 1);
  // Only the last dot separates the extension. With a limit of 12, "archive.backup.tar" has the
  // base ARCHIVE_BACKUP, which is cut to 8 and gives "ARCHIVE_.TAR".
  std::replace(base.begin(), base.end(), '.', '_');
  const bool has_dot = dot != std::string::npos || policy.force_dot;
  // The extension survives cutting: it says what the file is. It gives way
  // only as far as leaves one character of base name.
  const size_t dot_len = has_dot ? 1 : 0;
  if (ext.size() + dot_len + 1 > max_length) {
    ext.resize(max_length - dot_len - 1);
  }
  if (base.empty() && ext.empty()) base = "_";
  if (base.size() + dot_len + ext.size() > max_length) {
    base.resize(max_length - dot_len - ext.size());
  }
  return has_dot ? base + "." + ext : base;
}

std::u16string JolietName(const std::string& source_name, bool is_directory,
                          const JolietOptions& options) {
  const size_t max_length = static_cast<size_t>(std::max(options.max_length, 8));
  std::string cleaned;
  cleaned.reserve(source_name.size());
  // Characters beyond the basic plane also become '_', so each remaining character is one UTF-16
  // unit and cutting cannot split a surrogate pair.
  for (char32_t c : DecodeUtf8(source_name)) {
    AppendUtf8(JolietForbidden(c) || c >= 0x10000 ? U'_' : c, &cleaned);
  }
  std::u16string name = Utf8ToUtf16(cleaned);
  // Done before the length check so that the added dot counts. It then acts as an extension of one
  // unit, and a cut shortens the name in front of it.
  if (!is_directory && options.force_dot &&
      name.find(u'.') == std::u16string::npos) {
    name.push_back(u'.');
  }
  if (name.size() <= max_length) return name;
  size_t dot = is_directory ? std::u16string::npos : name.rfind(u'.');
  std::u16string ext;
  // Keep a short extension whole; a long tail after the last dot is not one.
  if (dot != std::u16string::npos && name.size() - dot <= 16 && dot > 0) {
    ext = name.substr(dot);
  }
  std::u16string base = name.substr(0, name.size() - ext.size());
  const size_t keep = max_length - ext.size();
  if (keep < base.size()) base.resize(keep);
  return base + ext;
}

}  // namespace iso9660
