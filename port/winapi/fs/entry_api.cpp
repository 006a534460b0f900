// The functions on entries named by path: attributes, deleting, directories
// and moving.
#include <windows.h>

#include <winapi/errors.h>

#include "copy_file.h"
#include "target.h"

using winapi::FailWith;
using winapi::fs::Target;

namespace {

// An entry's path; the device form names no entry.
DWORD FindEntry(LPCWSTR name, Target* target) {
  DWORD error = winapi::fs::FindTarget(name, target);
  // Checked only after a successful lookup, so an error from FindTarget is passed on unchanged.
  if (error == ERROR_SUCCESS && target->path.device) error = ERROR_INVALID_NAME;
  return error;
}

// Leaves the last error alone on success, so a caller cannot use GetLastError to detect success.
BOOL Finish(DWORD error) {
  if (error == ERROR_SUCCESS) return TRUE;
  SetLastError(error);
  return FALSE;
}

}  // namespace

// The root of a drive is not refused here, unlike in the functions that create or delete: its
// empty component list goes to the volume like any other path. Failure is INVALID_FILE_ATTRIBUTES,
// not 0.
extern "C" DWORD GetFileAttributesW(LPCWSTR lpFileName) {
  Target target;
  DWORD error = FindEntry(lpFileName, &target);
  winapi::EntryInfo info;
  if (error == ERROR_SUCCESS) {
    error = target.volume->GetInformation(target.path.components, &info);
  }
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_FILE_ATTRIBUTES;
  }
  return info.attributes;
}

extern "C" BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  Target target;
  DWORD error = FindEntry(lpFileName, &target);
  if (error != ERROR_SUCCESS) return FailWith(error);
  return Finish(target.volume->ChangeAttributes(target.path.components,
                                                dwFileAttributes));
}

extern "C" BOOL DeleteFileW(LPCWSTR lpFileName) {
  Target target;
  DWORD error = FindEntry(lpFileName, &target);
  if (error != ERROR_SUCCESS) return FailWith(error);
  // No components means the root of a drive, which can be neither deleted nor created. The volume
  // is not asked.
  if (target.path.components.empty()) return FailWith(ERROR_ACCESS_DENIED);
  return Finish(target.volume->RemoveFile(target.path.components));
}

extern "C" BOOL CreateDirectoryW(LPCWSTR lpPathName,
                                 LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/) {
  Target target;
  DWORD error = FindEntry(lpPathName, &target);
  if (error != ERROR_SUCCESS) return FailWith(error);
  // Creating a root is answered with ERROR_ACCESS_DENIED rather than with the code for an existing
  // entry.
  if (target.path.components.empty()) return FailWith(ERROR_ACCESS_DENIED);
  return Finish(target.volume->MakeDirectory(target.path.components));
}

extern "C" BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
  Target target;
  DWORD error = FindEntry(lpPathName, &target);
  if (error != ERROR_SUCCESS) return FailWith(error);
  if (target.path.components.empty()) return FailWith(ERROR_ACCESS_DENIED);
  // Whether the directory is empty is for the volume to find out; no check is made before the
  // call.
  return Finish(target.volume->RemoveEmptyDirectory(target.path.components));
}

// A rename where the volume can, a copy and delete (files only) where it
// cannot and the caller allows it.
extern "C" BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName,
                            DWORD dwFlags) {
  Target from;
  Target to;
  DWORD error = FindEntry(lpExistingFileName, &from);
  // The second name is resolved only if the first one was, so with two bad names the error is that
  // of the source.
  if (error == ERROR_SUCCESS) error = FindEntry(lpNewFileName, &to);
  if (error != ERROR_SUCCESS) return FailWith(error);
  bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
  // Compares the volume objects, not drive letters. Even one volume may answer
  // ERROR_NOT_SAME_DEVICE, as a POSIX rename does across mount points; that single code falls
  // through to the copy, while success and other errors end the call here.
  if (from.volume == to.volume) {
    error = from.volume->Rename(from.path.components, to.path.components,
                                replace);
    if (error != ERROR_NOT_SAME_DEVICE) return Finish(error);
  }
  // Reached for two different volumes or for a rename that could not cross devices. Without the
  // caller's consent a move must not turn into a long copy, so it fails instead.
  if (!(dwFlags & MOVEFILE_COPY_ALLOWED)) return FailWith(ERROR_NOT_SAME_DEVICE);
  return Finish(winapi::fs::MoveByCopy(from, to, replace));
}
