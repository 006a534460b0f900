// Windows' case-insensitive name comparison for the helpers our libraries
// share, on Windows itself: the system's ordinal folding, as the file
// system compares names.
#if defined(_WIN32)

#include <windows.h>

#include <winapi/path.h>

namespace winapi {

wchar_t FoldNameCase(wchar_t c) {
  wchar_t folded[2] = {c, L'\0'};
  CharUpperBuffW(folded, 1);
  return folded[0];
}

int CompareNamesNoCase(std::wstring_view a, std::wstring_view b) {
  const int order = CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                         static_cast<int>(b.size()), TRUE);
  return order == CSTR_LESS_THAN ? -1 : order == CSTR_GREATER_THAN ? 1 : 0;
}

bool NamesEqualNoCase(std::wstring_view a, std::wstring_view b) {
  return CompareNamesNoCase(a, b) == 0;
}

}  // namespace winapi

#endif  // _WIN32
