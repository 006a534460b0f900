// Handles to the descriptors behind them, for the kernel-side copies.
#include <winapi/native_file.h>

#include "file_handle.h"

namespace winapi {

int NativeReadDescriptor(HANDLE handle) {
  const DWORD error = GetLastError();
  fs::FileRef file = fs::LookupFile(handle);
  // The lookup reports a stranger as ERROR_INVALID_HANDLE; this question
  // does not count as a failed call.
  SetLastError(error);
  if (!file || !file->Allows(FILE_READ_DATA)) return -1;
  return file->file().NativeDescriptor();
}

}  // namespace winapi
