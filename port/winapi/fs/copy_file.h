// Copying a file between any two volumes through their FileObjects.
#ifndef ZARAZOD_PORT_WINAPI_FS_COPY_FILE_H_
#define ZARAZOD_PORT_WINAPI_FS_COPY_FILE_H_

#include "target.h"

namespace winapi {
namespace fs {

// CopyFileW: the bytes, the last write time and the attributes (READONLY,
// HIDDEN, SYSTEM, ARCHIVE; those the target volume cannot keep are let go).
// An existing target is replaced unless `fail_if_exists`
// (ERROR_FILE_EXISTS); a read-only target is not (ERROR_ACCESS_DENIED). A
// failed copy leaves no partial target behind.
DWORD CopyBetween(const Target& from, const Target& to, bool fail_if_exists);

// MoveFileExW with MOVEFILE_COPY_ALLOWED across volumes: a copy, then the
// source is removed. Directories cannot move so (ERROR_NOT_SAME_DEVICE); a
// source that cannot be removed fails the move and its copy is removed
// again, so the file never exists twice.
DWORD MoveByCopy(const Target& from, const Target& to, bool replace);

}  // namespace fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_FS_COPY_FILE_H_
