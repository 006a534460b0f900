// The COM server's identities and module resources.
#ifndef ZARAZOD_SRC_COM_ZARAZODLIB_H_
#define ZARAZOD_SRC_COM_ZARAZODLIB_H_

#include <windows.h>
#include <objbase.h>

#include "imapi/qvformatdataevents2.h"

DEFINE_GUID(CLSID_QVFormatDataEvents2, 0x790586A4, 0xF02E, 0x4703, 0xA2, 0x30, 0x74, 0x48,
            0xF2, 0x85, 0x5C, 0x28);
DEFINE_GUID(APPID_ZARAZOD2, 0xD8E2419D, 0xA2BB, 0x4236, 0x9D, 0x63, 0x30, 0x67, 0xAF, 0xEE,
            0x30, 0x5F);

#include "com/resource.h"

namespace qvlib {

// Puts the module's resources (the two registry scripts, the type library
// and the project name) where FindResourceW and LoadStringW find them for
// `module`, on systems whose modules carry no resource section; elsewhere
// the resource compiler has put them there already. Their data are static,
// so calling it again is harmless.
void RegisterZarazodResources(HINSTANCE module);

}  // namespace qvlib

#endif  // ZARAZOD_SRC_COM_ZARAZODLIB_H_
