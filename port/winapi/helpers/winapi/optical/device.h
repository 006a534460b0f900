// The device seam: what the recorder, the data writer and the medium's files
// need of a drive, whatever stands behind it. Two kinds implement it: the
// emulated drives of the drives file (emulated_device.h) and real drives or
// pseudo-drives reached through libburn (burn_device.h).
//
// Devices are shared (shared_ptr) between the recorders, writers and
// volumes that use them, and every member may be called from any thread. A
// DeviceSession belongs to the thread that began it.
//
// The medium's description (MediumInfo), the write options and the answers
// (DriveResult) are those of the emulated drive, which defined them first;
// a real device answers in the same terms.
#ifndef ZARAZOD_PORT_WINAPI_OPTICAL_DEVICE_H_
#define ZARAZOD_PORT_WINAPI_OPTICAL_DEVICE_H_

#include <windows.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <winapi/optical/drive.h>
#include <winapi/optical/drive_result.h>
#include <winapi/optical/profiles.h>

namespace winapi {
namespace optical {

// One write from sector 0, as WriteSession (write_session.h) describes it:
// blocks of whole sectors (the last one may end inside a sector), ended by
// Finish, Abort, or a failing write. Dropping an unended session aborts it.
class DeviceSession {
 public:
  virtual ~DeviceSession() = default;

  virtual uint64_t sectors_written() const = 0;
  // Of those, the sectors the medium holds already; a device that buffers
  // what it was handed is behind sectors_written().
  virtual uint64_t sectors_on_medium() const { return sectors_written(); }
  virtual bool ended() const = 0;
  // WriteSession::WriteFrom: false when the device does not take the block
  // from the file (the caller then uses WriteFilled).
  virtual bool WriteFrom(int fd, uint64_t offset, size_t size,
                         DriveResult* result) = 0;
  // WriteSession::WriteFilled; a device that does not copy from files
  // fills the whole block and never calls `files`.
  virtual bool WriteFilled(size_t size,
                           const std::function<bool(void*, size_t)>& fill,
                           DriveResult* result,
                           const WriteSession::BlockFiles* files) = 0;
  virtual DriveResult Finish(bool close) = 0;
  virtual DriveResult Abort() = 0;
  // The Win32 code behind a kIoError answer.
  virtual DWORD io_error() const = 0;
  // The device's own words (UTF-8) for why the write failed, for the
  // writer's caller; empty when it gave none.
  virtual std::string failure_text() const { return std::string(); }
};

class Device {
 public:
  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  virtual ~Device() = default;

  virtual wchar_t letter() const = 0;
  // Stable for the same drive in every process.
  virtual std::wstring unique_id() const = 0;
  // "E:\".
  std::wstring volume_path() const;
  virtual std::wstring vendor() const = 0;
  virtual std::wstring product() const = 0;
  virtual std::wstring revision() const = 0;
  virtual std::vector<Profile> supported_profiles() const = 0;
  virtual bool can_load() const = 0;
  // Sectors per second; 0 when the device sets its own pace.
  virtual uint64_t speed() const = 0;

  // kOk when the drive can be used; kInvalidDevice when it cannot.
  virtual DriveResult Initialize() const = 0;
  virtual std::vector<Profile> CurrentProfiles() const = 0;
  virtual MediumInfo Medium() const = 0;
  virtual DriveResult CheckVerify() const = 0;

  virtual DriveResult Eject() = 0;
  virtual DriveResult CloseTray() = 0;
  virtual void SetMcnEnabled(bool enabled) = 0;

  // Another program, or another object over the same medium, writes to the
  // device now (never this object's own session).
  virtual bool InUseElsewhere() const = 0;

  // Drive::BeginWrite's checks and answers.
  virtual DriveResult BeginWrite(uint64_t sectors, const WriteOptions& options,
                                 std::unique_ptr<DeviceSession>* session) = 0;
  // The device's own words (UTF-8) for why its last BeginWrite refused, for
  // the writer's caller; empty when it gave none.
  virtual std::string refusal_text() const { return std::string(); }

  // Makes a rewritable medium blank, as Drive::Erase says: kNoMedium,
  // kSessionActive while a write runs, kInUse while another program
  // writes, kMediumIncompatible for a write-once or pressed medium (or
  // a kind the drive does not write), kWriteFailed when the drive fails
  // the erase. `progress` (may be empty) hears the percent done, from 0
  // to 100, on the calling thread; the call returns when the erase ended.
  // `full` goes over the whole medium, else only what makes it read blank.
  virtual DriveResult Erase(bool full, const std::function<void(int percent)>& progress) = 0;

  // Drive::ReadSectors.
  virtual DriveResult ReadSectors(uint64_t lba, uint32_t count, void* buffer,
                                  DWORD* io_error = nullptr) const = 0;
};

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_OPTICAL_DEVICE_H_
