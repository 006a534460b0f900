// The process's emulated drives: the device list a disc master shows.
//
// Drives come from the drives file named by ZARAZOD_DRIVES (drives_file.h)
// or, in tests, from descriptions installed directly. Each drive's letter is
// mounted as a volume (optical_volume.h), so that "\\.\E:" opens the drive
// and "E:\..." reaches its medium.
//
// Reloading (Refresh, Install) keeps the Drive objects whose description is
// unchanged, so a recorder a host still holds, the tray, the lock, the busy
// count and a running insert_after delay carry on; a drive whose
// description changed is made anew (its medium's saved state is read
// again) and a drive no longer described goes, with its letter. Any error
// leaves the machine with no drives at all: a half-read file never passes
// for the whole machine.
//
// One Machine per process (Get); all members are safe from any thread.
#ifndef ZARAZOD_PORT_WINAPI_OPTICAL_MACHINE_H_
#define ZARAZOD_PORT_WINAPI_OPTICAL_MACHINE_H_

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <winapi/drives.h>
#include <winapi/optical/drive.h>
#include <winapi/optical/drive_description.h>
#include <winapi/optical/drives_file.h>

namespace winapi {
namespace optical {

class Machine final {
 public:
  static Machine& Get();

  // What creating a disc master does. With ZARAZOD_DRIVES set, reads that
  // file again and installs what it describes; a refused file is printed on
  // standard error ("ZARAZOD_DRIVES: <message>"), leaves no drives and is
  // returned (false, `error` filled when given). With ZARAZOD_DRIVES unset
  // or empty the drives stay as they are (those a test installed, or none).
  bool Refresh(DrivesFileError* error = nullptr);

  // Installs these drives in place of the present ones (reconciled as
  // above). A description that CheckDescription refuses, a letter given
  // twice, or a letter already used by another volume is an error (message
  // as for files, without a line; not printed), and leaves no drives.
  bool Install(const std::vector<DriveDescription>& descriptions,
               DrivesFileError* error = nullptr);
  // No drives (their letters unmounted).
  void Clear();

  // The drives in letter order.
  std::vector<std::shared_ptr<Drive>> Drives() const;
  std::shared_ptr<Drive> FindById(const std::wstring& unique_id) const;
  std::shared_ptr<Drive> FindByLetter(wchar_t letter) const;
  // The sections that bind a letter to a libburn address (`device` set):
  // no emulated drive is made for them; devices.h makes and mounts them.
  std::vector<DriveDescription> BoundDevices() const;

 private:
  Machine() = default;
  bool InstallLocked(const std::vector<DriveDescription>& descriptions,
                     DrivesFileError* error);
  void ClearLocked();

  struct Entry {
    std::shared_ptr<Drive> drive;
    // What this machine mounted at the drive's letter, so that only its own
    // volume is ever unmounted.
    std::shared_ptr<Volume> volume;
  };

  mutable std::mutex lock_;
  std::vector<Entry> entries_;  // in letter order
  std::vector<DriveDescription> bound_;
};

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_OPTICAL_MACHINE_H_
