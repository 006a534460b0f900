// Streams and the global interface table.
#ifndef ZARAZOD_PORT_OBJIDL_H_
#define ZARAZOD_PORT_OBJIDL_H_

#include <unknwn.h>

DEFINE_GUID(IID_ISequentialStream, 0x0C733A30, 0x2A1C, 0x11CE, 0xAD, 0xE5,
            0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
DEFINE_GUID(IID_IStream, 0x0000000C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IGlobalInterfaceTable, 0x00000146, 0x0000, 0x0000, 0xC0, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IEnumUnknown, 0x00000100, 0x0000, 0x0000, 0xC0, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x46);

typedef enum tagSTGTY {
  STGTY_STORAGE = 1,
  STGTY_STREAM = 2,
  STGTY_LOCKBYTES = 3,
  STGTY_PROPERTY = 4
} STGTY;

typedef enum tagSTREAM_SEEK {
  STREAM_SEEK_SET = 0,
  STREAM_SEEK_CUR = 1,
  STREAM_SEEK_END = 2
} STREAM_SEEK;

typedef enum tagLOCKTYPE {
  LOCK_WRITE = 1,
  LOCK_EXCLUSIVE = 2,
  LOCK_ONLYONCE = 4
} LOCKTYPE;

typedef enum tagSTATFLAG {
  STATFLAG_DEFAULT = 0,
  STATFLAG_NONAME = 1,
  STATFLAG_NOOPEN = 2
} STATFLAG;

typedef enum tagSTGC {
  STGC_DEFAULT = 0,
  STGC_OVERWRITE = 1,
  STGC_ONLYIFCURRENT = 2,
  STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4,
  STGC_CONSOLIDATE = 8
} STGC;

// Stat's answer. With STATFLAG_DEFAULT pwcsName is a CoTaskMemAlloc'd
// name the caller frees with CoTaskMemFree (NULL for unnamed streams).
typedef struct tagSTATSTG {
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;

struct ISequentialStream : public IUnknown {
  // Reads up to cb bytes; fewer (also 0) at the end of the stream is S_OK
  // for memory and file streams. pcbRead may be NULL.
  STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) PURE;
  STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) PURE;
};

struct IStream : public ISequentialStream {
  // dwOrigin is a STREAM_SEEK value; a position before the start gives
  // STG_E_INVALIDFUNCTION. plibNewPosition may be NULL.
  STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                  ULARGE_INTEGER* plibNewPosition) PURE;
  STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) PURE;
  STDMETHOD(CopyTo)(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                    ULARGE_INTEGER* pcbWritten) PURE;
  STDMETHOD(Commit)(DWORD grfCommitFlags) PURE;
  STDMETHOD(Revert)() PURE;
  STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                        DWORD dwLockType) PURE;
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                          DWORD dwLockType) PURE;
  STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) PURE;
  STDMETHOD(Clone)(IStream** ppstm) PURE;
};
typedef IStream* LPSTREAM;

struct IEnumUnknown : public IUnknown {
  STDMETHOD(Next)(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) PURE;
  STDMETHOD(Skip)(ULONG celt) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumUnknown** ppenum) PURE;
};

// The process's table of interface pointers, reachable from every thread
// (CoCreateInstance of CLSID_StdGlobalInterfaceTable). Cookies are never 0
// and never reused while registered; an unknown cookie gives E_INVALIDARG.
struct IGlobalInterfaceTable : public IUnknown {
  // Keeps a reference to pUnk until the cookie is revoked.
  STDMETHOD(RegisterInterfaceInGlobal)(IUnknown* pUnk, REFIID riid,
                                       DWORD* pdwCookie) PURE;
  // Releases the table's reference.
  STDMETHOD(RevokeInterfaceFromGlobal)(DWORD dwCookie) PURE;
  // A new reference for riid, which the caller releases.
  STDMETHOD(GetInterfaceFromGlobal)(DWORD dwCookie, REFIID riid,
                                    void** ppv) PURE;
};
typedef IGlobalInterfaceTable* LPGLOBALINTERFACETABLE;

// The class object of a proxy/stub module. The proxy and stub buffers stay
// opaque: no call is ever marshalled between apartments here (objbase.h).
DEFINE_GUID(IID_IPSFactoryBuffer, 0xD5F569D0, 0x593B, 0x101A, 0xB5, 0x69, 0x08, 0x00, 0x2B,
            0x2D, 0xBF, 0x7A);

struct IRpcProxyBuffer;
struct IRpcStubBuffer;

struct IPSFactoryBuffer : public IUnknown {
  STDMETHOD(CreateProxy)(IUnknown* pUnkOuter, REFIID riid, IRpcProxyBuffer** ppProxy,
                         void** ppv) PURE;
  STDMETHOD(CreateStub)(REFIID riid, IUnknown* pUnkServer, IRpcStubBuffer** ppStub) PURE;
};

#endif  // ZARAZOD_PORT_OBJIDL_H_
