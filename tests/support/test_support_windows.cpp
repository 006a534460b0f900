// The test helpers on Windows, over the system's own calls; child
// processes are not offered here.
#if defined(_WIN32)

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "test_support.h"

namespace zztest {

// Implements the shared test helpers with Win32 calls and std::filesystem. Paths travel through
// the tests as UTF-8; Widen turns them into UTF-16 just before a system call, and Utf8 turns names
// from the system back. TempDir makes its folder in the constructor, File and WinPath build paths
// below it, and the destructor removes the tree. A temporary folder that cannot be made, or a file
// that cannot be opened, throws std::runtime_error.
TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("no temporary folder");
  // The name joins the process id and the tick count plus the attempt, so a taken name leads to
  // another one. Only a name collision is retried; any other error throws at once, and so does a
  // collision at attempt 101.
  for (unsigned attempt = 0;; ++attempt) {
    const std::wstring folder = std::wstring(base) + L"zztest." +
                                std::to_wstring(GetCurrentProcessId()) + L"." +
                                std::to_wstring(GetTickCount64() + attempt);
    if (CreateDirectoryW(folder.c_str(), nullptr)) {
      path_ = Utf8(folder);
      // Forward slashes let File() join with "/" on this system too; ToWindowsPath turns them
      // back.
      std::replace(path_.begin(), path_.end(), '\\', '/');
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 100) {
      throw std::runtime_error("cannot make a temporary folder");
    }
  }
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(Widen(path_)), ignored);
}

std::string TempDir::File(const std::string& relative) const {
  return relative.empty() ? path_ : path_ + "/" + relative;
}

std::wstring TempDir::WinPath(const std::string& relative) const {
  return ToWindowsPath(File(relative));
}

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  // The first call only measures. The length is passed explicitly, so no terminator is counted:
  // the two bytes of U+00E9 give n = 1. Empty text returned earlier because the call rejects a
  // length of 0.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
  return out;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n,
                      nullptr, nullptr);
  return out;
}

// Paths here are Windows paths already; only the separators change.
std::wstring ToWindowsPath(const std::string& path) {
  std::wstring wide = Widen(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

std::string FromWindowsPath(const std::wstring& windows_path) { return Utf8(windows_path); }

bool FileExists(const std::string& path) {
  // True for folders as well as files.
  return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(std::filesystem::path(Widen(path)), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(Widen(path)), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void MakeDirs(const std::string& path) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(Widen(path)), ignored);
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  // On an error the iterator equals the end, so a folder that cannot be opened gives an empty
  // list.
  for (const auto& entry : std::filesystem::directory_iterator(Widen(path), error)) {
    names.push_back(Utf8(entry.path().filename().wstring()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// wchar_t is a UTF-16 unit here: the bytes are the units.
std::wstring DecodeUtf16Le(const std::string& bytes) {
  std::wstring out;
  // An odd last byte is dropped. The unsigned casts stop sign extension: E9 00 must become 0x00E9,
  // not 0xFFE9.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return out;
}

std::string EncodeUtf16Le(const std::wstring& text) {
  std::string out;
  for (wchar_t unit : text) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
  }
  return out;
}

}  // namespace zztest

#endif  // _WIN32
