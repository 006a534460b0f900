// A drive's claim for a write, seen by every process of the machine.
//
// A write session holds the claim from before its first byte to its end.
// It is an open-file-description lock (F_OFD_SETLK) on the file that stands
// for the drive (an emulated medium's image, a device node): the kernel
// drops it with the process however that ends, and two claims conflict
// whether they come from two processes or from two objects of one process,
// since each claim opens the file on its own.
//
// One object belongs to one drive and is used under that drive's lock.
#ifndef ZARAZOD_PORT_WINAPI_OPTICAL_EXCLUSIVE_USE_H_
#define ZARAZOD_PORT_WINAPI_OPTICAL_EXCLUSIVE_USE_H_

#include <windows.h>

#include <string>

#include <winapi/optical/drive_result.h>

namespace winapi {
namespace optical {

class ExclusiveUse final {
 public:
  // `path`: the POSIX path of the drive's file. With `create`, a missing
  // file is created empty to be claimed (an emulated medium that was never
  // written).
  ExclusiveUse(std::string path, bool create);
  ~ExclusiveUse();
  ExclusiveUse(const ExclusiveUse&) = delete;
  ExclusiveUse& operator=(const ExclusiveUse&) = delete;

  // Takes the claim without waiting: kOk (also when already held here),
  // kInUse when another claim holds the file, kIoError with `*io_error`
  // when the file cannot be opened or locked.
  DriveResult Acquire(DWORD* io_error);
  // Gives the claim back; nothing when it is not held.
  void Release();
  bool held() const { return fd_ >= 0; }
  // Another claim holds the file now. Looks without taking anything, so a
  // look never makes a claim fail.
  bool HeldElsewhere() const;

 private:
  const std::string path_;
  const bool create_;
  int fd_ = -1;
};

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_OPTICAL_EXCLUSIVE_USE_H_
