#include "verify/crc_ahead.h"

#include "verify/crchelper.h"

namespace qvlib {

CCRCAhead::CCRCAhead(const wchar_t* path) {
  WIN32_FIND_DATAW data;
  HANDLE found = FindFirstFileW(path, &data);
  if (found == INVALID_HANDLE_VALUE) return;
  FindClose(found);
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
  const ULONGLONG size =
      (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if (size < kMinimumSize) return;
  try {
    thread_ = std::thread([this, path] { whole_ = CCRCHelper::GetFileCRCQuiet(path, &crc_); });
  } catch (...) {
    // No thread to spare: the file is read in line.
  }
}

CCRCAhead::~CCRCAhead() {
  if (thread_.joinable()) thread_.join();
}

bool CCRCAhead::Take(DWORD* crc) {
  if (!thread_.joinable()) return false;
  thread_.join();
  *crc = crc_;
  return whole_ == 1;
}

}  // namespace qvlib
