// CQVCustomStream: a write-only memory stream.
#include "platform/qvcustomstream.h"

#include <string.h>

namespace qvlib {

namespace {
// HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), what callers of this stream
// have always been told.
constexpr HRESULT kNoMemory = static_cast<HRESULT>(0x80070008);
}  // namespace

CQVCustomStream::CQVCustomStream() : m_refCount(1), m_pBuffer(nullptr), m_cbSize(0) {}

CQVCustomStream::~CQVCustomStream() {
  if (m_pBuffer) HeapFree(GetProcessHeap(), 0, m_pBuffer);
}

STDMETHODIMP CQVCustomStream::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStream) ||
      IsEqualIID(riid, IID_ISequentialStream)) {
    *ppvObject = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CQVCustomStream::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&m_refCount));
}

STDMETHODIMP_(ULONG) CQVCustomStream::Release() {
  // The new count is kept in a local because m_refCount is gone once the object has deleted
  // itself.
  const LONG count = InterlockedDecrement(&m_refCount);
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

STDMETHODIMP CQVCustomStream::Read(void* /*pv*/, ULONG /*cb*/, ULONG* pcbRead) {
  // Zero bytes with S_OK looks like the end of the stream to a reader, not like an error.
  if (pcbRead) *pcbRead = 0;
  return S_OK;
}

STDMETHODIMP CQVCustomStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  // Tested before the data pointer, so an empty write succeeds even with null data and allocates
  // nothing.
  if (cb == 0) return S_OK;
  if (!pv) return STG_E_INVALIDPOINTER;
  // The size is a DWORD that the owner reads: refuse to wrap it.
  if (cb > 0xFFFFFFFFu - m_cbSize) return kNoMemory;
  // Past the check above the sum fits a DWORD: with m_cbSize at 0xFFFFFFF0, a write of 0xF bytes
  // gets here and one of 0x10 does not.
  const HANDLE heap = GetProcessHeap();
  // The result goes into its own variable because a failed HeapReAlloc leaves the old block valid;
  // assigning straight to m_pBuffer would lose the bytes gathered so far.
  void* grown = m_pBuffer ? HeapReAlloc(heap, HEAP_ZERO_MEMORY, m_pBuffer, m_cbSize + cb)
                          : HeapAlloc(heap, 0, cb);
  if (!grown) return kNoMemory;
  m_pBuffer = static_cast<BYTE*>(grown);
  // The old size is the append offset, so it may only grow after the copy: with 10 bytes held, a
  // write of 4 lands at offset 10 and leaves the size at 14.
  memcpy(m_pBuffer + m_cbSize, pv, cb);
  m_cbSize += cb;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

STDMETHODIMP CQVCustomStream::Seek(LARGE_INTEGER /*dlibMove*/, DWORD /*dwOrigin*/,
                                   ULARGE_INTEGER* plibNewPosition) {
  // The requested move is ignored, so a seek to the start also reports the end of the data.
  if (plibNewPosition) plibNewPosition->QuadPart = m_cbSize;
  return S_OK;
}

STDMETHODIMP CQVCustomStream::Stat(STATSTG* pstatstg, DWORD /*grfStatFlag*/) {
  if (pstatstg) {
    // Zeroing first leaves the name pointer null and the fields not set below at 0.
    memset(pstatstg, 0, sizeof *pstatstg);
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = m_cbSize;
  }
  return S_OK;
}

STDMETHODIMP CQVCustomStream::SetSize(ULARGE_INTEGER) { return E_NOTIMPL; }
STDMETHODIMP CQVCustomStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                     ULARGE_INTEGER*) {
  return E_NOTIMPL;
}
STDMETHODIMP CQVCustomStream::Commit(DWORD) { return E_NOTIMPL; }
STDMETHODIMP CQVCustomStream::Revert() { return E_NOTIMPL; }
STDMETHODIMP CQVCustomStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return E_NOTIMPL;
}
STDMETHODIMP CQVCustomStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return E_NOTIMPL;
}
STDMETHODIMP CQVCustomStream::Clone(IStream**) { return E_NOTIMPL; }

}  // namespace qvlib
