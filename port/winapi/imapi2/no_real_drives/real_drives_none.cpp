// A build without the real-drive backend: no drive is found or made.
#include <winapi/optical/real_drives.h>

namespace winapi {
namespace optical {

bool RealDrivesAvailable() { return false; }

std::vector<std::string> FindRealDrives() { return {}; }

std::shared_ptr<Device> MakeRealDevice(wchar_t, const std::string&) {
  return nullptr;
}

}  // namespace optical
}  // namespace winapi
