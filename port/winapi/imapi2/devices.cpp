// The disc master's device list: emulated drives, bound and found devices.
#include <winapi/optical/devices.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <mutex>

#include <winapi/drives.h>
#include <winapi/optical/emulated_device.h>
#include <winapi/optical/machine.h>
#include <winapi/optical/optical_volume.h>
#include <winapi/optical/real_drives.h>

namespace winapi {
namespace optical {

// For letter D this gives "D:\", with the trailing backslash that marks a root path.
std::wstring Device::volume_path() const {
  return std::wstring(1, letter()) + L":\\";
}

namespace {

// Set to 0, the system's drives are not looked for: tests that count
// emulated drives stay exact on a machine that has a real one.
constexpr const char* kFindDrivesVariable = "ZARAZOD_FIND_DRIVES";

// A real drive together with the volume mounted for it. The volume is kept so that unmounting can
// tell whether the letter still belongs to this entry.
struct RealEntry {
  std::string address;
  std::shared_ptr<Device> device;
  std::shared_ptr<Volume> volume;
};

// The lock guards the entries, and RefreshDevices holds it for its whole run so that ListDevices
// does not see a half-built list.
struct Registry {
  std::mutex lock;
  std::vector<RealEntry> entries;
};

Registry& TheRegistry() {
  // Never destroyed, like the machine: volumes outlive static destructors.
  static Registry* registry = new Registry();
  return *registry;
}

// Unmounts a letter only while it still leads to this entry's volume, so a volume that someone
// else has mounted there since is left alone. Entries must have a device, so this must not run on
// a list from which Reuse has already taken some.
void UnmountAll(std::vector<RealEntry>* entries) {
  for (const RealEntry& entry : *entries) {
    if (FindVolume(entry.device->letter()) == entry.volume) {
      UnmountVolume(entry.device->letter());
    }
  }
}

// Only the exact text "0" turns the search off; an unset variable, an empty one or "00" leaves it
// on.
bool FindingDrives() {
  const char* value = getenv(kFindDrivesVariable);
  return value == nullptr || strcmp(value, "0") != 0;
}

// The entry of `old` for this letter and address, or a new device.
RealEntry Reuse(std::vector<RealEntry>* old, wchar_t letter,
                const std::string& address) {
  for (RealEntry& entry : *old) {
    if (entry.device && entry.address == address &&
        entry.device->letter() == letter) {
      RealEntry kept = entry;
      // Marks the old entry as taken. It cannot be matched a second time, and the letter search in
      // RefreshDevices skips it.
      entry.device.reset();
      return kept;
    }
  }
  RealEntry made;
  made.address = address;
  made.device = MakeRealDevice(letter, address);
  if (made.device) made.volume = std::make_shared<OpticalVolume>(made.device);
  return made;
}

// Refused as a drives file is (machine.h): printed, and given back.
bool Fail(DWORD code, const std::wstring& message, DrivesFileError* error) {
  // The first call only measures the UTF-8 size and the second fills the buffer. The explicit
  // lengths mean that no terminator is counted or written.
  const int size = WideCharToMultiByte(CP_UTF8, 0, message.data(),
                                       static_cast<int>(message.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, message.data(),
                      static_cast<int>(message.size()), &narrow[0], size,
                      nullptr, nullptr);
  fprintf(stderr, "%s: %s\n", kDrivesEnvironmentVariable, narrow.c_str());
  fflush(stderr);
  if (error) {
    error->code = code;
    error->message = message;
  }
  return false;
}

}  // namespace

// Rebuilds the real drives in a fixed order: unmount the old ones, reload the machine, mount the
// bound drives, then add found ones on letters still free. Bound drives come first because their
// letters are prescribed. A drive whose letter and address are unchanged keeps its Device object,
// so pointers held elsewhere stay current. After a failure the registry is empty, since the old
// entries were swapped out at the start.
bool RefreshDevices(DrivesFileError* error) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  std::vector<RealEntry> old;
  old.swap(registry.entries);
  // The machine checks that its letters are free: ours go first.
  UnmountAll(&old);
  if (!Machine::Get().Refresh(error)) return false;

  std::vector<RealEntry> next;
  auto mount = [&](RealEntry entry) {
    const wchar_t letter = entry.device->letter();
    // Listed before the mount is tried, so the bound-drive path has to take the entry off again
    // when mounting fails.
    next.push_back(entry);
    return MountVolume(letter, entry.volume) == ERROR_SUCCESS;
  };
  for (const DriveDescription& bound : Machine::Get().BoundDevices()) {
    const std::wstring where = L"drive " + std::wstring(1, bound.letter);
    if (!RealDrivesAvailable()) {
      UnmountAll(&next);
      Machine::Get().Clear();
      return Fail(ERROR_NOT_SUPPORTED,
                  where + L": device: this build has no real-drive backend",
                  error);
    }
    if (!mount(Reuse(&old, bound.letter, bound.device))) {
      // The letter belongs to another volume, so this entry leaves the list before the drives
      // mounted so far are undone.
      next.pop_back();
      UnmountAll(&next);
      Machine::Get().Clear();
      return Fail(ERROR_INVALID_DATA,
                  where + L": letter: already used by another volume", error);
    }
  }
  if (RealDrivesAvailable() && FindingDrives()) {
    for (const std::string& address : FindRealDrives()) {
      // The search also reports drives that the configuration has already bound; skipping those
      // addresses keeps one drive from appearing under two letters.
      const bool bound = std::any_of(
          next.begin(), next.end(),
          [&](const RealEntry& e) { return e.address == address; });
      if (bound) continue;
      // A found drive keeps its letter while it stays free.
      wchar_t letter = 0;
      for (const RealEntry& entry : old) {
        // For example, a drive that was E: last time gets E: again if nothing is mounted there
        // now; otherwise it takes the next free letter from D on.
        if (entry.device && entry.address == address &&
            FindVolume(entry.device->letter()) == nullptr) {
          letter = entry.device->letter();
        }
      }
      if (letter == 0) letter = NextFreeDriveLetter(L'D');
      // With no letter left, the remaining addresses could not be mounted either, so the search
      // ends without an error.
      if (letter == 0) break;
      mount(Reuse(&old, letter, address));
    }
  }
  std::sort(next.begin(), next.end(), [](const RealEntry& a, const RealEntry& b) {
    return a.device->letter() < b.device->letter();
  });
  registry.entries.swap(next);
  return true;
}

// Merges the machine's emulated drives with the real ones, ordered by letter. The registry lock is
// held just while the pointers are copied; the returned shared pointers keep the devices alive
// even if a refresh drops them afterwards.
std::vector<std::shared_ptr<Device>> ListDevices() {
  std::vector<std::shared_ptr<Device>> devices;
  for (const auto& drive : Machine::Get().Drives()) {
    devices.push_back(EmulatedDevice(drive));
  }
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    for (const RealEntry& entry : registry.entries) {
      devices.push_back(entry.device);
    }
  }
  std::stable_sort(devices.begin(), devices.end(),
                   [](const std::shared_ptr<Device>& a,
                      const std::shared_ptr<Device>& b) {
                     return a->letter() < b->letter();
                   });
  return devices;
}

// Compares the id exactly, including case, over a fresh list, and gives null when no device has
// it.
std::shared_ptr<Device> FindDeviceById(const std::wstring& unique_id) {
  for (const auto& device : ListDevices()) {
    if (device->unique_id() == unique_id) return device;
  }
  return nullptr;
}

void ClearRealDevices() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  // Must come before the clear, because the entries hold the letters and volumes that unmounting
  // needs.
  UnmountAll(&registry.entries);
  registry.entries.clear();
}

}  // namespace optical
}  // namespace winapi
