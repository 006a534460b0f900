// The classes port/winapi serves itself. One row per class; each owner
// declares its creator in its own header (see winapi/com_classes.h).
#include <winapi/com_classes.h>

#include <objbase.h>
#include <imapi2.h>
#include <winapi/imapi2_classes.h>
#include <msxml2.h>
#include <winapi/msxml_classes.h>
#include <imapi2fs.h>
#include <winapi/imapi2fs_classes.h>

namespace winapi {
namespace {

// Maps class identifiers to the functions that create their objects, in one constant table that
// callers can either walk whole or search by identifier. Both routes hand out pointers into this
// table, which stay valid for the life of the process and must not be freed. Nothing is created
// here: a lookup returns the row.
const BuiltinClass kClasses[] = {
    {CLSID_StdGlobalInterfaceTable, &CreateStdGlobalInterfaceTable, false,
     L"StdGlobalInterfaceTable"},
    {CLSID_MsftDiscMaster2, &CreateMsftDiscMaster2, false, L"MsftDiscMaster2"},
    {CLSID_MsftDiscRecorder2, &CreateMsftDiscRecorder2, false,
     L"MsftDiscRecorder2"},
    {CLSID_MsftDiscFormat2Data, &CreateMsftDiscFormat2Data, false,
     L"MsftDiscFormat2Data"},
    {CLSID_MsftDiscFormat2Erase, &CreateMsftDiscFormat2Erase, false,
     L"MsftDiscFormat2Erase"},
    {CLSID_MsftFileSystemImage, &CreateMsftFileSystemImage, false,
     L"MsftFileSystemImage"},
    {CLSID_BootOptions, &CreateBootOptions, false, L"BootOptions"},
    {CLSID_DOMDocument, &CreateDomDocument, false, L"DOMDocument"},
};

}  // namespace

// The count is optional, but the array has no end marker, so a caller that walks it needs the
// count.
const BuiltinClass* BuiltinClasses(size_t* count) {
  if (count) *count = sizeof kClasses / sizeof kClasses[0];
  return kClasses;
}

const BuiltinClass* FindBuiltinClass(REFCLSID clsid) {
  for (const BuiltinClass& row : kClasses) {
    if (IsEqualCLSID(row.clsid, clsid)) return &row;
  }
  // Null only says that the identifier is not in this table; no error code is set.
  return nullptr;
}

}  // namespace winapi
