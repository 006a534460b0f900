// The volume a device (emulated or real) mounts at its letter
// (winapi/drives.h).
//
// "\\.\E:" opens the drive itself: a device object answering
// IOCTL_STORAGE_CHECK_VERIFY (success with a medium present,
// ERROR_NOT_READY otherwise). Nothing is held open between calls, so the
// device reflects the tray and medium at each request.
//
// "E:\..." reaches the medium's files, which MediumFiles
// (winapi/optical/medium_files.h) reads from the medium's file system.
#ifndef ZARAZOD_PORT_WINAPI_OPTICAL_OPTICAL_VOLUME_H_
#define ZARAZOD_PORT_WINAPI_OPTICAL_OPTICAL_VOLUME_H_

#include <windows.h>
#include <winioctl.h>

#include <memory>
#include <vector>

#include <winapi/drives.h>
#include <winapi/optical/device.h>

namespace winapi {
namespace optical {

class MediumFiles;

class OpticalVolume final : public Volume {
 public:
  // The volume keeps the drive alive while calls or handles use it.
  explicit OpticalVolume(std::shared_ptr<Device> drive);
  ~OpticalVolume() override;

  const std::shared_ptr<Device>& drive() const { return drive_; }

  UINT DriveType() const override { return DRIVE_CDROM; }
  DWORD OpenDevice(const OpenRequest& request,
                   std::shared_ptr<FileObject>* device) override;

  // In optical_volume_files.cpp: handed to MediumFiles.
  DWORD GetInformation(const VolumePath& path, EntryInfo* info) override;
  DWORD List(const VolumePath& directory,
             std::vector<DirectoryEntry>* entries) override;
  DWORD OpenForReading(const VolumePath& path, const EntryInfo& info,
                       std::shared_ptr<FileObject>* file) override;

 private:
  const std::shared_ptr<Device> drive_;
  const std::unique_ptr<MediumFiles> files_;
};

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_OPTICAL_OPTICAL_VOLUME_H_
