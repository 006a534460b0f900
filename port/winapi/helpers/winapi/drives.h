// The drive table: which letter names which volume.
//
// C: is the POSIX tree and is always there. The other letters are volumes
// that the rest of the port mounts, the optical drives above all: a drive
// mounts a Volume that reads its medium, so that "E:\dir\file" reads the
// medium in drive E and "\\.\E:" opens the drive itself as a device.
//
// Every file function of windows.h parses its path (winapi/path.h), finds
// the volume of its drive here and hands the rest of the path to it. A
// volume for a medium needs only the four reading operations; writes fail
// by default the way they fail on a write-protected disc. The same rules
// hold for every volume:
//  - Paths are component lists below the volume's root, already made
//    absolute and free of "." and ".."; the root is the empty list. Names
//    are matched case-insensitively (NamesEqualNoCase in winapi/path.h).
//  - A missing entry is ERROR_FILE_NOT_FOUND when its directory exists and
//    ERROR_PATH_NOT_FOUND when it does not. A volume whose drive holds no
//    medium answers ERROR_NOT_READY to everything.
//  - A volume on a read-only medium reports FILE_ATTRIBUTE_READONLY on every
//    entry.
//  - Results are Win32 error codes (ERROR_SUCCESS on success); volumes never
//    set the thread's last error.
//  - Volumes are called from any thread, concurrently; a volume may be
//    unmounted while calls into it or handles it opened are still in use,
//    so it keeps what those need alive itself (shared_ptr).
#ifndef ZARAZOD_PORT_WINAPI_DRIVES_H_
#define ZARAZOD_PORT_WINAPI_DRIVES_H_

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <winapi/file_object.h>

namespace winapi {

using VolumePath = std::vector<std::wstring>;

struct DirectoryEntry {
  std::wstring name;
  EntryInfo info;
};

// A CreateFileW call as a volume sees it.
struct OpenRequest {
  // The specific rights asked for, generic rights already mapped:
  // FILE_READ_DATA, FILE_WRITE_DATA, FILE_APPEND_DATA, FILE_READ_ATTRIBUTES,
  // FILE_WRITE_ATTRIBUTES, DELETE (also added for FILE_FLAG_DELETE_ON_CLOSE).
  // 0 asks for the entry's information only, which must be allowed on files
  // and directories alike.
  DWORD access = 0;
  DWORD share = 0;
  // CREATE_NEW .. TRUNCATE_EXISTING, already checked to be one of them.
  DWORD disposition = OPEN_EXISTING;
  DWORD flags_and_attributes = 0;
};

struct OpenResult {
  std::shared_ptr<FileObject> file;
  // The entry was there before (CREATE_ALWAYS and OPEN_ALWAYS then report
  // ERROR_ALREADY_EXISTS).
  bool existed = false;
};

class Volume {
 public:
  Volume() = default;
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;
  virtual ~Volume() = default;

  // DRIVE_FIXED, DRIVE_CDROM, ... as GetDriveTypeW reports it.
  virtual UINT DriveType() const = 0;

  // --- Reading: every volume implements these. ---

  // The entry at `path` (the root for an empty path).
  virtual DWORD GetInformation(const VolumePath& path, EntryInfo* info) = 0;
  // The entries of a directory, without "." and "..", in any order.
  // ERROR_PATH_NOT_FOUND when it does not exist or is not a directory.
  virtual DWORD List(const VolumePath& directory,
                     std::vector<DirectoryEntry>* entries) = 0;
  // Opens an existing entry that GetInformation just described: a file for
  // reading its bytes, a directory for its information (InformationOnlyFile
  // serves that).
  virtual DWORD OpenForReading(const VolumePath& path, const EntryInfo& info,
                               std::shared_ptr<FileObject>* file) = 0;
  // "\\.\X:": the drive itself, whose FileObject answers DeviceControl.
  // Default: ERROR_FILE_NOT_FOUND (no device behind the letter).
  virtual DWORD OpenDevice(const OpenRequest& request,
                           std::shared_ptr<FileObject>* device);

  // --- Opening: the default serves read-only volumes. ---

  // Applies the disposition and access rules of CreateFileW over
  // GetInformation and OpenForReading: a missing entry cannot be created
  // (ERROR_WRITE_PROTECT), an existing one cannot be written, truncated or
  // deleted (ERROR_ACCESS_DENIED), CREATE_NEW finds it (ERROR_FILE_EXISTS),
  // and a directory needs FILE_FLAG_BACKUP_SEMANTICS (ERROR_ACCESS_DENIED).
  virtual DWORD Open(const VolumePath& path, const OpenRequest& request,
                     OpenResult* result);

  // --- Changing: defaults fail as on a write-protected medium, after
  // reporting a missing entry as missing. ---

  // SetFileAttributesW. Default: ERROR_ACCESS_DENIED.
  virtual DWORD ChangeAttributes(const VolumePath& path, DWORD attributes);
  // DeleteFileW. Default: ERROR_ACCESS_DENIED.
  virtual DWORD RemoveFile(const VolumePath& path);
  // CreateDirectoryW. Default: ERROR_ALREADY_EXISTS for an existing entry,
  // else ERROR_WRITE_PROTECT.
  virtual DWORD MakeDirectory(const VolumePath& path);
  // RemoveDirectoryW. Default: ERROR_ACCESS_DENIED.
  virtual DWORD RemoveEmptyDirectory(const VolumePath& path);
  // MoveFileExW within this volume; `replace` for MOVEFILE_REPLACE_EXISTING.
  // ERROR_NOT_SAME_DEVICE tells the caller that only a copy can do it.
  // Default: ERROR_ACCESS_DENIED.
  virtual DWORD Rename(const VolumePath& from, const VolumePath& to,
                       bool replace);
};

// Mounts `volume` as drive `letter` (either case). ERROR_INVALID_DRIVE for
// C: or a character that is no drive letter, ERROR_ALREADY_EXISTS when the
// letter is taken, ERROR_INVALID_PARAMETER for a null volume.
DWORD MountVolume(wchar_t letter, std::shared_ptr<Volume> volume);
// Frees the letter; false when nothing was mounted there. Handles opened on
// the volume keep working as far as the volume lets them.
bool UnmountVolume(wchar_t letter);
// The volume of drive `letter` (the POSIX volume for C:), null when none.
std::shared_ptr<Volume> FindVolume(wchar_t letter);
// The first letter from `first` on that no volume uses, 0 when none is
// free. Real drives take their letters this way, from D:.
wchar_t NextFreeDriveLetter(wchar_t first = L'D');

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_DRIVES_H_
