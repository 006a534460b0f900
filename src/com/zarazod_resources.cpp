// The module's resources. A Windows build has the resource compiler embed
// them; an ELF object has no resource section, so the module hands them to
// the port's resource table when it is attached.
#include "com/zarazodlib.h"

#include <string.h>

#if !defined(_WIN32)
#include <winapi/resources.h>
#endif

namespace qvlib {
namespace {

// The AppID. Its key is shared by every server on the machine and is
// never removed; the module's own entries are.
const char kAppIdScript[] =
    "HKCR\n"
    "{\n"
    "\tNoRemove AppID\n"
    "\t{\n"
    "\t\t'%APPID%' = s 'ZARAZOD2'\n"
    "\t\t'ZARAZOD2.DLL'\n"
    "\t\t{\n"
    "\t\t\tval AppID = s '%APPID%'\n"
    "\t\t}\n"
    "\t}\n"
    "}\n";

// The class. Its CLSID key and Programmable are replaced at every
// registration, so nothing an older registration left stays merged in.
const char kClassScript[] =
    "HKCR\n"
    "{\n"
    "\tZARAZOD.QVFormatDataEvents2.1 = s 'QVFormatDataEvents2 Class'\n"
    "\t{\n"
    "\t\tCLSID = s '{790586A4-F02E-4703-A230-7448F2855C28}'\n"
    "\t}\n"
    "\tZARAZOD.QVFormatDataEvents2 = s 'QVFormatDataEvents2 Class'\n"
    "\t{\n"
    "\t\tCLSID = s '{790586A4-F02E-4703-A230-7448F2855C28}'\n"
    "\t\tCurVer = s 'ZARAZOD.QVFormatDataEvents2.1'\n"
    "\t}\n"
    "\tNoRemove CLSID\n"
    "\t{\n"
    "\t\tForceRemove {790586A4-F02E-4703-A230-7448F2855C28} = s 'QVFormatDataEvents2 Class'\n"
    "\t\t{\n"
    "\t\t\tProgID = s 'ZARAZOD.QVFormatDataEvents2.1'\n"
    "\t\t\tVersionIndependentProgID = s 'ZARAZOD.QVFormatDataEvents2'\n"
    "\t\t\tForceRemove 'Programmable'\n"
    "\t\t\tInprocServer32 = s '%MODULE%'\n"
    "\t\t\t{\n"
    "\t\t\t\tval ThreadingModel = s 'Apartment'\n"
    "\t\t\t}\n"
    "\t\t\tval AppID = s '%APPID%'\n"
    "\t\t\t'TypeLib' = s '{194DA2DC-536D-4189-8CD9-D30B98E0EFAF}'\n"
    "\t\t}\n"
    "\t}\n"
    "}\n";

const char kTypeLibrary[] =
    "library {194DA2DC-536D-4189-8CD9-D30B98E0EFAF} 1.0 ZARAZODLib \"ZARAZOD 1.0 Type Library\"\n"
    "dual {D04D2C48-118F-4E5A-84BE-5B692513CBE7} IQVFormatDataEvents2 "
    "\"IQVFormatDataEvents2 Interface\"\n"
    "coclass {790586A4-F02E-4703-A230-7448F2855C28} QVFormatDataEvents2 "
    "\"QVFormatDataEvents2 Class\" IQVFormatDataEvents2\n";

}  // namespace

void RegisterZarazodResources(HINSTANCE module) {
#if defined(_WIN32)
  (void)module;
#else
  winapi::RegisterResource(module, L"REGISTRY", MAKEINTRESOURCEW(IDR_ZARAZOD), kAppIdScript,
                           static_cast<DWORD>(strlen(kAppIdScript)));
  winapi::RegisterResource(module, L"REGISTRY", MAKEINTRESOURCEW(IDR_QVFORMATDATAEVENTS2),
                           kClassScript, static_cast<DWORD>(strlen(kClassScript)));
  winapi::RegisterResource(module, L"TYPELIB", MAKEINTRESOURCEW(IDR_TYPELIB), kTypeLibrary,
                           static_cast<DWORD>(strlen(kTypeLibrary)));
  winapi::RegisterStringResource(module, IDS_PROJNAME, L"ZARAZOD");
#endif
}

}  // namespace qvlib
