// A drive reached through libburn: a real one ("/dev/sr0") or a pseudo-drive
// on a file ("stdio:/path/file.iso"), behind the device seam (device.h).
//
// libburn tells the drive's identity, profiles and the medium's status; the
// recorded data is read straight from the device node or the file, which is
// what the kernel serves once a burn has ended and libburn has let go.
//
//  - The drive is grabbed (held exclusively) only while it is asked
//    something and for the whole of a write; a drive another process holds
//    answers kInUse to a write, and the last look stands for its
//    medium meanwhile. What libburn told is kept for a second, so reading a
//    medium file by file does not grab the drive for every block.
//  - A pseudo-drive has no MMC profile (libburn says 0xffff). One on a file
//    or a block device is random-access storage rewritten in place, shown
//    as BD-RE (libburn likens it to DVD-RAM, which hosts do not count as a
//    writer's medium); one on another kind of file (a pipe, /dev/full) can
//    be written once, from the start, and is shown as a blank DVD-R, as
//    libburn likens it.
//  - Media written in place (DVD+RW, DVD-RAM, BD-RE, pseudo-drives) always
//    look blank to libburn; they count as written (appendable) when an
//    ISO 9660 volume starts at sector 16, with the volume's sectors used.
//  - A pseudo-drive has no tray: Eject and CloseTray do nothing and succeed.
//    libburn offers no control of media change notification: switching it
//    changes nothing.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2_LIBBURN_BURN_DEVICE_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2_LIBBURN_BURN_DEVICE_H_

#include <stdint.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <winapi/optical/device.h>

// libburn declares itself in namespace burn for C++.
namespace burn {
struct burn_drive;
struct burn_drive_info;
}  // namespace burn

namespace winapi {
namespace optical {

using burn::burn_drive;
using burn::burn_drive_info;

struct BurnFailure;

// One grab of a libburn drive, released (without eject) when dropped.
class BurnGrab final {
 public:
  // `name` is the drive's for libburn's remarks (BurnDevice::message_name).
  BurnGrab(burn_drive_info* infos, burn_drive* drive, std::wstring name)
      : infos_(infos), drive_(drive), name_(std::move(name)) {}
  ~BurnGrab() { Release(false); }
  BurnGrab(const BurnGrab&) = delete;
  BurnGrab& operator=(const BurnGrab&) = delete;

  burn_drive* drive() const { return drive_; }
  const burn_drive_info& info() const { return *infos_; }
  // Lets the drive go and drains what libburn said meanwhile; its failures
  // are added to *failures, or dropped when null.
  void Release(bool eject, BurnFailure* failures = nullptr);

 private:
  burn_drive_info* infos_;
  burn_drive* drive_;
  const std::wstring name_;
};

class BurnDevice final : public Device,
                         public std::enable_shared_from_this<BurnDevice> {
 public:
  BurnDevice(wchar_t letter, std::string address);

  const std::string& address() const { return address_; }
  bool pseudo() const { return pseudo_; }

  wchar_t letter() const override { return letter_; }
  // "G:": how libburn's remarks about this drive name it.
  std::wstring message_name() const { return std::wstring{letter_, L':'}; }
  // "\\?\zarazod#libburn#<address>#<letter>".
  std::wstring unique_id() const override;
  std::wstring vendor() const override;
  std::wstring product() const override;
  std::wstring revision() const override;
  std::vector<Profile> supported_profiles() const override;
  bool can_load() const override { return true; }
  uint64_t speed() const override { return 0; }

  // kInvalidDevice when libburn cannot start or the address names nothing.
  DriveResult Initialize() const override;
  std::vector<Profile> CurrentProfiles() const override;
  MediumInfo Medium() const override;
  DriveResult CheckVerify() const override;
  // Another process's hold shows only when the drive is grabbed, so
  // BeginWrite answers it (kInUse); a medium query does not.
  bool InUseElsewhere() const override { return false; }

  DriveResult Eject() override;
  DriveResult CloseTray() override;
  // libburn has no control of it: nothing to change.
  void SetMcnEnabled(bool) override {}

  // The checks of Drive::BeginWrite; then a rewritable medium that needs it
  // is erased (CD-RW, sequential DVD-RW being overwritten) or formatted
  // (unformatted DVD+RW, BD-RE), and libburn starts writing one data track
  // from the stream the session feeds it.
  DriveResult BeginWrite(uint64_t sectors, const WriteOptions& options,
                         std::unique_ptr<DeviceSession>* session) override;
  // libburn's failures behind the last refusal (the grab's, or the write
  // type it found none of).
  std::string refusal_text() const override;
  DriveResult ReadSectors(uint64_t lba, uint32_t count, void* buffer,
                          DWORD* io_error) const override;
  // burn_erase.cpp: the drive's erase for CD-RW and sequential DVD-RW;
  // zeros over the start (or, in full, every recorded sector) of media
  // written in place and of pseudo-drives, which then read blank.
  DriveResult Erase(bool full, const std::function<void(int percent)>& progress) override;

  // The session's end (burn_session.cpp): the drive is free again and its
  // medium to be looked at anew.
  void EndWrite();

 private:
  // Grabs the drive; `load` closes an open tray first. libburn's failures
  // on the way are left in grab_failure_.
  DriveResult GrabLocked(bool load, std::unique_ptr<BurnGrab>* grab) const;
  // Identity and medium from a grabbed drive.
  void LookLocked(const BurnGrab& grab) const;
  // The last look, renewed when it is older than a second.
  const MediumInfo& FreshMediumLocked() const;
  // An ISO 9660 volume at sector 16: its size in sectors, else 0.
  uint64_t RecordedVolumeSectors() const;
  // The file or node the recorded data is read from.
  const std::string& data_path() const { return data_path_; }

  const wchar_t letter_;
  const std::string address_;
  const bool pseudo_;
  const std::string data_path_;

  mutable std::mutex lock_;
  mutable bool identified_ = false;
  mutable std::wstring vendor_, product_, revision_;
  mutable std::vector<Profile> profiles_;
  mutable MediumInfo medium_;
  mutable bool looked_ = false;
  mutable std::string grab_failure_;
  std::string refusal_text_;
  mutable std::chrono::steady_clock::time_point looked_at_;
  // Ends of writes in this process: part of the medium's generation.
  uint64_t writes_ = 0;
  bool writing_ = false;
};

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2_LIBBURN_BURN_DEVICE_H_
