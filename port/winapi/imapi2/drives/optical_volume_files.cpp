// "E:\...": the files of an emulated drive's medium. The medium's file
// system is not read yet: a loaded medium shows an empty root.
#include <winapi/optical/optical_volume.h>

namespace winapi {
namespace optical {
namespace {

EntryInfo RootInfo() {
  EntryInfo info;
  info.attributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY;
  return info;
}

}  // namespace

DWORD OpticalVolume::GetInformation(const VolumePath& path, EntryInfo* info) {
  if (drive_->CheckVerify() != DriveResult::kOk) return ERROR_NOT_READY;
  if (!path.empty()) {
    return path.size() == 1 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  }
  *info = RootInfo();
  return ERROR_SUCCESS;
}

DWORD OpticalVolume::List(const VolumePath& directory,
                          std::vector<DirectoryEntry>* entries) {
  if (drive_->CheckVerify() != DriveResult::kOk) return ERROR_NOT_READY;
  entries->clear();
  return directory.empty() ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
}

DWORD OpticalVolume::OpenForReading(const VolumePath& path,
                                    const EntryInfo& info,
                                    std::shared_ptr<FileObject>* file) {
  if (drive_->CheckVerify() != DriveResult::kOk) return ERROR_NOT_READY;
  if (!path.empty()) return ERROR_FILE_NOT_FOUND;
  *file = std::make_shared<InformationOnlyFile>(info);
  return ERROR_SUCCESS;
}

}  // namespace optical
}  // namespace winapi
