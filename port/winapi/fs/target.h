// From a Windows path to the volume that serves it.
#ifndef ZARAZOD_PORT_WINAPI_FS_TARGET_H_
#define ZARAZOD_PORT_WINAPI_FS_TARGET_H_

#include <memory>

#include <winapi/drives.h>
#include <winapi/path.h>

namespace winapi {
namespace fs {

struct Target {
  std::shared_ptr<Volume> volume;
  ParsedPath path;
};

// Parses `name` and finds its drive. ERROR_INVALID_PARAMETER for a null
// name, the parse errors of ParseWindowsPath, and for a letter without a
// volume ERROR_PATH_NOT_FOUND (ERROR_FILE_NOT_FOUND for its device form).
DWORD FindTarget(LPCWSTR name, Target* target, ParseOptions options = {});

}  // namespace fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_FS_TARGET_H_
