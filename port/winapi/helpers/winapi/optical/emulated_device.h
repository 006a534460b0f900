// An emulated drive (drive.h) seen through the device seam (device.h).
// The adapter holds no state of its own: any number of them may stand for
// the same drive, and two are the same device when their unique ids are.
#ifndef ZARAZOD_PORT_WINAPI_OPTICAL_EMULATED_DEVICE_H_
#define ZARAZOD_PORT_WINAPI_OPTICAL_EMULATED_DEVICE_H_

#include <memory>

#include <winapi/optical/device.h>
#include <winapi/optical/drive.h>

namespace winapi {
namespace optical {

// Null for a null drive.
std::shared_ptr<Device> EmulatedDevice(std::shared_ptr<Drive> drive);

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_OPTICAL_EMULATED_DEVICE_H_
