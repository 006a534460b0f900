// File-name text: UTF-8 with byte escapes, and Windows' case folding.
//
// Names get their own converter rather than the code-page one: a POSIX name
// may hold bytes that are not UTF-8, and turning them into U+FFFD would make
// such a file impossible to open again from its listed name.
#include <locale.h>
#include <wctype.h>

#include <winapi/path.h>

#include "../base/utf8.h"

namespace winapi {
namespace {

constexpr uint32_t kEscapeBase = 0xDC00;

// Characters a POSIX name may hold and a Windows name may not travel as the
// private-use character U+F000 + their code, the convention of POSIX
// layers on Windows, and turn back on the way out: every file stays
// reachable under a name the Windows side accepts.
constexpr uint32_t kPrivateBase = 0xF000;

constexpr uint64_t Bit(int c) { return uint64_t{1} << (c % 64); }
// " * : < > ? and the controls but NUL; then \ and |.
constexpr uint64_t kPrivateLow = (Bit(32) - Bit(1)) | Bit('"') | Bit('*') | Bit(':') |
                                 Bit('<') | Bit('>') | Bit('?');
constexpr uint64_t kPrivateHigh = Bit('\\') | Bit('|');

inline bool TravelsAsPrivate(uint32_t cp) {
  if (cp < 64) return (kPrivateLow >> cp) & 1;
  if (cp < 128) return (kPrivateHigh >> (cp - 64)) & 1;
  return false;
}

// The length of the valid UTF-8 sequence at `s` (0 when there is none).
size_t ValidSequenceLength(std::string_view s, size_t i, uint32_t* cp) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  bool valid = false;
  const size_t length = utf8::Decode(p + i, p + s.size(), cp, &valid);
  return valid ? length : 0;
}

void AppendUtf8(uint32_t cp, std::string* out) {
  char bytes[4];
  out->append(bytes, utf8::Encode(cp, bytes));
}

// The C locale of glibc maps case for ASCII only; the C.UTF-8 locale has the
// Unicode tables without changing anything else of the process.
locale_t CaseLocale() {
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return locale;
}

// UTF-8 to wide text, each byte of an ill-formed sequence escaped on its
// own; `name` also sends what Windows forbids in a name as private use.
// `put` takes the wide characters one by one.
template <typename Put>
void EachWideChar(std::string_view utf8, bool name, Put put) {
  for (size_t i = 0; i < utf8.size();) {
    // Names are nearly all plain ASCII, and the kit's sort reads each
    // many times: such a byte is its own character.
    const unsigned char byte = static_cast<unsigned char>(utf8[i]);
    if (byte >= 0x20 && byte < 0x80 && !(name && TravelsAsPrivate(byte))) {
      put(static_cast<wchar_t>(byte));
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t length = ValidSequenceLength(utf8, i, &cp);
    if (length == 0) {
      put(static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(utf8[i])));
      ++i;
    } else {
      put(static_cast<wchar_t>(name && TravelsAsPrivate(cp) ? kPrivateBase + cp : cp));
      i += length;
    }
  }
}

std::wstring FromUtf8(std::string_view utf8, bool name) {
  std::wstring out;
  out.reserve(utf8.size());
  EachWideChar(utf8, name, [&out](wchar_t c) { out.push_back(c); });
  return out;
}

}  // namespace

std::wstring TextFromUtf8(std::string_view utf8) { return FromUtf8(utf8, false); }

std::wstring NameFromUtf8(std::string_view utf8) { return FromUtf8(utf8, true); }

size_t NameFromUtf8(std::string_view utf8, wchar_t* out, size_t capacity) {
  size_t n = 0;
  EachWideChar(utf8, true, [&](wchar_t c) {
    if (n < capacity) out[n] = c;
    ++n;
  });
  return n;
}

void AppendNameUtf8(std::wstring_view name, std::string* out) {
  // Every path that is opened comes through here, component by component,
  // and nearly all of them are ASCII: a name that is goes over whole.
  const size_t start = out->size();
  out->resize(start + name.size());
  char* ascii = &(*out)[start];
  size_t i = 0;
  for (; i < name.size() && static_cast<uint32_t>(name[i]) < 0x80; ++i) {
    ascii[i] = static_cast<char>(name[i]);
  }
  out->resize(start + i);
  for (wchar_t wc : name.substr(i)) {
    uint32_t cp = static_cast<uint32_t>(wc);
    if (cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF) {
      out->push_back(static_cast<char>(cp - kEscapeBase));
    } else if (cp >= kPrivateBase && cp < kPrivateBase + 0x80 &&
               TravelsAsPrivate(cp - kPrivateBase)) {
      out->push_back(static_cast<char>(cp - kPrivateBase));
    } else if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
      AppendUtf8(0xFFFD, out);
    } else {
      AppendUtf8(cp, out);
    }
  }
}

std::string NameToUtf8(std::wstring_view name) {
  std::string out;
  out.reserve(name.size());
  AppendNameUtf8(name, &out);
  return out;
}

wchar_t FoldNameCase(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? c - (L'a' - L'A') : c;
  locale_t locale = CaseLocale();
  if (locale == static_cast<locale_t>(0)) return c;
  return static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), locale));
}

bool NamesEqualNoCase(std::wstring_view a, std::wstring_view b) {
  return CompareNamesNoCase(a, b) == 0;
}

int CompareNamesNoCase(std::wstring_view a, std::wstring_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    uint32_t x = static_cast<uint32_t>(FoldNameCase(a[i]));
    uint32_t y = static_cast<uint32_t>(FoldNameCase(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace winapi
