// IStream over memory. The bytes are shared between a stream and its
// clones; each has its own position. One mutex guards the bytes and all
// the positions, so the stream may be used from any thread.
#include <winapi/memory_stream.h>

#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <objbase.h>
#include <winerror.h>

namespace winapi {
namespace {

// Streams address their bytes with 64-bit positions but live in memory:
// a size beyond what the process can hold is refused as out of memory.
constexpr uint64_t kMaxSize = uint64_t{1} << 40;

struct SharedBytes {
  std::mutex mutex;
  std::vector<unsigned char> bytes;
};

class MemoryStream final : public IStream {
 public:
  MemoryStream(std::shared_ptr<SharedBytes> shared, uint64_t position)
      : shared_(std::move(shared)), position_(position) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStream) ||
        IsEqualIID(riid, IID_ISequentialStream)) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG refs = --refs_;
    if (refs == 0) delete this;
    return refs;
  }

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    const uint64_t size = shared_->bytes.size();
    ULONG count = 0;
    if (position_ < size) {
      const uint64_t left = size - position_;
      count = static_cast<ULONG>(left < cb ? left : cb);
      memcpy(pv, shared_->bytes.data() + position_, count);
      position_ += count;
    }
    if (pcbRead) *pcbRead = count;
    return S_OK;
  }

  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    if (cb == 0) return S_OK;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    const uint64_t end = position_ + cb;
    if (end > kMaxSize) return STG_E_MEDIUMFULL;
    std::vector<unsigned char>& bytes = shared_->bytes;
    try {
      if (end > bytes.size()) bytes.resize(static_cast<size_t>(end));
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    memcpy(bytes.data() + position_, pv, cb);
    position_ = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                    ULARGE_INTEGER* plibNewPosition) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    int64_t base;
    switch (dwOrigin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
      case STREAM_SEEK_END:
        base = static_cast<int64_t>(shared_->bytes.size());
        break;
      default: return STG_E_INVALIDFUNCTION;
    }
    const int64_t move = dlibMove.QuadPart;
    if ((move < 0 && base + move < 0) ||
        (move > 0 && move > INT64_MAX - base)) {
      return STG_E_INVALIDFUNCTION;
    }
    position_ = static_cast<uint64_t>(base + move);
    if (plibNewPosition) plibNewPosition->QuadPart = position_;
    return S_OK;
  }

  STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override {
    if (libNewSize.QuadPart > kMaxSize) return STG_E_MEDIUMFULL;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    try {
      shared_->bytes.resize(static_cast<size_t>(libNewSize.QuadPart));
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    return S_OK;
  }

  STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                      ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!pstm) return STG_E_INVALIDPOINTER;
    uint64_t left = cb.QuadPart;
    uint64_t read_total = 0;
    uint64_t written_total = 0;
    unsigned char buffer[64 * 1024];
    HRESULT hr = S_OK;
    // Chunks are copied without holding the lock across the target's
    // Write, which may be this stream's clone.
    while (left > 0) {
      const ULONG want =
          static_cast<ULONG>(left < sizeof buffer ? left : sizeof buffer);
      ULONG got = 0;
      hr = Read(buffer, want, &got);
      if (FAILED(hr) || got == 0) break;
      read_total += got;
      left -= got;
      ULONG put = 0;
      hr = pstm->Write(buffer, got, &put);
      written_total += put;
      if (FAILED(hr)) break;
      if (put < got) {
        hr = STG_E_MEDIUMFULL;
        break;
      }
    }
    if (pcbRead) pcbRead->QuadPart = read_total;
    if (pcbWritten) pcbWritten->QuadPart = written_total;
    return FAILED(hr) ? hr : S_OK;
  }

  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }

  STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    if (grfStatFlag & ~(STATFLAG_NONAME | STATFLAG_NOOPEN)) {
      return STG_E_INVALIDFLAG;
    }
    memset(pstatstg, 0, sizeof *pstatstg);
    pstatstg->type = STGTY_STREAM;
    pstatstg->grfMode = STGM_READWRITE;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    pstatstg->cbSize.QuadPart = shared_->bytes.size();
    return S_OK;
  }

  STDMETHODIMP Clone(IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    uint64_t position;
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      position = position_;
    }
    *ppstm = new (std::nothrow) MemoryStream(shared_, position);
    return *ppstm ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ~MemoryStream() = default;

  const std::shared_ptr<SharedBytes> shared_;
  uint64_t position_;  // guarded by shared_->mutex
  std::atomic<ULONG> refs_{1};
};

}  // namespace

HRESULT CreateMemoryStream(const void* data, size_t size, IStream** ppstm) {
  if (!ppstm) return E_POINTER;
  *ppstm = nullptr;
  if (!data && size) return E_INVALIDARG;
  std::shared_ptr<SharedBytes> shared;
  try {
    shared = std::make_shared<SharedBytes>();
    if (size) {
      const unsigned char* bytes = static_cast<const unsigned char*>(data);
      shared->bytes.assign(bytes, bytes + size);
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  *ppstm = new (std::nothrow) MemoryStream(std::move(shared), 0);
  return *ppstm ? S_OK : E_OUTOFMEMORY;
}

}  // namespace winapi

extern "C" HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL,
                                         LPSTREAM* ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  if (hGlobal) return E_INVALIDARG;
  return winapi::CreateMemoryStream(nullptr, 0, ppstm);
}
