// The few things the tool asks of its system, one implementation per
// system (host_system_posix.cpp, host_system_windows.cpp).
#ifndef ZARAZOD_TOOLS_ZARAZOD_HOST_SYSTEM_H_
#define ZARAZOD_TOOLS_ZARAZOD_HOST_SYSTEM_H_

#include <zarazod/wintypes.h>

#include <string>

namespace zarazod {

// Sets a variable of the process's environment (the module reads it).
void SetEnvironment(const char* name, const std::string& value);

// A new, empty folder of the tool's own below `base`, kept out of sight
// among the user's files there, or below the system's temporary folder
// when `base` is empty; empty when none could be made.
std::string MakeTempFolder(const std::string& base);

// An entry without arguments that the linked module exports, looked up in
// the module as a loader would; null when it exports none of that name.
using ModuleEntry = HRESULT (*)();
ModuleEntry FindModuleEntry(const char* name);

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_HOST_SYSTEM_H_
