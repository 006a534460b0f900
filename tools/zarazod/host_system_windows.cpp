/*
 * Answers the same questions with Win32 calls in their ANSI form and the C run-time. Paths go
 * through fixed MAX_PATH buffers in MakeTempFolder and ResolvedPath, which return an empty string
 * when the text does not fit. ExaminePath gathers its facts from one open handle, and no function
 * keeps state between calls.
 */
#if defined(_WIN32)

#include "host_system.h"

#include <windows.h>

#include <stdint.h>
#include <stdlib.h>

namespace zarazod {

void SetEnvironment(const char* name, const std::string& value) {
  // Both the C run-time's copy and the process's own, which the module
  // may read either way.
  _putenv_s(name, value.c_str());
  SetEnvironmentVariableA(name, value.c_str());
}

std::string MakeTempFolder(const std::string& beside) {
  char base[MAX_PATH + 1];
  if (!beside.empty()) {
    // Two more characters are needed, the added backslash and the NUL; without this test snprintf
    // would cut the path short and name another folder.
    if (beside.size() + 2 > sizeof base) return std::string();
    snprintf(base, sizeof base, "%s\\", beside.c_str());
  } else {
    // The system's path already ends in a backslash. A length above MAX_PATH is the size it would
    // have needed, not a path.
    const DWORD length = GetTempPathA(sizeof base, base);
    if (length == 0 || length > MAX_PATH) return std::string();
  }
  // With process 1234 at tick 5000 the first name ends in "zarazod.1234.5000". A name already
  // taken leads to another try with a higher number; any other error ends the loop, since a new
  // name would not cure it.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string folder = std::string(base) + (beside.empty() ? "zarazod." : ".zarazod.") +
                               std::to_string(GetCurrentProcessId()) + "." +
                               std::to_string(GetTickCount() + attempt);
    if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return std::string();
}

ModuleEntry FindModuleEntry(const char* name) {
  // GetModuleHandleW adds no reference to the module, so there is nothing to release here.
  HMODULE module = GetModuleHandleW(L"ZARAZOD2.dll");
  if (module == nullptr) return nullptr;
  return reinterpret_cast<ModuleEntry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

bool ExaminePath(const std::string& path, bool follow_links, PathFacts* facts) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // Folders open only with backup semantics; a link is described itself
  // unless it is to be followed.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (link && !follow_links) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  // Asking for attributes only, and sharing everything, lets a file be examined while another
  // program has it open.
  HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION data;
  const BOOL ok = GetFileInformationByHandle(file, &data);
  // Closed before `ok` is tested, so that the failing path releases the handle too.
  CloseHandle(file);
  if (!ok) return false;
  // A link to a folder can carry the directory attribute as well; the link wins, and `directory`
  // and `regular` are then both false.
  facts->link = link && !follow_links;
  facts->directory = !facts->link && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts->regular = !facts->link && !facts->directory;
  facts->size = static_cast<long long>((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
  const long long ticks = static_cast<long long>(
      (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime);
  // File times count 100 ns ticks from 1601, so the ticks up to 1970 are taken off first. One
  // second after 1970 leaves 10000000 ticks, times 100 is 1000000000 ns.
  constexpr long long kUnixEpochTicks = 116444736000000000LL;  // 100 ns since 1601
  facts->modified_ns = (ticks - kUnixEpochTicks) * 100;
  facts->volume = data.dwVolumeSerialNumber;
  facts->file = (uint64_t{data.nFileIndexHigh} << 32) | data.nFileIndexLow;
  return true;
}

std::string ResolvedPath(const std::string& path) {
  char resolved[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof resolved, resolved, nullptr);
  // On success the length leaves out the NUL; when the buffer is too small it is the size needed,
  // which is why a length of sizeof or more means failure.
  return length == 0 || length >= sizeof resolved ? std::string() : std::string(resolved, length);
}

bool MakeFolder(const std::string& path) {
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool UtcTime(long long seconds, struct tm* utc) {
  const time_t t = static_cast<time_t>(seconds);
  return gmtime_s(utc, &t) == 0;
}

}  // namespace zarazod

#endif  // _WIN32
