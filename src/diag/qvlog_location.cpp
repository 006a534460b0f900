// GetSettingsLogLocation.
#include "diag/qvlog_location.h"

#include <shlobj.h>

#include <string>

#include "platform/qvregistry.h"
#include "platform/qvwin64os.h"
#include "xml/cxmlfinder.h"

namespace qvlib {
namespace {

constexpr wchar_t kProductKey[] = L"SOFTWARE\\Quorvex\\Tessarine";
constexpr wchar_t kSettingsValue[] = L"Settings";
constexpr wchar_t kLogLocationPath[] = L"TessarineSettings/LogLocation";
constexpr wchar_t kPlaceholder[] = L"%ProgramData%";
constexpr wchar_t kLogFileName[] = L"\\UserSettingsLog.txt";

// The settings file's path from the registry; empty when there is none.
CQVString SettingsFilePath() {
  CQVWin64OS os;
  const bool wow64 = os.IsWow64() != 0;
  if (wow64) os.DisableFsRedirection();
  CQVRegistry registry;
  CQVString path;
  const int read =
      registry.ReadString(HKEY_LOCAL_MACHINE, kProductKey, kSettingsValue, path);
  if (wow64) os.EnableFsRedirection();
  if (!read) path.Empty();
  return path;
}

// Every placeholder in one pass from left to right: the folder put in is
// never searched again, whatever it holds.
std::wstring ExpandPlaceholder(const std::wstring& text,
                               const std::wstring& folder) {
  static const size_t kLength = sizeof(kPlaceholder) / sizeof(wchar_t) - 1;
  std::wstring out;
  size_t from = 0;
  for (size_t at = text.find(kPlaceholder); at != std::wstring::npos;
       at = text.find(kPlaceholder, from)) {
    out.append(text, from, at - from);
    out += folder;
    from = at + kLength;
  }
  out.append(text, from, std::wstring::npos);
  return out;
}

HRESULT LookUp(CQVString& location) {
  const CQVString settings = SettingsFilePath();
  if (settings.IsEmpty()) return E_FAIL;

  wchar_t folder[MAX_PATH] = {};
  const bool haveFolder =
      SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE) !=
      FALSE;

  CXMLFinder finder(settings, nullptr);
  CQVString text;
  if (FAILED(finder.Get(kLogLocationPath, text))) return E_FAIL;
  // Without the folder the placeholder would vanish and leave a path at
  // the root of the current drive: the default location is the better one.
  if (!haveFolder && text.str().find(kPlaceholder) != std::wstring::npos) {
    return E_FAIL;
  }
  location = ExpandPlaceholder(text.str(), folder) + kLogFileName;
  return S_OK;
}

}  // namespace

HRESULT GetSettingsLogLocation(CQVString& location) {
  try {
    return LookUp(location);
  } catch (...) {
    // Out of memory while the module loads: the log keeps its default.
    return E_FAIL;
  }
}

}  // namespace qvlib
