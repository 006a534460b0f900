// The real-drive backend: drives and pseudo-drives reached through libburn
// (libburn/ in this folder's sources). A build without it
// (ZARAZOD_REAL_DRIVES off) has the same functions, finding nothing and
// making nothing.
#ifndef ZARAZOD_PORT_WINAPI_OPTICAL_REAL_DRIVES_H_
#define ZARAZOD_PORT_WINAPI_OPTICAL_REAL_DRIVES_H_

#include <memory>
#include <string>
#include <vector>

#include <winapi/optical/device.h>

namespace winapi {
namespace optical {

// The build has the backend.
bool RealDrivesAvailable();

// The addresses of the system's optical drives ("/dev/sr0", ...), in the
// order libburn would find them. Looks at device nodes only: no drive is
// opened or grabbed, so this is quick on a machine without drives.
std::vector<std::string> FindRealDrives();

// A device for the libburn address `address` ("/dev/sr0",
// "stdio:/path/file.iso") at `letter`; null without the backend. Nothing is
// opened until the device is asked something.
std::shared_ptr<Device> MakeRealDevice(wchar_t letter,
                                       const std::string& address);

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_OPTICAL_REAL_DRIVES_H_
