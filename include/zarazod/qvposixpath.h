// POSIX paths <-> the Windows form the library's interfaces take, for hosts
// on POSIX systems. Header-only: a host needs nothing from the module.
//
// The rule: the POSIX root is drive C:, so "/home/ann/a.txt" is
// "C:\home\ann\a.txt" and back. A relative path stays relative, with
// backslashes ("docs/a.txt" -> "docs\a.txt"); the library resolves it
// against the working directory as POSIX does. Names are UTF-8 on the POSIX
// side and wide on the Windows side; each byte of a sequence that is not
// UTF-8 travels as U+DC00 + the byte (U+DC80..U+DCFF, never a character of
// its own), as in the library's file layer, and turns back into that byte,
// so that such a file can still be named.
//
// Other drives (the optical drives D:, E:, ...) have no POSIX form here:
// their files exist only through the library's file layer.
#ifndef ZARAZOD_QVPOSIXPATH_H_
#define ZARAZOD_QVPOSIXPATH_H_

#include <stdint.h>

#include <string>

namespace qvlib {
namespace posixpath {

// UTF-8 -> wide text (one wchar_t per code point; surrogate pairs where
// wchar_t is 16 bits wide).
inline std::wstring WideFromUtf8(const std::string& utf8) {
  std::wstring out;
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2
              : (lead >> 3) == 0x1E ? 3 : -1;
    uint32_t cp = extra > 0 ? (lead & (0x3Fu >> extra)) : lead;
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < utf8.size() + (extra == 0);
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (next & 0x3Fu);
    }
    // Overlong forms and surrogates are not UTF-8 either.
    static const uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))) {
      ok = false;
    }
    if (!ok) {
      out.push_back(static_cast<wchar_t>(0xDC00 + lead));
      ++i;
      continue;
    }
    if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Wide text -> UTF-8; an escaped byte (U+DC80..U+DCFF on its own) becomes
// that byte again, other unpaired surrogates U+FFFD.
inline std::string Utf8FromWide(const std::wstring& wide) {
  std::string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t cp = static_cast<uint32_t>(wide[i]);
    if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp < 0xDC00 && i + 1 < wide.size() &&
        static_cast<uint32_t>(wide[i + 1]) >= 0xDC00 &&
        static_cast<uint32_t>(wide[i + 1]) < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(wide[i + 1]) - 0xDC00);
      ++i;
    } else if (cp >= 0xDC80 && cp <= 0xDCFF) {
      out.push_back(static_cast<char>(cp - 0xDC00));
      continue;
    } else if ((cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Characters a POSIX name may hold and a Windows name may not
// (" < > | * ? : \ and controls) travel through the Windows side as the
// private-use character U+F000 + their code, as the library's own file
// layer does, and turn back in ToPosix.
inline bool TravelsAsPrivate(uint32_t c) {
  return (c >= 0x01 && c < 0x20) || c == '"' || c == '<' || c == '>' || c == '|' ||
         c == '*' || c == '?' || c == ':' || c == '\\';
}

// "/a/b" -> "C:\a\b"; "a/b" -> "a\b"; "" -> "".
inline std::wstring ToWindows(const std::string& posix_path) {
  std::wstring wide = WideFromUtf8(posix_path);
  for (wchar_t& c : wide) {
    if (c == L'/') {
      c = L'\\';
    } else if (TravelsAsPrivate(static_cast<uint32_t>(c))) {
      c = static_cast<wchar_t>(0xF000 + c);
    }
  }
  if (!wide.empty() && wide[0] == L'\\') wide.insert(0, L"C:");
  return wide;
}

// "C:\a\b" (either case of the letter, either separator) and "\a\b" ->
// "/a/b"; "C:" -> "/"; "a\b" -> "a/b". A path on another drive has no POSIX
// form: the result is empty.
inline std::string ToPosix(const std::wstring& windows_path) {
  std::wstring rest = windows_path;
  if (rest.size() >= 2 && rest[1] == L':') {
    if (rest[0] != L'C' && rest[0] != L'c') return std::string();
    rest.erase(0, 2);
    if (rest.empty() || (rest[0] != L'\\' && rest[0] != L'/')) rest.insert(0, 1, L'\\');
  }
  for (wchar_t& c : rest) {
    const uint32_t code = static_cast<uint32_t>(c);
    if (c == L'\\') {
      c = L'/';
    } else if (code >= 0xF000 && code < 0xF080 && TravelsAsPrivate(code - 0xF000)) {
      c = static_cast<wchar_t>(code - 0xF000);
    }
  }
  return Utf8FromWide(rest);
}

}  // namespace posixpath
}  // namespace qvlib

#endif  // ZARAZOD_QVPOSIXPATH_H_
