// The check value of a disc file read on a thread of its own while the
// verifier reads the source's, so that the two files are read at once and
// a large file costs the time of the slower read instead of the sum.
#ifndef ZARAZOD_SRC_VERIFY_CRC_AHEAD_H_
#define ZARAZOD_SRC_VERIFY_CRC_AHEAD_H_

#include <windows.h>

#include <thread>

namespace qvlib {

class CCRCAhead {
 public:
  // Files below this size are read in line: a thread per small file would
  // cost more than the second reader gains.
  static constexpr ULONGLONG kMinimumSize = 1u << 20;

  // Starts reading `path` when the file it should be a copy of holds
  // `size` bytes, at least kMinimumSize; `path` must outlive the object.
  CCRCAhead(const wchar_t* path, ULONGLONG size);
  // Waits for the read to end.
  ~CCRCAhead();
  CCRCAhead(const CCRCAhead&) = delete;
  CCRCAhead& operator=(const CCRCAhead&) = delete;

  // Waits for the read; true with `*crc` when the whole file was read
  // without a fault. False when nothing was read ahead or a read failed:
  // the caller then reads the file the ordinary way, which logs what
  // happens as it always does.
  bool Take(DWORD* crc);

 private:
  std::thread thread_;
  int whole_ = 0;
  DWORD crc_ = 0;
};

}  // namespace qvlib

#endif  // ZARAZOD_SRC_VERIFY_CRC_AHEAD_H_
