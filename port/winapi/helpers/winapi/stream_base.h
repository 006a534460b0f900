// The plumbing the port's IStream objects share, so that every stream
// seeks, copies and clones the same way.
#ifndef ZARAZOD_PORT_WINAPI_STREAM_BASE_H_
#define ZARAZOD_PORT_WINAPI_STREAM_BASE_H_

#include <stdint.h>

#include <mutex>

#include <objbase.h>
#include <winapi/com_object.h>

namespace winapi {

// An IStream over bytes that the stream and its clones share, each with its
// own position. The derived class gives the lock that guards the bytes and
// every position, the size, Read, Write, SetSize and Stat; this class gives
// IUnknown, Seek, CopyTo (through the stream's own Read and the target's
// Write), Clone, and the answers of a stream without transactions or region
// locks. Thread-safe as long as the derived class takes the lock it names.
class StreamBase
    : public ComObject<IStream, IID_ISequentialStream, IID_IStream> {
 public:
  // A target before the origin, or one past INT64_MAX, is
  // STG_E_INVALIDFUNCTION and leaves the position alone; a target past the
  // end is allowed.
  STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                    ULARGE_INTEGER* plibNewPosition) override;
  // Stops at the end of this stream, at the first failure of either side,
  // or with STG_E_MEDIUMFULL when the target takes fewer bytes than it was
  // given; the totals count what was read and written up to there. The lock
  // is not held across the target's Write, which may be this stream's clone.
  STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb,
                      ULARGE_INTEGER* pcbRead,
                      ULARGE_INTEGER* pcbWritten) override;
  // A new stream over the same bytes, at this stream's position.
  STDMETHODIMP Clone(IStream** ppstm) override;

  // Nothing is transacted: Commit and Revert have nothing to do.
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }

 protected:
  // `mutex` guards the shared bytes and the positions of every stream over
  // them; it must outlive this object (it normally lives with the bytes).
  StreamBase(std::mutex& mutex, uint64_t position)
      : mutex_(mutex), position_(position) {}
  ~StreamBase() override = default;

  // The size of the bytes; called with the lock held.
  virtual uint64_t SizeLocked() const = 0;
  // A new stream over the same bytes at `position`, with one reference;
  // null when out of memory.
  virtual IStream* CloneAt(uint64_t position) = 0;

  std::mutex& mutex_;
  uint64_t position_;  // guarded by mutex_
};

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_STREAM_BASE_H_
