// Small helpers shared by the file tests.
#ifndef ZARAZOD_TESTS_UNIT_WINAPI_FS_FS_TEST_UTIL_H_
#define ZARAZOD_TESTS_UNIT_WINAPI_FS_FS_TEST_UTIL_H_

#include <unistd.h>

#include <windows.h>

#include <string>

namespace fstest {

// Closes a handle when it goes.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~ScopedHandle() { Reset(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  // The source is left empty, so a handle has one owner and is closed once.
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.handle_) {
    other.handle_ = INVALID_HANDLE_VALUE;
  }
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    // Without this test, assigning an object to itself would close the handle and then keep
    // nothing.
    if (this != &other) {
      Reset();
      handle_ = other.handle_;
      other.handle_ = INVALID_HANDLE_VALUE;
    }
    return *this;
  }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Calling it again does nothing, because the handle is marked empty after closing. Empty means
  // INVALID_HANDLE_VALUE; a null handle would still be passed to CloseHandle.
  void Reset() {
    if (valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

inline ScopedHandle Open(const std::wstring& path, DWORD access, DWORD share,
                         DWORD disposition, DWORD flags = 0) {
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, which is the empty state here, so callers
  // test valid().
  return ScopedHandle(
      CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr));
}

// Reads from the current position. An error ends the loop just as the end of the file does, so the
// result may be what was read before a failure.
inline std::string ReadAll(HANDLE handle) {
  std::string data;
  char buffer[4096];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &read, nullptr) || read == 0) break;
    data.append(buffer, read);
  }
  return data;
}

// A short write counts as failure even when WriteFile itself succeeds.
inline bool WriteAll(HANDLE handle, const std::string& data) {
  DWORD written = 0;
  return WriteFile(handle, data.data(), static_cast<DWORD>(data.size()), &written,
                   nullptr) &&
         written == data.size();
}

// Changes the working directory for the life of the object.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& path) {
    // With a null buffer getcwd allocates the result, which is why it is freed below. If it fails,
    // the destructor goes to "/".
    char* old = getcwd(nullptr, 0);
    old_ = old ? old : "/";
    free(old);
    ok_ = chdir(path.c_str()) == 0;
  }
  ~ScopedChdir() {
    // A destructor cannot report failure, so the result is dropped.
    if (chdir(old_.c_str()) != 0) {
    }
  }
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

}  // namespace fstest

#endif  // ZARAZOD_TESTS_UNIT_WINAPI_FS_FS_TEST_UTIL_H_
