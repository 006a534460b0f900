/*
 * Implements the same file access over the Win32 API. Paths are converted to UTF-16 on the way in
 * and listed names to UTF-8 on the way out, while Windows error codes are mapped to errno values
 * so that callers can test them as on POSIX. Handles are opened for synchronous use, and every
 * transfer names its own offset. The last error has to be read before another Win32 call can
 * replace it.
 */
#if defined(_WIN32)

#include "native_file.h"

#include <windows.h>

#include <errno.h>
#include <string.h>

namespace iso9660 {
namespace native {
namespace {

HANDLE Win(Handle file) { return reinterpret_cast<HANDLE>(file); }

// The engine's paths are UTF-8; Windows names are UTF-16, so names outside
// the basic plane go through as their surrogate pairs.
std::wstring Wide(const std::string& path) {
  if (path.empty()) return std::wstring();
  // The first call only measures. With an explicit length no terminator is counted, and a failed
  // conversion gives an empty string.
  const int n = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                    nullptr, 0);
  std::wstring wide(n > 0 ? static_cast<size_t>(n) : 0, L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), &wide[0], n);
  }
  return wide;
}

std::string Utf8(const wchar_t* name) {
  // A length of -1 makes the count include the terminator: "a" gives 2. The string is sized one
  // less, and the second call's terminator lands on the string's own.
  const int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string text(static_cast<size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name, -1, &text[0], n, nullptr, nullptr);
  return text;
}

// Several Windows codes share one errno, and a code not listed becomes EIO. A condition that
// callers must tell apart needs its own case here.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_CANT_RESOLVE_FILENAME:  // links leading to each other
      return ELOOP;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

int LastErrno() { return ErrnoOf(GetLastError()); }

// 100-ns intervals since 1601 to the Unix epoch's seconds and nanoseconds.
Timestamp FromFileTime(const FILETIME& time) {
  const int64_t ticks = static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) |
                                             time.dwLowDateTime);
  constexpr int64_t kEpochTicks = 116444736000000000LL;
  int64_t since = ticks - kEpochTicks;
  int64_t seconds = since / 10000000;
  int64_t rest = since % 10000000;
  // Division truncates toward zero, so times before 1970 need a borrow to keep the nanoseconds
  // positive. One tick before the epoch gives rest -1, which becomes -1 seconds and 999999900
  // nanoseconds.
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  return Timestamp{seconds, static_cast<uint32_t>(rest * 100)};
}

void Fill(const BY_HANDLE_FILE_INFORMATION& data, bool link, Info* info) {
  info->size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  info->directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Anything that is not a directory counts as regular, so a link described itself has `regular`
  // or `directory` set as well as `link`.
  info->regular = !info->directory;
  info->link = link;
  info->modified = FromFileTime(data.ftLastWriteTime);
  info->volume = data.dwVolumeSerialNumber;
  info->file_id = (uint64_t{data.nFileIndexHigh} << 32) | data.nFileIndexLow;
}

// Splits the offset into two halves: 5 GiB is Offset 0x40000000 and OffsetHigh 1. The structure
// may be a caller's local because the handles are synchronous, so the transfer is over when the
// call returns.
OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// One transfer is at most this long: ReadFile and WriteFile count in DWORDs.
constexpr size_t kMaxTransfer = 1u << 30;

}  // namespace

int Stat(const std::string& path, bool follow_links, Info* info) {
  const std::wstring wide = Wide(path);
  // These are the attributes of the link itself, not of its target, so they show whether there is
  // a link to follow.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // Directories open only with backup semantics; a link is described
  // itself unless it is to be followed.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (link && !follow_links) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  // Asks only for attributes and shares everything, so that a file in use elsewhere can still be
  // described.
  HANDLE file = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrno();
  BY_HANDLE_FILE_INFORMATION data;
  const BOOL ok = GetFileInformationByHandle(file, &data);
  // Taken before CloseHandle, which may overwrite the last error.
  const int error = ok ? 0 : LastErrno();
  CloseHandle(file);
  if (error != 0) return error;
  Fill(data, link && !follow_links, info);
  return 0;
}

int StatOpen(Handle file, Info* info) {
  BY_HANDLE_FILE_INFORMATION data;
  if (!GetFileInformationByHandle(Win(file), &data)) return LastErrno();
  Fill(data, false, info);
  return 0;
}

int OpenForReading(const std::string& path, Handle* file) {
  // Without backup semantics a directory cannot be opened here. Sharing lets others write, rename
  // or delete the file while it is being read.
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  *file = reinterpret_cast<Handle>(h);
  return 0;
}

int OpenForWriting(const std::string& path, bool overwrite, Handle* file) {
  // Others may read the file while it is written, but not open it for writing. CREATE_NEW fails on
  // an existing file, which ErrnoOf reports as EEXIST.
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         overwrite ? CREATE_ALWAYS : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  *file = reinterpret_cast<Handle>(h);
  return 0;
}

int Close(Handle file) { return CloseHandle(Win(file)) ? 0 : LastErrno(); }

int ReadAt(Handle file, uint64_t offset, void* buffer, size_t length, size_t* done) {
  OVERLAPPED at = At(offset);
  DWORD got = 0;
  // Clamped before narrowing: a length of exactly 4 GiB would become 0 as a DWORD and look like
  // the end of the file. Longer requests finish over several calls.
  const DWORD want = static_cast<DWORD>(length < kMaxTransfer ? length : kMaxTransfer);
  if (!ReadFile(Win(file), buffer, want, &got, &at)) {
    // With an explicit offset, reading at or past the end is reported as an error, not as a
    // success of 0 bytes, so it is turned into the latter.
    if (GetLastError() != ERROR_HANDLE_EOF) return LastErrno();
    got = 0;
  }
  *done = got;
  return 0;
}

int WriteAt(Handle file, uint64_t offset, const void* data, size_t length, size_t* done) {
  OVERLAPPED at = At(offset);
  DWORD put = 0;
  const DWORD want = static_cast<DWORD>(length < kMaxTransfer ? length : kMaxTransfer);
  if (!WriteFile(Win(file), data, want, &put, &at)) return LastErrno();
  *done = put;
  return 0;
}

int SetSize(Handle file, uint64_t size) {
  // Sets the end directly, without moving the file pointer as SetEndOfFile would require.
  FILE_END_OF_FILE_INFO end = {};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(Win(file), FileEndOfFileInfo, &end, sizeof end)
             ? 0
             : LastErrno();
}

uint64_t ReadableSize(Handle file) {
  LARGE_INTEGER size;
  return GetFileSizeEx(Win(file), &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

int ListDirectory(const std::string& path, std::vector<std::string>* names) {
  std::wstring pattern = Wide(path);
  // The separator makes the pattern match the directory's contents: "C:\data" becomes "C:\data\*",
  // whereas "C:\data*" would match its siblings. An empty path becomes "*", the current directory.
  if (!pattern.empty() && pattern.back() != L'/' && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    // An empty directory still lists "." and "..", so this is a failure.
    return LastErrno();
  }
  // FindFirstFileW has already delivered the first entry, so the test comes last.
  do {
    if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
    names->push_back(Utf8(found.cFileName));
  } while (FindNextFileW(find, &found));
  // The loop ends both when the entries run out and on a failure; only this code tells which.
  // After a failure `names` keeps the entries read so far.
  const DWORD error = GetLastError();
  FindClose(find);
  return error == ERROR_NO_MORE_FILES ? 0 : ErrnoOf(error);
}

int CopyDescriptor(Handle) { return -1; }

int CopyRange(int, uint64_t, Handle, uint64_t, size_t, size_t* done) {
  *done = 0;
  return ENOSYS;
}

// Takes an errno value, as the functions above return, not a Windows error code.
std::string ErrorText(int error) { return strerror(error); }

// ErrnoOf has already turned both disk-full codes into ENOSPC.
bool IsNoSpace(int error) { return error == ENOSPC; }

}  // namespace native
}  // namespace iso9660

#endif  // _WIN32
