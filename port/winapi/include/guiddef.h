// GUIDs and the reference types COM passes them by.
//
// Identifiers are defined once, in headers, as C++17 inline constants:
//   DEFINE_GUID(IID_IFoo, 0x12345678, 0x1234, 0x1234, 0x12, 0x34, ...);
// gives `inline constexpr GUID IID_IFoo`, one object with one address in
// the whole program, so `&IID_IFoo` and `REFIID riid = IID_IFoo` work as on
// Windows and no .cpp has to carry the definitions (INITGUID is not
// needed and changes nothing).
#ifndef ZARAZOD_PORT_GUIDDEF_H_
#define ZARAZOD_PORT_GUIDDEF_H_

#include <string.h>

#include <zarazod/wintypes.h>

typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID;
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes in every build");

typedef GUID IID;
typedef GUID CLSID;
typedef GUID FMTID;
typedef GUID* LPGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
typedef const GUID* LPCGUID;

// Passed by reference, as Windows' C++ declarations do.
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef const FMTID& REFFMTID;

#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {(l), (w1), (w2),                   \
                                {(b1), (b2), (b3), (b4), (b5), (b6), (b7), (b8)}}

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  return memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

DEFINE_GUID(GUID_NULL, 0x00000000, 0x0000, 0x0000, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00);
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

#endif  // ZARAZOD_PORT_GUIDDEF_H_
