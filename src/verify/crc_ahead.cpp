#include "verify/crc_ahead.h"

#include "verify/crchelper.h"

namespace qvlib {

CCRCAhead::CCRCAhead(const wchar_t* path, ULONGLONG size) {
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
