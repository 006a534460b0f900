/*
 * Copies a file by opening both ends as FileObjects and pumping bytes through one buffer, so
 * source and target may sit on different volumes. CopyFileW resolves both names and hands them to
 * CopyBetween; MoveByCopy runs the same copy and then removes the source. The order inside a copy
 * matters: the write time is set while the target is open, its attributes by path after it is
 * closed. Failures travel as DWORD codes, and CopyFileW turns them into the last error.
 */
#include "copy_file.h"

#include <vector>

namespace winapi {
namespace fs {
namespace {

constexpr DWORD kCopyChunk = 1 << 20;
// ARCHIVE is among the kept bits although CopyBetween sets it on the copy anyway.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY |
                                  FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// A successful read of 0 bytes is the end of the file. A file of 2.5 MiB takes three reads when
// each fills the buffer as far as it can (1, 1 and 0.5 MiB), and a fourth that returns 0.
DWORD CopyBytes(FileObject* from, FileObject* to) {
  std::vector<char> buffer(kCopyChunk);
  for (;;) {
    DWORD read = 0;
    DWORD error = from->Read(buffer.data(), kCopyChunk, &read);
    if (error != ERROR_SUCCESS) return error;
    if (read == 0) return ERROR_SUCCESS;
    DWORD written = 0;
    error = to->Write(buffer.data(), read, &written);
    if (error != ERROR_SUCCESS) return error;
    // A short write fails the copy: the next read would continue after the whole chunk and leave a
    // gap in the target.
    if (written != read) return ERROR_WRITE_FAULT;
  }
}

}  // namespace

DWORD CopyBetween(const Target& from, const Target& to, bool fail_if_exists) {
  OpenRequest reading;
  reading.access = FILE_READ_DATA | FILE_READ_ATTRIBUTES;
  reading.share = FILE_SHARE_READ;
  reading.disposition = OPEN_EXISTING;
  reading.flags_and_attributes = FILE_FLAG_SEQUENTIAL_SCAN;
  OpenResult source;
  DWORD error = from.volume->Open(from.path.components, reading, &source);
  if (error != ERROR_SUCCESS) return error;
  // Read before the target is opened, so a failure here leaves an existing target untouched.
  EntryInfo info;
  error = source.file->GetInformation(&info);
  if (error != ERROR_SUCCESS) return error;

  OpenRequest writing;
  writing.access = FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES;
  writing.share = 0;
  writing.disposition = fail_if_exists ? CREATE_NEW : CREATE_ALWAYS;
  writing.flags_and_attributes = FILE_ATTRIBUTE_NORMAL;
  OpenResult target;
  error = to.volume->Open(to.path.components, writing, &target);
  if (error != ERROR_SUCCESS) return error;

  error = CopyBytes(source.file.get(), target.file.get());
  if (error != ERROR_SUCCESS) {
    // The target is open with no sharing, so its handle has to go before the entry is removed.
    target.file.reset();
    to.volume->RemoveFile(to.path.components);
    return error;
  }
  target.file->SetTimes(nullptr, nullptr, &info.last_write_time);
  target.file.reset();
  // A source with only READONLY (0x1) gives a copy with READONLY and ARCHIVE (0x21). The results
  // of this call and of SetTimes are dropped: once the bytes are across, the copy counts as done.
  to.volume->ChangeAttributes(
      to.path.components,
      (info.attributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE);
  return ERROR_SUCCESS;
}

DWORD MoveByCopy(const Target& from, const Target& to, bool replace) {
  EntryInfo info;
  DWORD error = from.volume->GetInformation(from.path.components, &info);
  if (error != ERROR_SUCCESS) return error;
  if (info.attributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_NOT_SAME_DEVICE;
  // The source must go after the copy: find out first when it cannot, before
  // anything at the target is replaced.
  if (info.attributes & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
  error = CopyBetween(from, to, !replace);
  if (error == ERROR_FILE_EXISTS) return ERROR_ALREADY_EXISTS;
  if (error != ERROR_SUCCESS) return error;
  error = from.volume->RemoveFile(from.path.components);
  if (error != ERROR_SUCCESS) {
    // Clearing the attributes first keeps a read-only bit from blocking the removal. The caller
    // still gets the error of the failed source removal, as neither result here is stored.
    to.volume->ChangeAttributes(to.path.components, FILE_ATTRIBUTE_NORMAL);
    to.volume->RemoveFile(to.path.components);
  }
  return error;
}

}  // namespace fs
}  // namespace winapi

extern "C" BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName,
                          BOOL bFailIfExists) {
  winapi::fs::Target from;
  winapi::fs::Target to;
  DWORD error = winapi::fs::FindTarget(lpExistingFileName, &from);
  if (error == ERROR_SUCCESS) error = winapi::fs::FindTarget(lpNewFileName, &to);
  if (error == ERROR_SUCCESS && (from.path.device || to.path.device)) {
    error = ERROR_INVALID_NAME;
  }
  if (error == ERROR_SUCCESS) {
    error = winapi::fs::CopyBetween(from, to, bFailIfExists != FALSE);
  }
  if (error == ERROR_SUCCESS) return TRUE;
  SetLastError(error);
  return FALSE;
}
