// IStream over memory. The bytes are shared between a stream and its
// clones; each has its own position. One mutex guards the bytes and all
// the positions, so the stream may be used from any thread.
#include <winapi/memory_stream.h>

#include <string.h>

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <objbase.h>
#include <winapi/stream_base.h>
#include <winerror.h>

namespace winapi {
namespace {

// Streams address their bytes with 64-bit positions but live in memory:
// a size beyond what the process can hold is refused as out of memory.
constexpr uint64_t kMaxSize = uint64_t{1} << 40;

// Held through a shared_ptr by each stream over it, so the bytes and the mutex last until the last
// clone is gone.
struct SharedBytes {
  std::mutex mutex;
  std::vector<unsigned char> bytes;
};

class MemoryStream final : public StreamBase {
 public:
  // The base is initialized before `shared_`, so it can take the mutex from `shared` before the
  // pointer is moved away.
  MemoryStream(std::shared_ptr<SharedBytes> shared, uint64_t position)
      : StreamBase(shared->mutex, position), shared_(std::move(shared)) {}

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    const uint64_t size = shared_->bytes.size();
    ULONG count = 0;
    // The position may lie past the end, for instance after SetSize made the stream shorter.
    // Testing it first keeps the subtraction from wrapping round.
    if (position_ < size) {
      const uint64_t left = size - position_;
      // Reading at the end is no failure. With 10 bytes and position 8, a read of 5 returns 2
      // bytes, and the next one returns 0, both with S_OK.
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
    // Returning here means that an empty write past the end does not make the stream grow.
    if (cb == 0) return S_OK;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    const uint64_t end = position_ + cb;
    if (end > kMaxSize) return STG_E_MEDIUMFULL;
    std::vector<unsigned char>& bytes = shared_->bytes;
    try {
      // Growing fills any gap with zeros: with 4 bytes and position 10, writing 2 resizes to 12
      // and leaves bytes 4 to 9 zero. A write inside the stream keeps its size.
      if (end > bytes.size()) bytes.resize(static_cast<size_t>(end));
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    memcpy(bytes.data() + position_, pv, cb);
    position_ = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  // Cuts the bytes or extends them with zeros for all clones at once. No position is moved, so one
  // may end up past the new end.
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

  STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    if (grfStatFlag & ~(STATFLAG_NONAME | STATFLAG_NOOPEN)) {
      return STG_E_INVALIDFLAG;
    }
    // Leaves the name null whatever the flags ask for, as the stream has none.
    memset(pstatstg, 0, sizeof *pstatstg);
    pstatstg->type = STGTY_STREAM;
    pstatstg->grfMode = STGM_READWRITE;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    pstatstg->cbSize.QuadPart = shared_->bytes.size();
    return S_OK;
  }

 private:
  ~MemoryStream() override = default;

  // Reads the size without locking, so the caller must hold the shared mutex.
  uint64_t SizeLocked() const override { return shared_->bytes.size(); }
  // The clone shares the bytes, so writes through either stream show in both, but its position
  // moves on its own.
  IStream* CloneAt(uint64_t position) override {
    return new (std::nothrow) MemoryStream(shared_, position);
  }

  const std::shared_ptr<SharedBytes> shared_;
};

}  // namespace

// Copies `data`, so the caller may free it afterwards. Null `data` is accepted with size 0 and
// gives an empty stream.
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
  // Only a null handle is accepted; the stream then starts empty and keeps its bytes in its own
  // memory.
  if (hGlobal) return E_INVALIDARG;
  return winapi::CreateMemoryStream(nullptr, 0, ppstm);
}
