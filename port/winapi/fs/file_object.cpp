// The defaults of FileObject and the two shapes of file that volumes share.
#include <limits>

#include <winapi/file_object.h>

namespace winapi {

// The base class is read-only by default: writing, moving the end and setting times are refused
// until a subclass overrides them.
DWORD FileObject::Write(const void* /*buffer*/, DWORD /*size*/,
                        DWORD* /*written*/) {
  return ERROR_ACCESS_DENIED;
}

// Goes through GetInformation, so a subclass that reports its information gets this for free; on
// failure `*size` is left as it was.
DWORD FileObject::GetSize(ULONGLONG* size) {
  EntryInfo info;
  DWORD error = GetInformation(&info);
  if (error == ERROR_SUCCESS) *size = info.size;
  return error;
}

DWORD FileObject::SetEnd() { return ERROR_ACCESS_DENIED; }

// Succeeds rather than refuses, because with the default Write there is nothing pending to flush.
DWORD FileObject::Flush() { return ERROR_SUCCESS; }

DWORD FileObject::SetTimes(const FILETIME* /*creation*/,
                           const FILETIME* /*last_access*/,
                           const FILETIME* /*last_write*/) {
  return ERROR_ACCESS_DENIED;
}

DWORD FileObject::DeviceControl(DWORD /*code*/, const void* /*in*/,
                                DWORD /*in_size*/, void* /*out*/,
                                DWORD /*out_size*/, DWORD* /*returned*/) {
  return ERROR_INVALID_FUNCTION;
}

// Works out a new position without moving anything. `size` is no upper limit: with size 100,
// FILE_END and a distance of 5 give 105, and a distance of -30 gives 70. `*result` is written on
// success only.
DWORD ComputeSeek(ULONGLONG current, ULONGLONG size, LONGLONG distance,
                  DWORD method, ULONGLONG* result) {
  ULONGLONG origin;
  switch (method) {
    case FILE_BEGIN:
      origin = 0;
      break;
    case FILE_CURRENT:
      origin = current;
      break;
    case FILE_END:
      origin = size;
      break;
    default:
      return ERROR_INVALID_PARAMETER;
  }
  constexpr ULONGLONG kMax = std::numeric_limits<LONGLONG>::max();
  // Positions must fit a signed 64-bit value, which also makes the cast below and the subtraction
  // `kMax - origin` exact.
  if (origin > kMax) return ERROR_INVALID_PARAMETER;
  LONGLONG start = static_cast<LONGLONG>(origin);
  if (distance < 0 && start < -distance) return ERROR_NEGATIVE_SEEK;
  if (distance > 0 && static_cast<ULONGLONG>(distance) > kMax - origin) {
    return ERROR_INVALID_PARAMETER;
  }
  *result = static_cast<ULONGLONG>(start + distance);
  return ERROR_SUCCESS;
}

DWORD RandomAccessFile::Read(void* buffer, DWORD size, DWORD* read) {
  // Held across ReadAt, so two reads on one object cannot start from the same position. The mutex
  // is not recursive: a ReadAt override must not call Read or Seek on this object.
  std::lock_guard<std::mutex> guard(lock_);
  *read = 0;
  if (info_.attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return ERROR_INVALID_FUNCTION;
  }
  DWORD done = 0;
  // The count goes to a local first, so a failed ReadAt leaves `*read` at 0 and the position
  // unmoved.
  DWORD error = ReadAt(position_, buffer, size, &done);
  if (error != ERROR_SUCCESS) return error;
  position_ += done;
  *read = done;
  return ERROR_SUCCESS;
}

DWORD RandomAccessFile::Seek(LONGLONG distance, DWORD method,
                             ULONGLONG* position) {
  std::lock_guard<std::mutex> guard(lock_);
  DWORD error = ComputeSeek(position_, info_.size, distance, method, position);
  if (error == ERROR_SUCCESS) position_ = *position;
  return error;
}

DWORD RandomAccessFile::GetInformation(EntryInfo* info) {
  *info = info_;
  return ERROR_SUCCESS;
}

DWORD InformationOnlyFile::ReadAt(ULONGLONG /*offset*/, void* /*buffer*/,
                                  DWORD /*size*/, DWORD* read) {
  *read = 0;
  return ERROR_INVALID_FUNCTION;
}

}  // namespace winapi
