#include <winapi/utf16.h>

namespace winapi {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// Calls put(unit) for each UTF-16 unit of `text`.
template <typename Put>
void ForEachUnit(std::wstring_view text, Put put) {
  for (wchar_t wc : text) {
    uint32_t cp = static_cast<uint32_t>(wc);
    if (cp < 0x10000) {
      put(cp);
    } else if (cp <= 0x10FFFF) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(kReplacement);
    }
  }
}

// Joins the units that get(i) yields for i in [0, count).
template <typename Get>
std::wstring Join(size_t count, Get get) {
  std::wstring out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t unit = get(i);
    if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(get(i + 1))) {
      uint32_t low = get(++i);
      out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) +
                                         (low - 0xDC00)));
    } else {
      out.push_back(static_cast<wchar_t>(unit));
    }
  }
  return out;
}

}  // namespace

size_t Utf16Length(std::wstring_view text) {
  size_t units = text.size();
  for (wchar_t wc : text) {
    uint32_t cp = static_cast<uint32_t>(wc);
    if (cp >= 0x10000 && cp <= 0x10FFFF) ++units;
  }
  return units;
}

size_t EncodeUtf16Le(std::wstring_view text, uint8_t* out) {
  uint8_t* p = out;
  ForEachUnit(text, [&p](uint32_t unit) {
    *p++ = static_cast<uint8_t>(unit & 0xFF);
    *p++ = static_cast<uint8_t>(unit >> 8);
  });
  return static_cast<size_t>(p - out);
}

void AppendUtf16Le(std::wstring_view text, std::string* out) {
  size_t start = out->size();
  out->resize(start + 2 * Utf16Length(text));
  EncodeUtf16Le(text, reinterpret_cast<uint8_t*>(&(*out)[start]));
}

std::string ToUtf16Le(std::wstring_view text) {
  std::string out;
  AppendUtf16Le(text, &out);
  return out;
}

std::wstring FromUtf16Le(const void* bytes, size_t size) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  return Join(size / 2, [b](size_t i) {
    return static_cast<uint32_t>(b[2 * i] | (b[2 * i + 1] << 8));
  });
}

std::u16string ToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(Utf16Length(text));
  ForEachUnit(text, [&out](uint32_t unit) {
    out.push_back(static_cast<char16_t>(unit));
  });
  return out;
}

std::wstring FromUtf16(std::u16string_view units) {
  return Join(units.size(),
              [units](size_t i) { return static_cast<uint32_t>(units[i]); });
}

}  // namespace winapi
