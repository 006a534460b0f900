// The devices a disc master shows: the machine's emulated drives
// (machine.h) and the drives reached through libburn, those the drives file
// binds to a letter ("device = ...") and the real drives found on the
// system (real_drives.h).
//
// Letters: an emulated drive and a bound device have the letter of their
// section; found drives take the next free letters from D:, in the order
// they are found. A found drive that a section already binds is not listed
// twice. Each device's letter is mounted as an OpticalVolume, so "E:\..."
// reads its medium and "\\.\E:" opens it.
//
// A device stays the same object from one refresh to the next while its
// letter and address stay, so a write, a held drive or a recorder that
// uses it carry on. Safe from any thread.
#ifndef ZARAZOD_PORT_WINAPI_OPTICAL_DEVICES_H_
#define ZARAZOD_PORT_WINAPI_OPTICAL_DEVICES_H_

#include <memory>
#include <string>
#include <vector>

#include <winapi/optical/device.h>
#include <winapi/optical/drives_file.h>

namespace winapi {
namespace optical {

// What creating a disc master does: Machine::Refresh (the drives file),
// then the bound and found devices. When the machine refuses its file, or
// a bound device cannot be made (no real-drive backend in this build, a
// letter taken), there are no devices at all and the error says why.
bool RefreshDevices(DrivesFileError* error = nullptr);

// Every device, in letter order.
std::vector<std::shared_ptr<Device>> ListDevices();
std::shared_ptr<Device> FindDeviceById(const std::wstring& unique_id);

// Forgets the bound and found devices (their letters unmounted); the
// machine's emulated drives stay.
void ClearRealDevices();

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_OPTICAL_DEVICES_H_
