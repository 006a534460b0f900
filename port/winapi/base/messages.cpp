// FormatMessageW with this port's own message table: short English texts
// for the Win32 codes this system meets, and the common COM results.
#include <string.h>
#include <wchar.h>

#include <string>

#include <winapi/errors.h>

namespace {

struct Message {
  DWORD code;
  const wchar_t* text;
};

// Sorted by code. Each text ends in "\r\n", as system messages do.
constexpr Message kMessages[] = {
    {0, L"The operation succeeded.\r\n"},
    {1, L"The function is not valid for this object.\r\n"},
    {2, L"The file does not exist.\r\n"},
    {3, L"A folder in the path does not exist.\r\n"},
    {4, L"Too many files are open.\r\n"},
    {5, L"Access is not allowed.\r\n"},
    {6, L"The handle is not valid.\r\n"},
    {8, L"There is not enough memory to carry out this request.\r\n"},
    {10, L"The environment block is malformed.\r\n"},
    {11, L"The program or data has a format that is not valid.\r\n"},
    {12, L"The access mode is not valid.\r\n"},
    {13, L"The data is not valid.\r\n"},
    {14, L"There is not enough storage to finish the operation.\r\n"},
    {15, L"The drive does not exist.\r\n"},
    {18, L"There are no more files.\r\n"},
    {19, L"The medium is write-protected.\r\n"},
    {21, L"The device is not ready.\r\n"},
    {23, L"A data error occurred (the CRC check failed).\r\n"},
    {25, L"The position on the device could not be found.\r\n"},
    {29, L"The device could not be written.\r\n"},
    {30, L"The device could not be read.\r\n"},
    {31, L"A device attached to the system does not work.\r\n"},
    {32, L"The file is in use by another process in a conflicting mode.\r\n"},
    {33, L"Another process has locked a part of the file.\r\n"},
    {38, L"The end of the file was reached.\r\n"},
    {39, L"The disk is full.\r\n"},
    {50, L"The request is not supported.\r\n"},
    {53, L"The network path could not be found.\r\n"},
    {80, L"The file already exists.\r\n"},
    {87, L"A parameter is not valid.\r\n"},
    {109, L"The pipe has been closed.\r\n"},
    {110, L"The device or file could not be opened.\r\n"},
    {111, L"The file name is too long.\r\n"},
    {112, L"There is not enough space on the disk.\r\n"},
    {114, L"The target file identifier is not valid.\r\n"},
    {120, L"This function is not available on this system.\r\n"},
    {122, L"The buffer passed to the function is too small.\r\n"},
    {123, L"The syntax of the file, folder or volume name is not valid.\r\n"},
    {126, L"The module could not be found.\r\n"},
    {127, L"The procedure could not be found.\r\n"},
    {131, L"The file pointer cannot be moved before the start of the file.\r\n"},
    {145, L"The folder is not empty.\r\n"},
    {160, L"One or more arguments are not valid.\r\n"},
    {161, L"The path is not valid.\r\n"},
    {170, L"The resource is in use.\r\n"},
    {183, L"The object cannot be created because it already exists.\r\n"},
    {206, L"The file name or extension is too long.\r\n"},
    {234, L"More data is available than fits.\r\n"},
    {258, L"The wait timed out.\r\n"},
    {259, L"There are no more items.\r\n"},
    {267, L"The folder name is not valid.\r\n"},
    {288, L"The caller does not own the object it tried to release.\r\n"},
    {317, L"No text exists for this message number.\r\n"},
    {1004, L"The flags are not valid.\r\n"},
    {1113, L"The character has no mapping in the target code page.\r\n"},
    {1168, L"The element was not found.\r\n"},
    {1460, L"The operation ran out of time.\r\n"},
    {1627, L"The function failed while it ran.\r\n"},
    {1812, L"The module has no resource section.\r\n"},
    {1813, L"The resource type does not exist in the module.\r\n"},
    {1814, L"The resource name does not exist in the module.\r\n"},
    {static_cast<DWORD>(E_NOTIMPL), L"The operation is not implemented.\r\n"},
    {static_cast<DWORD>(E_NOINTERFACE), L"The interface is not supported.\r\n"},
    {static_cast<DWORD>(E_POINTER), L"A pointer is not valid.\r\n"},
    {static_cast<DWORD>(E_ABORT), L"The operation was aborted.\r\n"},
    {static_cast<DWORD>(E_FAIL), L"The operation failed for an unspecified reason.\r\n"},
    {static_cast<DWORD>(E_UNEXPECTED), L"An unexpected failure occurred.\r\n"},
};

constexpr bool IsSorted() {
  for (size_t i = 1; i < sizeof kMessages / sizeof kMessages[0]; ++i)
    if (kMessages[i - 1].code >= kMessages[i].code) return false;
  return true;
}
static_assert(IsSorted(), "the message table must stay sorted by code");

const wchar_t* FindSystemText(DWORD code) {
  // A Win32 code wrapped in an HRESULT has the code's own text.
  if ((code & 0xFFFF0000u) == 0x80070000u) code &= 0xFFFF;
  size_t low = 0, high = sizeof kMessages / sizeof kMessages[0];
  while (low < high) {
    size_t mid = (low + high) / 2;
    if (kMessages[mid].code < code) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low < sizeof kMessages / sizeof kMessages[0] && kMessages[low].code == code)
    return kMessages[low].text;
  return nullptr;
}

// Expands a message's escapes into `out`. Inserts (%1 to %99) are kept as
// written when `ignore_inserts`; otherwise they cannot be filled here and
// the call fails. With a non-zero width the text's own line breaks go, and
// only %n breaks remain (no wrapping to the width is done).
bool Expand(const wchar_t* text, bool ignore_inserts, DWORD width, std::wstring* out) {
  for (const wchar_t* p = text; *p; ++p) {
    if (width != 0 && (*p == L'\r' || *p == L'\n')) {
      // A "\r\n" pair counts as one break; a break inside the text becomes
      // a blank so words stay apart.
      if (*p == L'\r' && p[1] == L'\n') ++p;
      if (p[1] != L'\0') out->push_back(L' ');
      continue;
    }
    if (*p != L'%') {
      out->push_back(*p);
      continue;
    }
    wchar_t next = p[1];
    if (next == L'\0') {
      out->push_back(L'%');
      break;
    }
    if (next >= L'1' && next <= L'9') {
      if (!ignore_inserts) return false;
      out->push_back(L'%');
      continue;  // the digits and any !format! follow as plain text
    }
    ++p;
    switch (next) {
      case L'0':
        return true;  // ends the message without a line break
      case L'n':
        out->append(L"\r\n");
        break;
      case L'r':
        out->push_back(L'\r');
        break;
      case L't':
        out->push_back(L'\t');
        break;
      default:
        // %%, %., %!, %space and the like stand for the character itself.
        out->push_back(next);
        break;
    }
  }
  return true;
}

}  // namespace

extern "C" DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId,
                                DWORD dwLanguageId, LPWSTR lpBuffer, DWORD nSize,
                                va_list* Arguments) {
  // Every language gets the English texts.
  (void)dwLanguageId;
  (void)Arguments;
  const bool allocate = dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER;
  const bool ignore_inserts = dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD width = dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
  const DWORD source = dwFlags & (FORMAT_MESSAGE_FROM_STRING |
                                  FORMAT_MESSAGE_FROM_HMODULE |
                                  FORMAT_MESSAGE_FROM_SYSTEM);
  if (!lpBuffer) return winapi::FailWith(ERROR_INVALID_PARAMETER);

  const wchar_t* text = nullptr;
  if (source == FORMAT_MESSAGE_FROM_STRING) {
    text = static_cast<const wchar_t*>(lpSource);
    if (!text) return winapi::FailWith(ERROR_INVALID_PARAMETER);
  } else if (source == FORMAT_MESSAGE_FROM_SYSTEM ||
             source == (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE)) {
    // Modules have no message tables here, so the search goes straight on
    // to the system's.
    text = FindSystemText(dwMessageId);
    if (!text) return winapi::FailWith(ERROR_MR_MID_NOT_FOUND);
  } else if (source == FORMAT_MESSAGE_FROM_HMODULE) {
    return winapi::FailWith(ERROR_RESOURCE_TYPE_NOT_FOUND);
  } else {
    return winapi::FailWith(ERROR_INVALID_PARAMETER);
  }

  std::wstring message;
  try {
    if (!Expand(text, ignore_inserts, width, &message))
      return winapi::FailWith(ERROR_INVALID_PARAMETER);
  } catch (const std::bad_alloc&) {
    return winapi::FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
  const size_t length = message.size();
  if (length > 0xFFFFFFF0u) return winapi::FailWith(ERROR_INSUFFICIENT_BUFFER);

  LPWSTR target = lpBuffer;
  if (allocate) {
    size_t chars = length + 1 > nSize ? length + 1 : nSize;
    target = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, chars * sizeof(WCHAR)));
    if (!target) return winapi::FailWith(ERROR_NOT_ENOUGH_MEMORY);
    *reinterpret_cast<LPWSTR*>(lpBuffer) = target;
  } else if (length + 1 > nSize) {
    return winapi::FailWith(ERROR_INSUFFICIENT_BUFFER);
  }
  wmemcpy(target, message.data(), length);
  target[length] = L'\0';
  return static_cast<DWORD>(length);
}
