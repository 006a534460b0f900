// AddTree's walk of a POSIX folder into image nodes. Private to imapi2fs/.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_SCAN_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_SCAN_H_

#include <memory>
#include <string>

#include <iso9660/status.h>

#include "fsi_tree.h"

namespace winapi {
namespace imapi2fs {

// The POSIX directory `posix_dir` as a detached node tree under the name
// key `key`: the directory with all its contents, by the rules every walk
// of sources follows (iso9660/source_policy.h: links followed, what a disc
// cannot hold left out), names beginning with '.' hidden, each node timed
// by its last write. Each file keeps only its folder and size; its source
// is made when it is read. Fails with the scan's status.
FsiNodeRef ScanDirectory(const std::string& posix_dir, std::string key,
                                       iso9660::Status* status);

}  // namespace imapi2fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2FS_FSI_SCAN_H_
