// String and binary resources of modules.
//
// POSIX objects have no resource sections, so each module's string table
// and its binary resources live in this process-wide registry, filled by
// whoever owns them (usually at start-up). LoadStringW and FindResourceW
// read it. Safe from any thread.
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

// Adds or replaces the binary resource `name` of `type` of `module` (NULL:
// the host executable), as FindResourceW finds it. `type` and `name` are
// texts or MAKEINTRESOURCEW numbers; texts are copied. The `size` bytes at
// `data` are not copied: they must stay valid while the process runs, as a
// module's static data do.
void RegisterResource(HMODULE module, LPCWSTR type, LPCWSTR name,
                      const void* data, DWORD size);

// Removes every binary resource of `module`.
void ClearResources(HMODULE module);

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_RESOURCES_H_
