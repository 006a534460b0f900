// SHCreateStreamOnFileEx: an IStream over a file opened through the port's
// own CreateFileW, so that drive letters, case-insensitive lookup, share
// modes and the optical drives' media work for streams as for handles.

#include <shlwapi.h>

#include <string.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include <winapi/native_file.h>

namespace {

// Opening a stream translates the STGM mode into access, share and disposition values, opens the
// handle and wraps it in a FileStream. From then on the stream owns the handle and closes it when
// its last reference is released. The stream keeps no position of its own: reading, writing,
// seeking and copying all move the handle's file pointer. Failed Win32 calls come back as
// HRESULTs, some as specific STG_E codes and the rest through LastErrorResult.
constexpr DWORD kAccessMask = 0x3;
constexpr DWORD kShareMask = 0x70;

// Call it straight after the failed call, before anything else can replace the last error. Error 0
// needs its own case, because HRESULT_FROM_WIN32(0) is S_OK and would report the failure as
// success.
HRESULT LastErrorResult() {
  const DWORD error = GetLastError();
  return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

// How the STGM access bits become CreateFileW's access; false for the one
// combination STGM leaves undefined (both write bits).
bool AccessFromMode(DWORD mode, DWORD* access) {
  switch (mode & kAccessMask) {
    case STGM_READ:
      *access = GENERIC_READ;
      return true;
    case STGM_WRITE:
      *access = GENERIC_WRITE;
      return true;
    case STGM_READWRITE:
      *access = GENERIC_READ | GENERIC_WRITE;
      return true;
    default:
      return false;
  }
}

// The STGM share bits say what others are denied; CreateFileW wants what
// they are allowed. No share bits at all is the old compatibility mode,
// which denies nothing.
bool ShareFromMode(DWORD mode, DWORD* share) {
  // The share bits form one field holding a single value, not independent flags, so they are
  // compared as a whole.
  switch (mode & kShareMask) {
    case 0:
    case STGM_SHARE_DENY_NONE:
      *share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      return true;
    case STGM_SHARE_DENY_WRITE:
      *share = FILE_SHARE_READ;
      return true;
    case STGM_SHARE_DENY_READ:
      *share = FILE_SHARE_WRITE;
      return true;
    case STGM_SHARE_EXCLUSIVE:
      *share = 0;
      return true;
    default:
      return false;
  }
}

// Also the port's INativeFileStream, so that a writer of optical media can
// have the kernel copy the file's bytes instead of reading them through here.
class FileStream final : public IStream, public winapi::INativeFileStream {
 public:
  FileStream(HANDLE file, DWORD mode, std::wstring name)
      : file_(file), mode_(mode), name_(std::move(name)) {}
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // IUnknown is answered through the IStream base, so that each query for it gives the same
    // pointer, which COM uses as the object's identity.
    if (IsEqualIID(riid, IID_IUnknown) ||
        IsEqualIID(riid, IID_ISequentialStream) ||
        IsEqualIID(riid, IID_IStream)) {
      *object = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    if (IsEqualIID(riid, winapi::IID_INativeFileStream)) {
      *object = static_cast<winapi::INativeFileStream*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because no member may be touched after the delete. The atomic
    // decrement lets just one caller see zero.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // At the end of the file this returns S_OK with a count of 0, so a caller has to look at the
  // count to notice the end; CopyTo does so.
  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override {
    if (read != nullptr) *read = 0;
    if (buffer == nullptr) return STG_E_INVALIDPOINTER;
    DWORD done = 0;
    if (!ReadFile(file_, buffer, size, &done, nullptr)) {
      return GetLastError() == ERROR_ACCESS_DENIED ? STG_E_ACCESSDENIED
                                                   : LastErrorResult();
    }
    if (read != nullptr) *read = done;
    return S_OK;
  }

  STDMETHODIMP Write(const void* buffer, ULONG size, ULONG* written) override {
    if (written != nullptr) *written = 0;
    if (buffer == nullptr) return STG_E_INVALIDPOINTER;
    DWORD done = 0;
    if (!WriteFile(file_, buffer, size, &done, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_ACCESS_DENIED) return STG_E_ACCESSDENIED;
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        return STG_E_MEDIUMFULL;
      }
      return LastErrorResult();
    }
    if (written != nullptr) *written = done;
    return S_OK;
  }

  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin,
                    ULARGE_INTEGER* position) override {
    DWORD method;
    switch (origin) {
      case STREAM_SEEK_SET:
        method = FILE_BEGIN;
        break;
      case STREAM_SEEK_CUR:
        method = FILE_CURRENT;
        break;
      case STREAM_SEEK_END:
        method = FILE_END;
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    LARGE_INTEGER now;
    if (!SetFilePointerEx(file_, move, &now, method)) {
      // A seek to before the start of the file is the caller's mistake and gets its own code.
      return GetLastError() == ERROR_NEGATIVE_SEEK ? STG_E_INVALIDFUNCTION
                                                   : LastErrorResult();
    }
    if (position != nullptr) position->QuadPart = now.QuadPart;
    return S_OK;
  }

  // SetEndOfFile cuts or extends the file at the current file pointer, so the pointer is saved,
  // moved to the new size and put back. With the position at 100, a size of 40 moves it to 40 and
  // then back to 100, now beyond the end.
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER here;
    if (!SetFilePointerEx(file_, zero, &here, FILE_CURRENT)) {
      return LastErrorResult();
    }
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size.QuadPart);
    HRESULT result = S_OK;
    if (!SetFilePointerEx(file_, end, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(file_)) {
      // The error is turned into a result before the pointer is restored, since that call may
      // overwrite the last error.
      result = GetLastError() == ERROR_ACCESS_DENIED ? STG_E_ACCESSDENIED
                                                     : LastErrorResult();
    }
    // The stream's position stays where it was, as IStream documents.
    SetFilePointerEx(file_, here, nullptr, FILE_BEGIN);
    return result;
  }

  STDMETHODIMP CopyTo(IStream* target, ULARGE_INTEGER count,
                      ULARGE_INTEGER* read_total,
                      ULARGE_INTEGER* written_total) override {
    if (read_total != nullptr) read_total->QuadPart = 0;
    if (written_total != nullptr) written_total->QuadPart = 0;
    if (target == nullptr) return STG_E_INVALIDPOINTER;
    std::vector<unsigned char> buffer(1 << 20);
    ULONGLONG left = count.QuadPart;
    while (left > 0) {
      // The comparison is made in 64 bits before narrowing, so even a huge count meaning "to the
      // end" becomes at most one buffer. A count of 2.5 MiB is read as 1, 1 and 0.5 MiB.
      const ULONG chunk = static_cast<ULONG>(
          left < buffer.size() ? left : static_cast<ULONGLONG>(buffer.size()));
      ULONG got = 0;
      HRESULT hr = Read(buffer.data(), chunk, &got);
      if (FAILED(hr)) return hr;
      // Reaching the end of the source early is no error; read_total tells the caller how much
      // there was.
      if (got == 0) break;
      if (read_total != nullptr) read_total->QuadPart += got;
      ULONG put = 0;
      hr = target->Write(buffer.data(), got, &put);
      // Added before the result is tested, so that bytes the target took before failing are still
      // reported.
      if (written_total != nullptr) written_total->QuadPart += put;
      if (FAILED(hr)) return hr;
      left -= got;
    }
    return S_OK;
  }

  // Direct mode: everything is written through already.
  STDMETHODIMP Commit(DWORD) override {
    // Flushing needs a handle with write access, which a stream opened with STGM_READ lacks.
    if ((mode_ & kAccessMask) != STGM_READ) FlushFileBuffers(file_);
    return S_OK;
  }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }

  STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override {
    if (stat == nullptr) return STG_E_INVALIDPOINTER;
    if (flags != STATFLAG_DEFAULT && flags != STATFLAG_NONAME) {
      return STG_E_INVALIDFLAG;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file_, &info)) return LastErrorResult();
    *stat = STATSTG();
    stat->type = STGTY_STREAM;
    // The size arrives in two 32-bit halves; high 1 and low 5 make 4294967301. Widening before the
    // shift keeps the high half.
    stat->cbSize.QuadPart =
        (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stat->mtime = info.ftLastWriteTime;
    stat->ctime = info.ftCreationTime;
    stat->atime = info.ftLastAccessTime;
    stat->grfMode = mode_;
    // The name is a separate CoTaskMemAlloc block that the caller must free with CoTaskMemFree.
    // With STATFLAG_NONAME none is allocated and pwcsName stays null.
    if (flags == STATFLAG_DEFAULT) {
      const size_t bytes = (name_.size() + 1) * sizeof(wchar_t);
      auto* name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
      if (name == nullptr) return STG_E_INSUFFICIENTMEMORY;
      memcpy(name, name_.c_str(), bytes);
      stat->pwcsName = name;
    }
    return S_OK;
  }

  // A stream opened only to write may not be read behind its back either.
  int STDMETHODCALLTYPE NativeReadDescriptor() override {
    if ((mode_ & kAccessMask) == STGM_WRITE) return -1;
    // The qualified name reaches the free function; unqualified, it would find this method
    // instead.
    return winapi::NativeReadDescriptor(file_);
  }

  // A clone would need its own position on the same file; nothing asks.
  STDMETHODIMP Clone(IStream** clone) override {
    if (clone != nullptr) *clone = nullptr;
    return E_NOTIMPL;
  }

 private:
  // Private, so that the object can only end through Release. Closing the handle is also what
  // removes a file opened with STGM_DELETEONRELEASE.
  ~FileStream() { CloseHandle(file_); }

  const HANDLE file_;
  const DWORD mode_;
  // The file's name (its last component), which Stat reports.
  const std::wstring name_;
  // Starts at one, the reference that SHCreateStreamOnFileEx hands to its caller without a further
  // AddRef.
  std::atomic<ULONG> references_{1};
};

std::wstring LastComponent(const wchar_t* path) {
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p != L'\0'; ++p) {
    // A separator that ends the text starts no new component, so the result is empty only for an
    // empty path.
    if ((*p == L'\\' || *p == L'/' || *p == L':') && p[1] != L'\0') {
      name = p + 1;
    }
  }
  return name;
}

}  // namespace

HRESULT SHCreateStreamOnFileEx(LPCWSTR pszFile, DWORD grfMode,
                               DWORD dwAttributes, BOOL fCreate,
                               IStream* /*pstmTemplate*/, IStream** ppstm) {
  if (ppstm == nullptr) return E_INVALIDARG;
  *ppstm = nullptr;
  if (pszFile == nullptr) return E_INVALIDARG;
  DWORD access = 0;
  DWORD share = 0;
  // The mode is checked before the file is opened, because opening with CREATE_ALWAYS would
  // already have emptied an existing file.
  if (!AccessFromMode(grfMode, &access) || !ShareFromMode(grfMode, &share)) {
    return E_INVALIDARG;
  }
  DWORD disposition = OPEN_EXISTING;
  // STGM_CREATE takes precedence over fCreate and replaces an existing file. With fCreate alone an
  // existing file is an error, and with neither the file must already exist.
  if ((grfMode & STGM_CREATE) != 0) {
    disposition = CREATE_ALWAYS;
  } else if (fCreate) {
    disposition = CREATE_NEW;
  }
  if (dwAttributes == 0) dwAttributes = FILE_ATTRIBUTE_NORMAL;
  if ((grfMode & STGM_DELETEONRELEASE) != 0) {
    // CreateFileW takes flags and attributes in the same argument, so the flag is merged into the
    // attributes.
    dwAttributes |= FILE_FLAG_DELETE_ON_CLOSE;
  }
  HANDLE file = CreateFileW(pszFile, access, share, nullptr, disposition,
                            dwAttributes, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrorResult();
  // A stream reads bytes; a directory has none.
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // No stream owns the handle yet, so it has to be closed here, as it does when the allocation
    // below fails.
    CloseHandle(file);
    return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  }
  // The nothrow form gives null when there is no memory for the object, which leaves room to close
  // the handle and return an HRESULT.
  auto* stream = new (std::nothrow) FileStream(file, grfMode,
                                               LastComponent(pszFile));
  if (stream == nullptr) {
    CloseHandle(file);
    return E_OUTOFMEMORY;
  }
  *ppstm = stream;
  return S_OK;
}
