// Drive C:: the POSIX tree as a volume.
#ifndef ZARAZOD_PORT_WINAPI_FS_POSIX_VOLUME_H_
#define ZARAZOD_PORT_WINAPI_FS_POSIX_VOLUME_H_

#include <memory>

#include <winapi/drives.h>

namespace winapi {
namespace fs {

// The one POSIX volume of the process. Its behaviour, beyond the rules of
// every volume (winapi/drives.h), is that of windows.h's Files section:
// names are found through ResolvePosixPath (winapi/path.h), share modes
// hold among this process's handles, attributes follow posix_attributes.h.
std::shared_ptr<Volume> PosixVolume();

}  // namespace fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_FS_POSIX_VOLUME_H_
