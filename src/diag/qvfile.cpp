#include <zarazod/qvfile.h>

#include <windows.h>

#include <cwchar>

namespace qvlib {
namespace {

// Opens `path` for a single query and closes it again when it goes.
class TransientHandle {
 public:
  TransientHandle(const wchar_t* path, DWORD access, DWORD share)
      : handle_(CreateFileW(path, access, share, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  TransientHandle(const TransientHandle&) = delete;
  TransientHandle& operator=(const TransientHandle&) = delete;
  ~TransientHandle() {
    if (ok()) {
      // Closing must not replace the outcome of the query.
      const DWORD saved = GetLastError();
      CloseHandle(handle_);
      SetLastError(saved);
    }
  }

  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

CQVFile::CQVFile(const wchar_t* path) : m_hFile(INVALID_HANDLE_VALUE) {
  if (path != nullptr) SetPath(path);
}

CQVFile::~CQVFile() {
  // Forgetting the path alone would leak a handle the owner never closed,
  // and keep the file locked against its share mode for the process's life.
  if (IsOpen()) CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
  m_strPath.Empty();
}

int CQVFile::SetPath(const wchar_t* path) {
  if (path == nullptr) {
    m_error.SetError(ERROR_BAD_ARGUMENTS);
    return 0;
  }
  const size_t length = std::wcslen(path);
  if (length == 0 || length > static_cast<size_t>(kMaxPathLength)) {
    m_error.SetError(ERROR_INVALID_NAME);
    return 0;
  }
  m_strPath = path;
  m_error.SetError(ERROR_SUCCESS);
  return 1;
}

int CQVFile::Open(DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                  DWORD disposition, DWORD flags, HANDLE templateFile) {
  if (IsOpen()) Close();
  HANDLE handle = CreateFileW(m_strPath.GetString(), access, share, security,
                              disposition, flags, templateFile);
  if (handle == INVALID_HANDLE_VALUE) {
    m_error.SetError(GetLastError());
    return 0;
  }
  m_hFile = handle;
  m_error.SetError(ERROR_SUCCESS);
  return 1;
}

int CQVFile::Close() {
  if (!IsOpen()) {
    m_error.SetError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const BOOL closed = CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
  if (!closed) {
    m_error.SetError(GetLastError());
    return 0;
  }
  m_error.SetError(ERROR_SUCCESS);
  return 1;
}

int CQVFile::Read(void* buffer, DWORD count, DWORD* read) {
  if (!IsOpen()) {
    m_error.SetError(ERROR_INVALID_TARGET_HANDLE);
    return 0;
  }
  if (buffer == nullptr || IsBadWritePtr(buffer, count)) {
    m_error.SetError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  DWORD done = 0;
  const BOOL ok = ReadFile(m_hFile, buffer, count, &done, nullptr);
  if (read != nullptr) *read = done;
  m_error.SetError(ok ? ERROR_SUCCESS : GetLastError());
  return ok ? 1 : 0;
}

int CQVFile::Write(const void* buffer, DWORD count, DWORD* written) {
  if (!IsOpen()) {
    m_error.SetError(ERROR_INVALID_TARGET_HANDLE);
    return 0;
  }
  DWORD done = 0;
  const BOOL ok = WriteFile(m_hFile, buffer, count, &done, nullptr);
  if (written != nullptr) *written = done;
  m_error.SetError(ok ? ERROR_SUCCESS : GetLastError());
  return ok ? 1 : 0;
}

int CQVFile::Seek(LONGLONG& offset, DWORD method) {
  if (!IsOpen()) {
    m_error.SetError(ERROR_INVALID_TARGET_HANDLE);
    return 0;
  }
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  position.QuadPart = 0;
  if (!SetFilePointerEx(m_hFile, distance, &position, method)) {
    m_error.SetError(GetLastError());
    return 0;
  }
  offset = position.QuadPart;
  m_error.SetError(ERROR_SUCCESS);
  return 1;
}

int CQVFile::GetInformation(BY_HANDLE_FILE_INFORMATION* info) {
  if (info == nullptr || IsBadWritePtr(info, sizeof *info)) {
    m_error.SetError(ERROR_BAD_ARGUMENTS);
    return 0;
  }
  if (IsOpen()) {
    const BOOL ok = GetFileInformationByHandle(m_hFile, info);
    m_error.SetError(ok ? ERROR_SUCCESS : GetLastError());
    return ok ? 1 : 0;
  }
  if (m_strPath.IsEmpty()) {
    m_error.SetError(ERROR_INVALID_NAME);
    return 0;
  }
  // No access rights and backup semantics: directories answer too.
  TransientHandle file(m_strPath.GetString(), 0, 0);
  if (!file.ok()) {
    m_error.SetError(GetLastError());
    return 0;
  }
  const BOOL ok = GetFileInformationByHandle(file.get(), info);
  m_error.SetError(ok ? ERROR_SUCCESS : GetLastError());
  return ok ? 1 : 0;
}

// The size alone, not the whole information: the log asks for it before
// every line when it rotates by size, and the information would read the
// file's attributes each time.
LONGLONG CQVFile::GetSize() {
  LARGE_INTEGER size;
  size.QuadPart = 0;
  BOOL ok = FALSE;
  if (IsOpen()) {
    ok = GetFileSizeEx(m_hFile, &size);
  } else {
    TransientHandle file(m_strPath.GetString(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE);
    ok = file.ok() && GetFileSizeEx(file.get(), &size);
  }
  if (!ok) {
    m_error.SetError(GetLastError());
    return -1;
  }
  m_error.SetError(ERROR_SUCCESS);
  return size.QuadPart;
}

int CQVFile::Exists() {
  // A probe only: it must not fail because of someone else's share mode.
  TransientHandle file(m_strPath.GetString(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  m_error.SetError(file.ok() ? ERROR_SUCCESS : GetLastError());
  return file.ok() ? 1 : 0;
}

}  // namespace qvlib
