// On Windows the identifiers the library uses are defined once, here; the
// headers only declare them. Elsewhere the headers define them themselves.
#if defined(_WIN32)

// The system's own identifiers are declared before the definitions start:
// only ours are defined here.
#include <windows.h>
#include <objbase.h>
#include <initguid.h>

#include <imapi2.h>
#include <imapi2fs.h>
#include <imapi2drivemessages.h>
#include <msxml2.h>

#include "com/zarazodlib.h"

// mingw's headers name the document class CLSID_DOMDocument2 and define
// neither it nor the second document interface.
#if defined(__MINGW32__)
DEFINE_GUID(CLSID_DOMDocument2, 0xF6D90F11, 0x9C73, 0x11D3, 0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99,
            0x0B, 0xB4);
DEFINE_GUID(IID_IXMLDOMDocument2, 0x2933BF95, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98,
            0x3E, 0x60);
#endif

#endif  // _WIN32
