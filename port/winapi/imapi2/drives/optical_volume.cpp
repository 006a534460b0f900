// "\\.\E:": the emulated drive as a device.
#include <winapi/optical/optical_volume.h>

namespace winapi {
namespace optical {
namespace {

// FILE_READ_ACCESS, as bits 14-15 of the control code ask for it.
constexpr DWORD kControlNeedsRead = 1;

DWORD RequiredAccessOf(DWORD code) { return (code >> 14) & 3; }

// Holds the drive, never an open medium: every request looks at the tray
// and the medium as they are at that moment.
class DriveDevice final : public FileObject {
 public:
  DriveDevice(std::shared_ptr<Device> drive, DWORD access)
      : drive_(std::move(drive)), access_(access) {}

  DWORD Read(void* /*buffer*/, DWORD /*size*/, DWORD* read) override {
    if (read) *read = 0;
    return ERROR_INVALID_FUNCTION;
  }
  DWORD Seek(LONGLONG distance, DWORD method, ULONGLONG* position) override {
    std::lock_guard<std::mutex> hold(lock_);
    ULONGLONG next = 0;
    DWORD error = ComputeSeek(position_, 0, distance, method, &next);
    if (error != ERROR_SUCCESS) return error;
    position_ = next;
    if (position) *position = next;
    return ERROR_SUCCESS;
  }
  DWORD GetInformation(EntryInfo* info) override {
    *info = EntryInfo();
    return ERROR_SUCCESS;
  }
  DWORD DeviceControl(DWORD code, const void* /*in*/, DWORD /*in_size*/,
                      void* /*out*/, DWORD /*out_size*/,
                      DWORD* returned) override {
    if (returned) *returned = 0;
    if (code != IOCTL_STORAGE_CHECK_VERIFY &&
        code != IOCTL_STORAGE_CHECK_VERIFY2) {
      return ERROR_INVALID_FUNCTION;
    }
    if ((RequiredAccessOf(code) & kControlNeedsRead) &&
        !(access_ & FILE_READ_DATA)) {
      return ERROR_ACCESS_DENIED;
    }
    return drive_->CheckVerify() == DriveResult::kOk ? ERROR_SUCCESS
                                                     : ERROR_NOT_READY;
  }

 private:
  const std::shared_ptr<Device> drive_;
  const DWORD access_;
  std::mutex lock_;
  ULONGLONG position_ = 0;
};

}  // namespace

DWORD OpticalVolume::OpenDevice(const OpenRequest& request,
                                std::shared_ptr<FileObject>* device) {
  *device = std::make_shared<DriveDevice>(drive_, request.access);
  return ERROR_SUCCESS;
}

}  // namespace optical
}  // namespace winapi
