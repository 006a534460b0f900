// Test hooks of the COM runtime. Not for hosts.
#ifndef ZARAZOD_PORT_WINAPI_COM_TESTING_H_
#define ZARAZOD_PORT_WINAPI_COM_TESTING_H_

#include <string>

#include <guiddef.h>

namespace winapi {

// Answers where a class's in-process server is (a Windows path) in place
// of the registry, or false for a class not registered. NULL goes back to
// the registry. Process-wide; safe from any thread.
using InprocServerLookupForTesting = bool (*)(REFCLSID clsid,
                                              std::wstring* path);
void SetInprocServerLookupForTesting(InprocServerLookupForTesting lookup);

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_COM_TESTING_H_
