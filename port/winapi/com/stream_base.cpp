/*
 * Implements positioning, copying and cloning for a stream on top of the class's own Read,
 * SizeLocked and CloneAt. Seek and Clone share position_ under mutex_, while CopyTo takes no lock
 * itself and moves data through Read into the target's Write.
 */
#include <winapi/stream_base.h>

#include <memory>
#include <new>

#include <winerror.h>

namespace winapi {
namespace {

// Large enough that copying an image is not dominated by per-call costs,
// small enough to be taken from the heap on every copy.
constexpr uint64_t kCopyChunk = 1 << 20;

}  // namespace

STDMETHODIMP StreamBase::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                              ULARGE_INTEGER* plibNewPosition) {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t base;
  switch (dwOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
    case STREAM_SEEK_END: base = static_cast<int64_t>(SizeLocked()); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  const int64_t move = dlibMove.QuadPart;
  // Both tests avoid signed overflow: a non-negative base plus a negative move cannot overflow,
  // and a positive move is compared with the room left. Seeking past the end is allowed, before
  // the start is not.
  if ((move < 0 && base + move < 0) || (move > 0 && move > INT64_MAX - base)) {
    return STG_E_INVALIDFUNCTION;
  }
  position_ = static_cast<uint64_t>(base + move);
  if (plibNewPosition) plibNewPosition->QuadPart = position_;
  return S_OK;
}

STDMETHODIMP StreamBase::CopyTo(IStream* pstm, ULARGE_INTEGER cb,
                                ULARGE_INTEGER* pcbRead,
                                ULARGE_INTEGER* pcbWritten) {
  if (pcbRead) pcbRead->QuadPart = 0;
  if (pcbWritten) pcbWritten->QuadPart = 0;
  if (!pstm) return STG_E_INVALIDPOINTER;
  uint64_t left = cb.QuadPart;
  if (left == 0) return S_OK;
  // A short copy allocates only what it needs: 100 bytes take a 100-byte buffer.
  const ULONG chunk = static_cast<ULONG>(left < kCopyChunk ? left : kCopyChunk);
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[chunk]);
  if (!buffer) return E_OUTOFMEMORY;
  uint64_t read_total = 0;
  uint64_t written_total = 0;
  HRESULT hr = S_OK;
  while (left > 0) {
    const ULONG want = static_cast<ULONG>(left < chunk ? left : chunk);
    ULONG got = 0;
    hr = Read(buffer.get(), want, &got);
    // Reading nothing means the end of the source, which still counts as success; callers see the
    // shortfall in pcbRead.
    if (FAILED(hr) || got == 0) break;
    read_total += got;
    left -= got;
    ULONG put = 0;
    hr = pstm->Write(buffer.get(), got, &put);
    written_total += put;
    if (FAILED(hr)) break;
    // A target that quietly takes less would lose the rest of the chunk.
    if (put < got) {
      hr = STG_E_MEDIUMFULL;
      break;
    }
  }
  if (pcbRead) pcbRead->QuadPart = read_total;
  if (pcbWritten) pcbWritten->QuadPart = written_total;
  return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP StreamBase::Clone(IStream** ppstm) {
  if (!ppstm) return STG_E_INVALIDPOINTER;
  uint64_t position;
  {
    // The lock covers only the snapshot and is released before CloneAt runs.
    std::lock_guard<std::mutex> lock(mutex_);
    position = position_;
  }
  *ppstm = CloneAt(position);
  return *ppstm ? S_OK : E_OUTOFMEMORY;
}

}  // namespace winapi
