// Windows attributes, times and identities of POSIX entries.
//
// Attributes follow windows.h: DIRECTORY from the file type, READONLY when
// the owner may not write (set and cleared with chmod), HIDDEN for names
// that begin with "."; HIDDEN, SYSTEM and ARCHIVE set by SetFileAttributesW
// are kept in the extended attribute "user.zarazod.attributes" (text such as
// "0x00000022") where the file system has user attributes. A file without
// that record reports ARCHIVE, as a freshly written Windows file does; an
// entry with no attribute at all reports NORMAL. A record that cannot be
// read counts as no record.
#ifndef ZARAZOD_PORT_WINAPI_FS_POSIX_ATTRIBUTES_H_
#define ZARAZOD_PORT_WINAPI_FS_POSIX_ATTRIBUTES_H_

#include <sys/stat.h>

#include <string>
#include <string_view>

#include <winapi/file_object.h>

#include "share_modes.h"

namespace winapi {
namespace fs {

constexpr const char* kAttributesXattr = "user.zarazod.attributes";

// What the system tells of an entry, with its birth time where it has one.
struct PosixStat {
  mode_t mode = 0;
  FileIdentity identity;
  nlink_t links = 0;
  off_t size = 0;
  struct timespec access_time = {0, 0};
  struct timespec write_time = {0, 0};
  struct timespec change_time = {0, 0};
  bool has_birth_time = false;
  struct timespec birth_time = {0, 0};
};

// false with errno set on failure. `follow`: follow a final symbolic link.
bool StatPath(const std::string& path, bool follow, PosixStat* out);
bool StatDescriptor(int fd, PosixStat* out);

// A path through which the entry open as `fd` can be named (O_PATH
// descriptors support neither fchmod nor fgetxattr).
std::string DescriptorPath(int fd);

// The attributes by the rules above. `name` is the entry's own name (for
// the dot rule); `attribute_path` names it for reading the record.
DWORD AttributesOf(const PosixStat& st, std::string_view name,
                   const std::string& attribute_path);

EntryInfo EntryInfoOf(const PosixStat& st, DWORD attributes);

// SetFileAttributesW on the entry at `path`. READONLY by chmod; HIDDEN,
// SYSTEM and ARCHIVE into the record (removed again when they are what an
// entry without a record reports). ERROR_NOT_SUPPORTED when HIDDEN or SYSTEM
// cannot be kept because the file system has no user attributes (HIDDEN of
// a dot name needs no record); a cleared ARCHIVE that cannot be kept is let
// go. Other bits are ignored.
DWORD ApplyAttributes(const std::string& path, const PosixStat& st,
                      std::string_view name, DWORD attributes);

FILETIME FileTimeFromTimespec(const struct timespec& time);
struct timespec TimespecFromFileTime(const FILETIME& time);

}  // namespace fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_FS_POSIX_ATTRIBUTES_H_
