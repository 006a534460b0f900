// CQVCustomStream: a COM stream that gathers everything written to it in
// one block of the process heap, for callers that save into a stream and
// then want the bytes.
#ifndef ZARAZOD_SRC_PLATFORM_QVCUSTOMSTREAM_H_
#define ZARAZOD_SRC_PLATFORM_QVCUSTOMSTREAM_H_

#include <windows.h>
#include <objidl.h>

namespace qvlib {

// Only Write does anything: each write appends its bytes, reallocating the
// block to the exact new size. Read, Seek and Stat succeed without reading
// or moving anything; the other IStream operations answer E_NOTIMPL. The
// owner reads m_pBuffer and m_cbSize directly once the writer is done;
// both stay as they are when a write fails. The reference count is
// interlocked; everything else belongs to one thread at a time.
class CQVCustomStream : public IStream {
 public:
  // One reference, held by the creator.
  CQVCustomStream();
  CQVCustomStream(const CQVCustomStream&) = delete;
  CQVCustomStream& operator=(const CQVCustomStream&) = delete;

  // IUnknown, IStream and ISequentialStream; E_NOINTERFACE otherwise, and
  // E_POINTER for a null out pointer.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppvObject) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  // Deletes the object when the count reaches 0.
  STDMETHODIMP_(ULONG) Release() override;

  // S_OK with nothing read (*pcbRead 0 when given).
  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  // Appends cb bytes; *pcbWritten (when given) gets cb, or 0 on failure.
  // 0x80070008 when the block cannot grow (also past 4 GiB in all), and
  // STG_E_INVALIDPOINTER for null data with a non-zero count.
  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  // S_OK without moving; *plibNewPosition (when given) is the end of the
  // data, where the next write goes.
  STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                    ULARGE_INTEGER* plibNewPosition) override;
  STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override;
  STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                      ULARGE_INTEGER* pcbWritten) override;
  STDMETHODIMP Commit(DWORD grfCommitFlags) override;
  STDMETHODIMP Revert() override;
  STDMETHODIMP LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                          DWORD dwLockType) override;
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                            DWORD dwLockType) override;
  // S_OK. When pstatstg is given it is filled truthfully (an unnamed
  // stream of m_cbSize bytes), so that a caller never frees a stray name.
  STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
  STDMETHODIMP Clone(IStream** ppstm) override;

  // Frees the block.
  virtual ~CQVCustomStream();

  LONG m_refCount;
  BYTE* m_pBuffer;  // null before the first write
  DWORD m_cbSize;
};

}  // namespace qvlib

#endif  // ZARAZOD_SRC_PLATFORM_QVCUSTOMSTREAM_H_
