// The emulated drive behind the device seam.
#include <winapi/optical/emulated_device.h>

#include <utility>

#include <winapi/optical/write_session.h>

namespace winapi {
namespace optical {
namespace {

// Adapts an emulated Drive and its WriteSession to the Device and DeviceSession interfaces, by
// forwarding the calls and handing the results back unchanged. Callers get a Device from
// EmulatedDevice; its BeginWrite wraps the session the drive opens, so writing, finishing and
// aborting then go through the wrapper. The adapters hold no state beyond the pointer they forward
// to. A drive is shared with its other holders, while a session belongs to its wrapper alone.
class EmulatedSession final : public DeviceSession {
 public:
  explicit EmulatedSession(std::unique_ptr<WriteSession> session)
      : session_(std::move(session)) {}

  uint64_t sectors_written() const override {
    return session_->sectors_written();
  }
  bool ended() const override { return session_->ended(); }
  bool WriteFrom(int fd, uint64_t offset, size_t size,
                 DriveResult* result) override {
    return session_->WriteFrom(fd, offset, size, result);
  }
  bool WriteFilled(size_t size, const std::function<bool(void*, size_t)>& fill,
                   DriveResult* result,
                   const WriteSession::BlockFiles* files) override {
    return session_->WriteFilled(size, fill, result, files);
  }
  DriveResult Finish(bool close) override { return session_->Finish(close); }
  DriveResult Abort() override { return session_->Abort(); }
  DWORD io_error() const override { return session_->io_error(); }

 private:
  // Owned alone, so destroying the wrapper destroys the session; the wrapper itself calls neither
  // Finish nor Abort on the way out. The forwarding methods use it without a null check.
  const std::unique_ptr<WriteSession> session_;
};

class Emulated final : public Device {
 public:
  explicit Emulated(std::shared_ptr<Drive> drive) : drive_(std::move(drive)) {}

  wchar_t letter() const override { return drive_->letter(); }
  std::wstring unique_id() const override { return drive_->unique_id(); }
  std::wstring vendor() const override { return drive_->vendor(); }
  std::wstring product() const override { return drive_->product(); }
  std::wstring revision() const override { return drive_->revision(); }
  std::vector<Profile> supported_profiles() const override {
    return drive_->supported_profiles();
  }
  bool can_load() const override { return drive_->can_load(); }
  uint64_t speed() const override { return drive_->speed(); }
  DriveResult Initialize() const override { return drive_->Initialize(); }
  std::vector<Profile> CurrentProfiles() const override {
    return drive_->CurrentProfiles();
  }
  MediumInfo Medium() const override { return drive_->Medium(); }
  bool InUseElsewhere() const override { return drive_->InUseElsewhere(); }
  DriveResult CheckVerify() const override { return drive_->CheckVerify(); }
  DriveResult Eject() override { return drive_->Eject(); }
  DriveResult CloseTray() override { return drive_->CloseTray(); }
  void SetMcnEnabled(bool enabled) override { drive_->SetMcnEnabled(enabled); }
  DriveResult BeginWrite(uint64_t sectors, const WriteOptions& options,
                         std::unique_ptr<DeviceSession>* session) override {
    // The drive hands out a WriteSession, which has to be wrapped before it fits the caller's
    // DeviceSession pointer.
    std::unique_ptr<WriteSession> opened;
    const DriveResult result = drive_->BeginWrite(sectors, options, &opened);
    // With any other result *session keeps what it held before, so a caller must look at the
    // result first.
    if (result == DriveResult::kOk) {
      session->reset(new EmulatedSession(std::move(opened)));
    }
    return result;
  }
  DriveResult Erase(bool full, const std::function<void(int)>& progress) override {
    return drive_->Erase(full, progress);
  }
  DriveResult ReadSectors(uint64_t lba, uint32_t count, void* buffer,
                          DWORD* io_error) const override {
    return drive_->ReadSectors(lba, count, buffer, io_error);
  }

 private:
  // Shared ownership lets a device go on working after the machine has dropped the drive from its
  // list.
  const std::shared_ptr<Drive> drive_;
};

}  // namespace

// A null drive gives a null device, which is why the methods of Emulated can use drive_ unchecked.
std::shared_ptr<Device> EmulatedDevice(std::shared_ptr<Drive> drive) {
  if (!drive) return nullptr;
  return std::make_shared<Emulated>(std::move(drive));
}

}  // namespace optical
}  // namespace winapi
