// COM for POSIX hosts: the umbrella a library source includes for COM, as
// on Windows. It brings the interfaces (unknwn.h, objidl.h, oaidl.h,
// ocidl.h), automation (oleauto.h) and the runtime below.
//
// Apartments are kept per thread and only counted: every object here is
// free-threaded, so no call is ever marshalled between apartments and the
// global interface table hands out the registered pointer itself.
#ifndef ZARAZOD_PORT_OBJBASE_H_
#define ZARAZOD_PORT_OBJBASE_H_

#include <zarazod/wintypes.h>
#include <winerror.h>
#include <basetyps.h>
#include <guiddef.h>
#include <wtypes.h>
#include <unknwn.h>
#include <objidl.h>
#include <oaidl.h>
#include <ocidl.h>
#include <oleauto.h>

DEFINE_GUID(CLSID_StdGlobalInterfaceTable, 0x00000323, 0x0000, 0x0000, 0xC0,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

typedef enum tagCOINIT {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8
} COINIT;

#define STGM_DIRECT 0x00000000L
#define STGM_TRANSACTED 0x00010000L
#define STGM_SIMPLE 0x08000000L
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_SHARE_DENY_READ 0x00000030L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_PRIORITY 0x00040000L
#define STGM_DELETEONRELEASE 0x04000000L
#define STGM_NOSCRATCH 0x00100000L
#define STGM_CREATE 0x00001000L
#define STGM_CONVERT 0x00020000L
#define STGM_FAILIFTHERE 0x00000000L
#define STGM_NOSNAPSHOT 0x00200000L
#define STGM_DIRECT_SWMR 0x00400000L

typedef HANDLE HGLOBAL;

// The entry point an in-process server exports.
typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* LPFNCANUNLOADNOW)(void);

#if defined(__cplusplus)
extern "C" {
#endif

// ---- Apartments -------------------------------------------------------------

// First entry of a thread: S_OK. Again with the same model: S_FALSE (and
// counted). With the other model: RPC_E_CHANGED_MODE (not counted).
// pvReserved must be NULL (else E_INVALIDARG); dwCoInit is a COINIT mask
// (an unknown bit gives E_INVALIDARG).
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
// CoInitializeEx(NULL, COINIT_APARTMENTTHREADED).
HRESULT CoInitialize(LPVOID pvReserved);
// Balances one successful CoInitialize(Ex) (S_OK and S_FALSE both count);
// the thread leaves its apartment with the last one. Without an entry it
// does nothing.
void CoUninitialize(void);

// ---- Class creation ---------------------------------------------------------

// Classes come from the built-in table (winapi/com_classes.h), then from
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, whose default value is
// the module's path in Windows form; the module is loaded once and kept,
// and its DllGetClassObject serves the class.
//
// Errors: E_POINTER for a null out pointer (CoGetClassObject:
// E_INVALIDARG); CO_E_NOTINITIALIZED when the thread is in no apartment;
// E_INVALIDARG for a context of 0 or with bits not in CLSCTX;
// REGDB_E_CLASSNOTREG for an unknown class and for a context without
// CLSCTX_INPROC_SERVER (no other kind of server exists here); CLASS_E_NOAGGREGATION when
// pUnkOuter is given to a class that cannot be aggregated or with an riid
// other than IID_IUnknown; E_NOINTERFACE when the object lacks riid. On
// failure *ppv is NULL.
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter,
                         DWORD dwClsContext, REFIID riid, LPVOID* ppv);
// pvReserved (a COSERVERINFO) must be NULL here.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext,
                         LPVOID pvReserved, REFIID riid, LPVOID* ppv);

// ---- Task memory --------------------------------------------------------------

// Memory a COM caller frees (names from Stat, StringFromCLSID). Free and
// Realloc accept NULL.
LPVOID CoTaskMemAlloc(SIZE_T cb);
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
void CoTaskMemFree(LPVOID pv);

// ---- GUID text ----------------------------------------------------------------

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case with its
// terminator (39 characters); returns the characters written with the
// terminator, 0 when cchMax is too small.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// The same text in CoTaskMemAlloc'd memory.
HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
// Reads the braced form, hex digits of either case. Anything else gives
// CO_E_CLASSSTRING (CLSIDFromString) or E_INVALIDARG (IIDFromString), and
// GUID_NULL in *pclsid. No ProgIDs are known.
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid);

// ---- Streams over memory --------------------------------------------------------

// hGlobal must be NULL: the stream starts empty and owns its memory, which
// grows as it is written (memory of GlobalAlloc is not supported here and
// gives E_INVALIDARG). fDeleteOnRelease is then irrelevant. The stream is
// free-threaded; Clone shares the bytes and has its own position.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease,
                              LPSTREAM* ppstm);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // ZARAZOD_PORT_OBJBASE_H_
