// String resources of modules.
//
// POSIX objects have no resource sections, so each module's string table
// lives in this process-wide registry, filled by whoever owns the strings
// (usually at start-up). LoadStringW reads it. Safe from any thread.
#ifndef ZARAZOD_PORT_WINAPI_RESOURCES_H_
#define ZARAZOD_PORT_WINAPI_RESOURCES_H_

#include <windows.h>

#include <string>

namespace winapi {

// Adds or replaces string `id` of `module` (NULL: the host executable, as
// GetModuleHandleW(NULL) names it). An empty text removes the string: a
// Win32 string table cannot hold an empty string either.
void RegisterStringResource(HMODULE module, UINT id, std::wstring text);

// Removes every string of `module`.
void ClearStringResources(HMODULE module);

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_RESOURCES_H_
