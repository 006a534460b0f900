// The drive table and the functions that read it.
#include <winapi/drives.h>

#include <array>
#include <mutex>

#include <winapi/errors.h>

#include "posix_volume.h"

namespace winapi {
namespace {

// Slot 0 is A: and slot 25 is Z:, and a null pointer marks a free letter. Slot 2 stays null,
// because C: is served by fs::PosixVolume() and cannot be mounted. Hold `lock` for every access to
// `volumes`.
struct DriveTable {
  std::mutex lock;
  std::array<std::shared_ptr<Volume>, 26> volumes;
};

// Never destroyed: handles may still reach volumes while the process exits.
DriveTable& Table() {
  static DriveTable* table = new DriveTable;
  return *table;
}

// Both cases share a slot, so L'd' and L'D' give 3. Anything but an ASCII letter gives -1, which
// callers must test before indexing.
int LetterIndex(wchar_t letter) {
  if (letter >= L'a' && letter <= L'z') return letter - L'a';
  if (letter >= L'A' && letter <= L'Z') return letter - L'A';
  return -1;
}

constexpr int kPosixDrive = 2;  // C:

}  // namespace

// A letter in use is never replaced; it has to be unmounted first.
DWORD MountVolume(wchar_t letter, std::shared_ptr<Volume> volume) {
  int index = LetterIndex(letter);
  if (index < 0 || index == kPosixDrive) return ERROR_INVALID_DRIVE;
  if (!volume) return ERROR_INVALID_PARAMETER;
  DriveTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  if (table.volumes[index]) return ERROR_ALREADY_EXISTS;
  table.volumes[index] = std::move(volume);
  return ERROR_SUCCESS;
}

bool UnmountVolume(wchar_t letter) {
  int index = LetterIndex(letter);
  if (index < 0 || index == kPosixDrive) return false;
  // Declared outside the locked block so that, if this is the last reference, the volume is
  // destroyed after the lock is released. A destructor that came back to the table would otherwise
  // deadlock on the mutex.
  std::shared_ptr<Volume> doomed;
  DriveTable& table = Table();
  {
    std::lock_guard<std::mutex> guard(table.lock);
    doomed = std::move(table.volumes[index]);
    table.volumes[index].reset();
  }
  return doomed != nullptr;
}

// The caller gets its own reference, so a volume found here outlives an UnmountVolume that
// follows.
std::shared_ptr<Volume> FindVolume(wchar_t letter) {
  int index = LetterIndex(letter);
  if (index < 0) return nullptr;
  if (index == kPosixDrive) return fs::PosixVolume();
  DriveTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.volumes[index];
}

// Searches upwards without wrapping round and returns 0 when nothing is free. Nothing is reserved:
// another thread may take the letter first, and MountVolume then returns ERROR_ALREADY_EXISTS.
wchar_t NextFreeDriveLetter(wchar_t first) {
  int start = LetterIndex(first);
  if (start < 0) return 0;
  DriveTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  for (int index = start; index < 26; ++index) {
    if (index != kPosixDrive && !table.volumes[index]) {
      return static_cast<wchar_t>(L'A' + index);
    }
  }
  return 0;
}

}  // namespace winapi

extern "C" DWORD GetLogicalDrives(void) {
  winapi::DriveTable& table = winapi::Table();
  std::lock_guard<std::mutex> guard(table.lock);
  // C: has no table entry, so its bit is set by hand. With D: mounted as well the mask is 0x4 |
  // 0x8 = 0xC.
  DWORD mask = 1u << winapi::kPosixDrive;
  for (int index = 0; index < 26; ++index) {
    if (table.volumes[index]) mask |= 1u << index;
  }
  return mask;
}

// Takes "X:", "X:\" or "X:/" (NULL: the current drive, C:); anything else
// is not the root of a drive.
extern "C" UINT GetDriveTypeW(LPCWSTR lpRootPathName) {
  if (lpRootPathName == nullptr) return DRIVE_FIXED;
  std::wstring_view root = lpRootPathName;
  // The length is tested first, so root[1] is not read from a shorter string.
  if (root.size() < 2 || root[1] != L':' ||
      (root.size() == 3 && root[2] != L'\\' && root[2] != L'/') ||
      root.size() > 3) {
    return DRIVE_NO_ROOT_DIR;
  }
  std::shared_ptr<winapi::Volume> volume = winapi::FindVolume(root[0]);
  return volume ? volume->DriveType() : DRIVE_NO_ROOT_DIR;
}
