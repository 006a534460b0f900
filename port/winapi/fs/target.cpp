/*
 * Parses a Windows name, then looks up the volume by the drive that parsing yields; `target` is
 * complete only on ERROR_SUCCESS, since the path is filled first.
 */
#include "target.h"

namespace winapi {
namespace fs {

DWORD FindTarget(LPCWSTR name, Target* target, ParseOptions options) {
  if (name == nullptr) return ERROR_INVALID_PARAMETER;
  DWORD error = ParseWindowsPath(name, &target->path, options);
  if (error != ERROR_SUCCESS) return error;
  target->volume = FindVolume(target->path.drive);
  if (!target->volume) {
    return target->path.device ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  }
  return ERROR_SUCCESS;
}

}  // namespace fs
}  // namespace winapi
