// Test hooks of the port's file and module services. Not for hosts.
#ifndef ZARAZOD_PORT_WINAPI_TESTING_H_
#define ZARAZOD_PORT_WINAPI_TESTING_H_

#include <string>

namespace winapi {

// Makes the process's executable appear to be `path` (a Windows path, or a
// POSIX one, which is taken to drive C:) to GetModuleFileNameW and
// GetModuleHandleW: code that looks for files beside its host executable,
// or names files after it, can then be tested in a private folder. The
// module handle of the executable does not change. Process-wide; safe from
// any thread.
void SetProcessImagePathForTesting(const std::wstring& path);
// Back to the real executable.
void ClearProcessImagePathForTesting();

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_TESTING_H_
