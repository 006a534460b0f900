// "E:\...": the files of an emulated drive's medium, served by MediumFiles.
#include <winapi/optical/medium_files.h>
#include <winapi/optical/optical_volume.h>

namespace winapi {
namespace optical {

// Passes the file requests for the volume on to one MediumFiles object, which is made together
// with the volume over the same shared drive. files_ is built from the member drive_, since the
// parameter has been moved from, so drive_ must be declared first in the class.
OpticalVolume::OpticalVolume(std::shared_ptr<Device> drive)
    : drive_(std::move(drive)), files_(new MediumFiles(drive_)) {}

OpticalVolume::~OpticalVolume() = default;

DWORD OpticalVolume::GetInformation(const VolumePath& path, EntryInfo* info) {
  return files_->GetInformation(path, info);
}

DWORD OpticalVolume::List(const VolumePath& directory,
                          std::vector<DirectoryEntry>* entries) {
  return files_->List(directory, entries);
}

DWORD OpticalVolume::OpenForReading(const VolumePath& path,
                                    const EntryInfo& info,
                                    std::shared_ptr<FileObject>* file) {
  return files_->OpenForReading(path, info, file);
}

}  // namespace optical
}  // namespace winapi
