// The exported listing of a disc folder, through the optical drive's own
// volume (E:\...), as the verification reads the disc.
#include <zarazod/qvdiscfolder.h>

#include <windows.h>

#include <string>

#include "imapi/qvimapiwriter.h"

HRESULT QVListDiscFolder(qvlib::CQVWriter* writer, const wchar_t* folder,
                         QVDiscEntryCallback callback, void* context) {
  if (writer == nullptr || callback == nullptr) return E_POINTER;
  if (dynamic_cast<qvlib::CQVIMAPIWriter*>(writer) == nullptr) return E_INVALIDARG;
  std::wstring pattern(1, writer->m_cDriveLetter);
  pattern += L":\\";
  for (const wchar_t* c = folder != nullptr ? folder : L""; *c != L'\0'; ++c) {
    const wchar_t ch = *c == L'/' ? L'\\' : *c;
    // One separator at a time, none leading: the root is already there.
    if (ch == L'\\' && pattern.back() == L'\\') continue;
    pattern += ch;
  }
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder with nothing in it, as opposed to no folder at all.
    if (error == ERROR_FILE_NOT_FOUND) return S_OK;
    return HRESULT_FROM_WIN32(error);
  }
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    QVDiscEntry entry;
    entry.name = found.cFileName;
    entry.isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.size = entry.isFolder ? 0
                                : (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) |
                                      found.nFileSizeLow;
    entry.modified = found.ftLastWriteTime;
    callback(&entry, context);
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? S_OK : HRESULT_FROM_WIN32(error);
}
