// The few things the tool asks of its system, one implementation per
// system (host_system_posix.cpp, host_system_windows.cpp).
#ifndef ZARAZOD_TOOLS_ZARAZOD_HOST_SYSTEM_H_
#define ZARAZOD_TOOLS_ZARAZOD_HOST_SYSTEM_H_

#include <zarazod/wintypes.h>

#include <time.h>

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

// What the tool needs to know of a path of the user's.
struct PathFacts {
  bool link = false;  // only when links are not followed
  bool regular = false;
  bool directory = false;
  long long size = 0;
  long long modified_ns = 0;  // the last write, since 1970 UTC
  // Which file this is on its volume: one file reached by two paths (a
  // link back to a folder above, an output that is also a source).
  unsigned long long volume = 0;
  unsigned long long file = 0;
};
// False when the path cannot be examined.
bool ExaminePath(const std::string& path, bool follow_links, PathFacts* facts);
// The path with its links and ".." resolved; empty when it cannot be.
std::string ResolvedPath(const std::string& path);
// Makes one folder (for the user only where the system has such rights);
// true when it is there afterwards, made now or before.
bool MakeFolder(const std::string& path);
// The calendar time in UTC of seconds since 1970; false when out of range.
bool UtcTime(long long seconds, struct tm* utc);

}  // namespace zarazod

#endif  // ZARAZOD_TOOLS_ZARAZOD_HOST_SYSTEM_H_
