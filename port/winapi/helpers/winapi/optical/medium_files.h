// The files of a device's medium (emulated or real), read through the image
// engine's reader (iso9660/reader.h): what "E:\..." shows.
//
// The rules of every volume (winapi/drives.h) hold, and besides:
//  - No medium (an empty drive, an open tray) or a write in progress:
//    ERROR_NOT_READY. A blank medium has no file system: its root is an
//    empty directory and nothing else exists.
//  - Recorded data that holds no ISO 9660 volume: ERROR_UNRECOGNIZED_VOLUME.
//    A damaged one (loops, records pointing outside the volume):
//    ERROR_FILE_CORRUPT for what the damage touches.
//  - Sectors the drive cannot read (its `unreadable` fault) fail what needs
//    them with ERROR_CRC: a lookup through such a directory, a read of such
//    file data.
//  - The Joliet tree is shown when the medium has one, names matched without
//    regard to case. Every entry is FILE_ATTRIBUTE_READONLY, directories
//    add FILE_ATTRIBUTE_DIRECTORY, entries recorded as hidden
//    FILE_ATTRIBUTE_HIDDEN; times are the recording dates.
//  - The medium is read again when the drive reports that its data changed
//    (a write, another disc): a handle opened before then fails its reads
//    with ERROR_FILE_INVALID, as a handle on a swapped disc does.
//
// Safe from any thread; the reader is used by one thread at a time.
#ifndef ZARAZOD_PORT_WINAPI_OPTICAL_MEDIUM_FILES_H_
#define ZARAZOD_PORT_WINAPI_OPTICAL_MEDIUM_FILES_H_

#include <windows.h>

#include <memory>
#include <mutex>
#include <vector>

#include <winapi/drives.h>
#include <winapi/optical/device.h>

namespace winapi {
namespace optical {

// Win32 codes of the file layer that the port's winerror.h does not carry.
constexpr DWORD kErrorUnrecognizedVolume = 1005;  // ERROR_UNRECOGNIZED_VOLUME
constexpr DWORD kErrorFileInvalid = 1006;         // ERROR_FILE_INVALID
constexpr DWORD kErrorFileCorrupt = 1392;         // ERROR_FILE_CORRUPT

class MountedMedium;

class MediumFiles final {
 public:
  explicit MediumFiles(std::shared_ptr<Device> drive);
  ~MediumFiles();
  MediumFiles(const MediumFiles&) = delete;
  MediumFiles& operator=(const MediumFiles&) = delete;

  // The Volume operations of the same names.
  DWORD GetInformation(const VolumePath& path, EntryInfo* info);
  DWORD List(const VolumePath& directory,
             std::vector<DirectoryEntry>* entries);
  DWORD OpenForReading(const VolumePath& path, const EntryInfo& info,
                       std::shared_ptr<FileObject>* file);

 private:
  // The medium as it is now, read again when its data changed: null for a
  // blank one, an error when there is nothing to read.
  DWORD Mount(std::shared_ptr<MountedMedium>* medium);

  const std::shared_ptr<Device> drive_;
  std::mutex lock_;
  std::shared_ptr<MountedMedium> mounted_;
};

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_OPTICAL_MEDIUM_FILES_H_
