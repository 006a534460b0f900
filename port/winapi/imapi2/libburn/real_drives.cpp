// The real-drive backend's entry points: finding drives, making devices.
#include <winapi/optical/real_drives.h>

#include <dirent.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "burn_device.h"

namespace winapi {
namespace optical {

bool RealDrivesAvailable() { return true; }

std::vector<std::string> FindRealDrives() {
  // The kernel names optical drives sr0, sr1, ...; libburn finds them in
  // that order. Looking at the names opens nothing.
  std::vector<int> numbers;
  if (DIR* dev = opendir("/dev")) {
    while (const dirent* entry = readdir(dev)) {
      const char* name = entry->d_name;
      if (strncmp(name, "sr", 2) != 0 || name[2] == '\0') continue;
      char* end = nullptr;
      const long number = strtol(name + 2, &end, 10);
      if (*end == '\0' && number >= 0) numbers.push_back(static_cast<int>(number));
    }
    closedir(dev);
  }
  std::sort(numbers.begin(), numbers.end());
  std::vector<std::string> addresses;
  for (int number : numbers) {
    addresses.push_back("/dev/sr" + std::to_string(number));
  }
  return addresses;
}

std::shared_ptr<Device> MakeRealDevice(wchar_t letter,
                                       const std::string& address) {
  return std::make_shared<BurnDevice>(letter, address);
}

}  // namespace optical
}  // namespace winapi
