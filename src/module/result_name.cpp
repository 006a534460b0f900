// The exported name of a result code. The log's table covers what the drive
// operations log; a host also meets the COM and Win32 results of the file
// layer and the image builder's negative codes, so those are named here.
#include <zarazod/qvresultname.h>

#include <algorithm>
#include <iterator>

#include "imapi/qvhresultname.h"

namespace {

struct NamedResult {
  DWORD code;
  const wchar_t* name;
};

// Sorted by code as unsigned words (the builder's codes, being negative,
// come last).
constexpr NamedResult kMoreNames[] = {
    {0x00000001, L"S_FALSE"},
    {0x80004001, L"E_NOTIMPL"},
    {0x80004002, L"E_NOINTERFACE"},
    {0x80004004, L"E_ABORT"},
    {0x8000FFFF, L"E_UNEXPECTED"},
    {0x80070002, L"HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)"},
    {0x80070003, L"HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)"},
    {0x80070004, L"HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES)"},
    {0x80070005, L"E_ACCESSDENIED"},
    {0x80070006, L"E_HANDLE"},
    {0x8007000D, L"HRESULT_FROM_WIN32(ERROR_INVALID_DATA)"},
    {0x80070013, L"HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT)"},
    {0x80070015, L"HRESULT_FROM_WIN32(ERROR_NOT_READY)"},
    {0x80070017, L"HRESULT_FROM_WIN32(ERROR_CRC)"},
    {0x8007001F, L"HRESULT_FROM_WIN32(ERROR_GEN_FAILURE)"},
    {0x80070020, L"HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)"},
    {0x80070027, L"HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL)"},
    {0x80070032, L"HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)"},
    {0x80070050, L"HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)"},
    {0x8007006F, L"HRESULT_FROM_WIN32(ERROR_BUFFER_OVERFLOW)"},
    {0x80070070, L"HRESULT_FROM_WIN32(ERROR_DISK_FULL)"},
    {0x8007007B, L"HRESULT_FROM_WIN32(ERROR_INVALID_NAME)"},
    {0x80070091, L"HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY)"},
    {0x800700B7, L"HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)"},
    {0x800700CE, L"HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)"},
    {0x8007010B, L"HRESULT_FROM_WIN32(ERROR_DIRECTORY)"},
    {0xC0AA0007, L"E_IMAPI_BURN_VERIFICATION_FAILED"},
    {0xFFFFFF38, L"KIT_E_SYSTEM_ERROR"},
    {0xFFFFFF93, L"KIT_E_UNSUPPORTED"},
    {0xFFFFFF94, L"KIT_E_TARGET_EXISTS"},
    {0xFFFFFF95, L"KIT_E_BOOT_IMAGE"},
    {0xFFFFFF96, L"KIT_E_IMAGE_TOO_LARGE"},
    {0xFFFFFF97, L"KIT_E_FILE_TOO_LARGE"},
    {0xFFFFFF98, L"KIT_E_SOURCE_CHANGED"},
    {0xFFFFFF99, L"KIT_E_SOURCE_READ"},
    {0xFFFFFF9A, L"KIT_E_TARGET_WRITE"},
    {0xFFFFFF9B, L"KIT_E_TARGET_OPEN"},
    {0xFFFFFF9C, L"KIT_E_ABORTED"},
    {0xFFFFFFFD, L"KIT_E_INVALID_SETTINGS"},
    {0xFFFFFFFE, L"KIT_E_OUT_OF_MEMORY"},
    {0xFFFFFFFF, L"KIT_E_INTERNAL"},
};

constexpr bool SortedByCode() {
  for (size_t i = 1; i < std::size(kMoreNames); ++i) {
    if (kMoreNames[i - 1].code >= kMoreNames[i].code) return false;
  }
  return true;
}
static_assert(SortedByCode(), "the lookup needs ascending codes");

}  // namespace

const wchar_t* QVGetResultName(HRESULT hr) {
  if (const wchar_t* name = qvlib::FindHResultName(hr)) return name;
  const DWORD code = static_cast<DWORD>(hr);
  const NamedResult* end = std::end(kMoreNames);
  const NamedResult* it = std::lower_bound(
      std::begin(kMoreNames), end, code,
      [](const NamedResult& row, DWORD value) { return row.code < value; });
  return it != end && it->code == code ? it->name : L"Unknown error";
}
