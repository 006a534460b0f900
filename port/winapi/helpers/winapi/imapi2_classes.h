// The disc recording classes port/winapi serves (imapi2.h), as creators
// for the built-in class table (winapi/com_classes.h): CoCreateInstance of
// CLSID_MsftDiscMaster2, CLSID_MsftDiscRecorder2, CLSID_MsftDiscFormat2Data
// or CLSID_MsftDiscFormat2Erase reaches them. None of them can be aggregated.
//
// The objects stand over the process's emulated drives
// (winapi/optical/machine.h). They are free-threaded: any thread may call
// them, and a format object's Write may be cancelled from another thread.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2_CLASSES_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2_CLASSES_H_

#include <unknwn.h>

namespace winapi {

// A disc master reloads the drives (Machine::Refresh) when it is made: a
// drives file that is refused makes the creation fail with the file's
// error as an HRESULT (HRESULT_FROM_WIN32 of ERROR_BAD_CONFIGURATION, or
// of the error that kept the file from being read), its message on
// standard error.
HRESULT CreateMsftDiscMaster2(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateMsftDiscRecorder2(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateMsftDiscFormat2Data(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateMsftDiscFormat2Erase(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2_CLASSES_H_
