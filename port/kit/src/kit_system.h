// What the kit asks of the system: source paths and names, the clock, and
// examining the source files. One implementation per system
// (kit_system_posix.cpp, kit_system_windows.cpp); the kit's own code is the
// same on both.
#ifndef ZARAZOD_PORT_KIT_SYSTEM_H_
#define ZARAZOD_PORT_KIT_SYSTEM_H_

#include <windows.h>

#include <stdint.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <iso9660/source_policy.h>

namespace kit {
namespace sys {

// A Windows path as the image engine's path of the same file (UTF-8).
DWORD SourcePath(std::wstring_view windows_path, std::string* source);
// The engine's path of a source as the Windows path that names it.
std::wstring WindowsPath(const std::string& source);
// The folders and name of a full Windows path below its root, in order.
DWORD PathComponents(const wchar_t* windows_path, std::vector<std::wstring>* components);

// Names between the kit's wide form and the engine's UTF-8; characters
// outside the basic plane stay whole both ways.
std::wstring NameFromEngine(std::string_view utf8);
std::string NameToEngine(std::wstring_view name);
// NameFromEngine without allocating: the wide name's length; the name is in
// `out` when that length is at most `capacity`.
size_t NameFromEngine(std::string_view utf8, wchar_t* out, size_t capacity);

// Windows' case-insensitive name order.
int CompareNamesNoCase(std::wstring_view a, std::wstring_view b);
bool NamesEqualNoCase(std::wstring_view a, std::wstring_view b);

FILETIME Now();

// The Win32 code for an errno value in an engine status.
DWORD Win32FromErrno(int error);

// A source as the walk rules of iso9660/source_policy.h see it.
struct SourceInfo {
  iso9660::SourceKind kind = iso9660::SourceKind::kUnreadable;
  bool directory = false;  // it is a folder (kind says whether it goes in)
  uint64_t size = 0;
  FILETIME last_write = {};
  // Which file this is on its volume, so a link back to an ancestor is
  // recognised.
  uint64_t volume = 0;
  uint64_t file_id = 0;
  DWORD error = 0;  // the Win32 code of an unreadable or dangling source
};

// Links followed. ERROR_SUCCESS when `path` leads to something (*info
// says what), else the Win32 code of why not (info->kind still says
// whether it is a link leading nowhere).
DWORD Examine(const std::string& path, SourceInfo* info);
// The entries of a folder by name, each examined; a file the user may not
// read is kUnreadable. *self is the folder's own identity. ERROR_SUCCESS or
// the Win32 code of why the folder cannot be listed.
DWORD ListFolder(const std::string& path, SourceInfo* self,
                 std::vector<std::pair<std::string, SourceInfo>>* entries);
// ERROR_SUCCESS when the user may read the file, else why not.
DWORD CheckReadable(const std::string& path);
// Removes `path` when it is a plain file (never what a link leads to).
void RemoveFile(const std::string& path);

// The attributes the system keeps for a source (INVALID_FILE_ATTRIBUTES
// when it keeps none or cannot tell).
DWORD StoredAttributes(const std::string& path);
// The path of a child in a folder.
std::string ChildPath(const std::string& folder, const std::string& name);
// The last name of a path.
std::string LastName(const std::string& path);

}  // namespace sys
}  // namespace kit

#endif  // ZARAZOD_PORT_KIT_SYSTEM_H_
