// What libburn tells of a drive and its medium; reading the recorded data.
#include "burn_device.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <libburn/libburn.h>

// libburn puts its C declarations in this namespace for C++.
using namespace burn;  // NOLINT

#include <winapi/errors.h>

#include "burn_library.h"

namespace winapi {
namespace optical {
namespace {

// Answers questions about a drive from a cached look at it: the drive is grabbed through libburn,
// its identity and medium are copied into members, and later calls within a second use that copy.
// Recorded data is read without libburn, straight from the drive's node or, for a "stdio:"
// pseudo-drive, from the file behind it. lock_ guards the cache, and the methods ending in Locked
// expect it to be held. While writing_ is set the drive is not grabbed here: queries get the last
// look, and reading, ejecting and loading are refused.
constexpr const char kStdioPrefix[] = "stdio:";
// Lets a run of queries, such as vendor, product and revision, share one grab of the drive.
constexpr auto kLookValidFor = std::chrono::seconds(1);
// libburn's invented profile of pseudo-drives.
constexpr int kStdioProfile = 0xffff;

// Stops at a NUL or at `size`, as a fixed-size field may be filled to its end. Going through
// unsigned char keeps byte 0xE9 as 0x00E9 where char is signed, instead of a sign-extended value.
std::wstring Widen(const char* text, size_t size) {
  std::wstring wide;
  for (size_t i = 0; i < size && text[i] != '\0'; ++i) {
    wide.push_back(static_cast<unsigned char>(text[i]));
  }
  while (!wide.empty() && wide.back() == L' ') wide.pop_back();
  return wide;
}

// "stdio:/tmp/a.img" gives "/tmp/a.img"; an address without the prefix is itself the path.
std::string DataPathOf(const std::string& address) {
  const size_t prefix = sizeof(kStdioPrefix) - 1;
  if (address.compare(0, prefix, kStdioPrefix) == 0) {
    return address.substr(prefix);
  }
  return address;
}

// What a pseudo-drive of this role resembles (libburn's own comparison).
Profile PseudoProfile(int role) {
  switch (role) {
    case 3:  // sequential, write-only
    case 5:  // random access, write-only
      return kProfileDvdDashRecordable;
    case 4:  // random access, read-only
      return kProfileDvdRom;
    default:
      return kProfileBdRewritable;
  }
}

// Rounds up, so one byte past a whole sector counts as another sector. `*mtime_ns` is left alone
// when stat fails, so the caller has to initialise it.
uint64_t FileSectors(const std::string& path, int64_t* mtime_ns) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  *mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
              st.st_mtim.tv_nsec;
  if (!S_ISREG(st.st_mode)) return 0;
  return (static_cast<uint64_t>(st.st_size) + kSectorSize - 1) / kSectorSize;
}

// Reads up to `size` bytes at `offset` of the medium's data. A drive's node
// is read past the page cache (O_DIRECT, through an aligned buffer): what
// the kernel kept of the medium from before a burn is not what it holds
// now. Returns 0 or the errno; `*got` falls short only at the end.
int ReadRecorded(const std::string& path, bool direct, uint64_t offset,
                 size_t size, unsigned char* out, size_t* got) {
  *got = 0;
  const int fd =
      open(path.c_str(), O_RDONLY | O_CLOEXEC | (direct ? O_DIRECT : 0));
  if (fd < 0) return errno;
  constexpr size_t kChunk = 64 * 1024;
  void* bounce = nullptr;
  // posix_memalign returns its error and does not set errno, hence the fixed ENOMEM.
  if (direct && posix_memalign(&bounce, 4096, kChunk) != 0) {
    close(fd);
    return ENOMEM;
  }
  int error = 0;
  while (*got < size) {
    // O_DIRECT also restricts offset and length, which is why callers pass whole sectors. A direct
    // read of 100 KiB goes as 64 KiB and then 36 KiB.
    const size_t want = direct ? std::min(kChunk, size - *got) : size - *got;
    unsigned char* into = direct ? static_cast<unsigned char*>(bounce)
                                 : out + *got;
    const ssize_t n = pread(fd, into, want, static_cast<off_t>(offset + *got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    // The end of the data is no error: 0 is returned with `*got` short, and the callers compare
    // the two sizes.
    if (n == 0) break;
    if (direct) memcpy(out + *got, bounce, static_cast<size_t>(n));
    *got += static_cast<size_t>(n);
  }
  free(bounce);
  close(fd);
  return error;
}

}  // namespace

// A null drive_ marks a grab already released, so a second call does nothing. The drive goes
// before the info array its pointer came from, both under the list lock. Messages are drained even
// when the caller passes no place for them.
void BurnGrab::Release(bool eject, BurnFailure* failures) {
  if (drive_ == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(BurnDriveListLock());
    burn_drive_release(drive_, eject ? 1 : 0);
    burn_drive_info_free(infos_);
  }
  drive_ = nullptr;
  infos_ = nullptr;
  BurnFailure dropped;
  DrainBurnMessages(name_, failures != nullptr ? failures : &dropped);
}

// pseudo_ and data_path_ are computed from the member address_, so it must be declared before
// them.
BurnDevice::BurnDevice(wchar_t letter, std::string address)
    : letter_(letter),
      address_(std::move(address)),
      pseudo_(address_.compare(0, sizeof(kStdioPrefix) - 1, kStdioPrefix) == 0),
      data_path_(DataPathOf(address_)) {}

// Made of address and letter alone, so it needs no look at the drive: "/dev/sr0" as E gives
// "\\?\zarazod#libburn#/dev/sr0#E".
std::wstring BurnDevice::unique_id() const {
  return L"\\\\?\\zarazod#libburn#" + Widen(address_.data(), address_.size()) +
         L"#" + std::wstring(1, letter_);
}

std::wstring BurnDevice::vendor() const {
  std::lock_guard<std::mutex> hold(lock_);
  FreshMediumLocked();
  return vendor_;
}

std::wstring BurnDevice::product() const {
  std::lock_guard<std::mutex> hold(lock_);
  FreshMediumLocked();
  return product_;
}

std::wstring BurnDevice::revision() const {
  std::lock_guard<std::mutex> hold(lock_);
  FreshMediumLocked();
  return revision_;
}

std::vector<Profile> BurnDevice::supported_profiles() const {
  std::lock_guard<std::mutex> hold(lock_);
  FreshMediumLocked();
  return profiles_;
}

// Does not grab the drive, so one that another process holds still passes. A pseudo-drive needs
// only a path; its file need not exist yet.
DriveResult BurnDevice::Initialize() const {
  if (!StartBurnLibrary()) return DriveResult::kInvalidDevice;
  if (pseudo_) return data_path_.empty() ? DriveResult::kInvalidDevice
                                         : DriveResult::kOk;
  struct stat st;
  return stat(data_path_.c_str(), &st) == 0 ? DriveResult::kOk
                                            : DriveResult::kInvalidDevice;
}

std::vector<Profile> BurnDevice::CurrentProfiles() const {
  const MediumInfo medium = Medium();
  if (!medium.present) return {};
  return {medium.profile};
}

MediumInfo BurnDevice::Medium() const {
  std::lock_guard<std::mutex> hold(lock_);
  return FreshMediumLocked();
}

DriveResult BurnDevice::CheckVerify() const {
  return Medium().present ? DriveResult::kOk : DriveResult::kNoMedium;
}

// Expects lock_ held. `*grab` is set only on kOk. The drained message text replaces grab_failure_
// on every attempt that reaches libburn, successful or not.
DriveResult BurnDevice::GrabLocked(bool load,
                                   std::unique_ptr<BurnGrab>* grab) const {
  if (!StartBurnLibrary()) return DriveResult::kInvalidDevice;
  burn_drive_info* infos = nullptr;
  int got;
  {
    std::lock_guard<std::mutex> hold(BurnDriveListLock());
    got = burn_drive_scan_and_grab(&infos, const_cast<char*>(address_.c_str()),
                                   load ? 1 : 0);
  }
  grab_failure_ = DrainBurnMessages(message_name()).text;
  if (got == 1 && infos != nullptr) {
    grab->reset(new BurnGrab(infos, infos[0].drive, message_name()));
    return DriveResult::kOk;
  }
  // The scan may hand back an info array without a usable grab, and it has to be freed here
  // because no BurnGrab owns it.
  if (infos != nullptr) {
    std::lock_guard<std::mutex> hold(BurnDriveListLock());
    burn_drive_info_free(infos);
  }
  struct stat st;
  if (pseudo_ || stat(data_path_.c_str(), &st) != 0) {
    return DriveResult::kInvalidDevice;
  }
  // The node is there and libburn could not open it for itself: another
  // process holds it (or this user may not use it, which the README's
  // permissions section is about).
  return DriveResult::kInUse;
}

// Reads the identity once per object, but the medium on each call. The medium is built in a local
// and stored at the end, so nothing of the previous look is left in it.
void BurnDevice::LookLocked(const BurnGrab& grab) const {
  burn_drive* drive = grab.drive();
  const int role = burn_drive_get_drive_role(drive);
  if (!identified_) {
    const burn_drive_info& info = grab.info();
    vendor_ = Widen(info.vendor, sizeof info.vendor);
    product_ = Widen(info.product, sizeof info.product);
    revision_ = Widen(info.revision, sizeof info.revision);
    profiles_.clear();
    // Role 1 is a real drive, which lists its own profiles; a pseudo-drive gets the single one it
    // resembles.
    if (role == 1) {
      int count = 0;
      int profiles[64];
      char current[64];
      if (burn_drive_get_all_profiles(drive, &count, profiles, current) == 1) {
        for (int i = 0; i < count && i < 64; ++i) {
          profiles_.push_back(static_cast<Profile>(profiles[i]));
        }
      }
    } else {
      profiles_.push_back(PseudoProfile(role));
    }
    identified_ = true;
  }

  MediumInfo medium;
  const enum burn_disc_status status = burn_disc_get_status(drive);
  int profile_number = 0;
  char profile_name[80] = "";
  burn_disc_get_profile(drive, &profile_number, profile_name);
  int64_t mtime_ns = 0;
  // Only a pseudo-drive has a file to measure; for a real drive both values stay 0.
  const uint64_t file_sectors = pseudo_ ? FileSectors(data_path_, &mtime_ns) : 0;
  if (status != BURN_DISC_EMPTY && status != BURN_DISC_UNREADY) {
    medium.present = medium.loaded = true;
    medium.profile = profile_number == kStdioProfile
                         ? PseudoProfile(role)
                         : static_cast<Profile>(profile_number);
    burn_write_opts* options = burn_write_opts_new(drive);
    const off_t available =
        options != nullptr ? burn_disc_available_space(drive, options) : 0;
    if (options != nullptr) burn_write_opts_free(options);
    const uint64_t free_sectors =
        available > 0 ? static_cast<uint64_t>(available) / kSectorSize : 0;
    // These media can be written anywhere at any time, so the status does not tell whether they
    // hold data; a volume descriptor does.
    if (IsOverwriteOnlyProfile(medium.profile)) {
      const uint64_t volume = RecordedVolumeSectors();
      if (volume > 0) {
        medium.state = MediumState::kAppendable;
        medium.used = pseudo_ ? file_sectors : volume;
      }
      // For a file, the free space excludes what the file already takes: 1000 sectors used and
      // 5000 free make 6000. On a disc the recorded sectors can be overwritten and are already in
      // the available space.
      medium.capacity = pseudo_ ? free_sectors + file_sectors : free_sectors;
    } else if (status == BURN_DISC_BLANK) {
      medium.capacity = free_sectors;
    } else {
      medium.state = status == BURN_DISC_APPENDABLE ? MediumState::kAppendable
                                                    : MediumState::kClosed;
      medium.used = RecordedVolumeSectors();
      medium.capacity = medium.used +
                        (status == BURN_DISC_APPENDABLE ? free_sectors : 0);
    }
  }
  // Anything that may mean other data changes the generation.
  uint64_t generation = writes_ * 1000003u + static_cast<uint64_t>(status);
  // With writes_ 1, status 2, 100 sectors used and no mtime: 1000005, then 31000255, then
  // 961007905. An image rewritten at the same size differs only by its mtime.
  generation = generation * 31 + medium.used;
  generation = generation * 31 + static_cast<uint64_t>(mtime_ns);
  medium.generation = generation;
  medium_ = medium;
}

// The caller must hold lock_ for as long as it uses the returned reference, since the next look
// overwrites medium_.
const MediumInfo& BurnDevice::FreshMediumLocked() const {
  const auto now = std::chrono::steady_clock::now();
  if (writing_ || (looked_ && now - looked_at_ < kLookValidFor)) {
    return medium_;
  }
  std::unique_ptr<BurnGrab> grab;
  // A drive held elsewhere keeps what was seen last.
  if (GrabLocked(false, &grab) == DriveResult::kOk) {
    LookLocked(*grab);
  } else if (!looked_) {
    // Without a valid earlier look there is nothing to keep, so the drive counts as having no
    // medium.
    medium_ = MediumInfo();
  }
  // A failed grab counts as a look too, so a busy drive is tried again only after the second has
  // passed.
  looked_ = true;
  looked_at_ = now;
  return medium_;
}

// Reads sector 16, where an ISO 9660 volume keeps its first descriptor. A failed or short read
// gives 0, the same as no volume.
uint64_t BurnDevice::RecordedVolumeSectors() const {
  unsigned char sector[kSectorSize];
  size_t got = 0;
  if (ReadRecorded(data_path_, !pseudo_, 16 * kSectorSize, sizeof sector,
                   sector, &got) != 0) {
    return 0;
  }
  // A primary volume descriptor: type 1, "CD001", version 1; its size in
  // sectors at byte 80 (both-endian, little-endian first).
  if (got != sizeof sector || sector[0] != 1 ||
      memcmp(sector + 1, "CD001", 5) != 0 || sector[6] != 1) {
    return 0;
  }
  // Bytes 40 42 0F 00 give 0x000F4240, or 1000000 sectors. Widening before the shift keeps a high
  // last byte out of the sign bit of an int.
  return static_cast<uint64_t>(sector[80]) |
         static_cast<uint64_t>(sector[81]) << 8 |
         static_cast<uint64_t>(sector[82]) << 16 |
         static_cast<uint64_t>(sector[83]) << 24;
}

DriveResult BurnDevice::Eject() {
  std::lock_guard<std::mutex> hold(lock_);
  if (writing_) return DriveResult::kSessionActive;
  if (pseudo_) return DriveResult::kOk;
  std::unique_ptr<BurnGrab> grab;
  const DriveResult grabbed = GrabLocked(false, &grab);
  if (grabbed != DriveResult::kOk) return grabbed;
  // Released by hand because the tray is to open.
  grab->Release(true);
  // Forces a new look at the next query and, should that grab fail, makes it report no medium
  // instead of the one just ejected.
  looked_ = false;
  return DriveResult::kOk;
}

DriveResult BurnDevice::CloseTray() {
  std::lock_guard<std::mutex> hold(lock_);
  if (writing_) return DriveResult::kSessionActive;
  if (pseudo_) return DriveResult::kOk;
  std::unique_ptr<BurnGrab> grab;
  // libburn loads the tray as it grabs.
  if (GrabLocked(true, &grab) != DriveResult::kOk) {
    // Whatever the grab failed on, the caller hears only that the tray could not be loaded.
    return DriveResult::kCannotLoad;
  }
  looked_ = false;
  return DriveResult::kOk;
}

// Holds lock_ through the whole read, so other queries wait for it. `*io_error` is written only
// when the read itself fails, and may be null.
DriveResult BurnDevice::ReadSectors(uint64_t lba, uint32_t count, void* buffer,
                                    DWORD* io_error) const {
  if (buffer == nullptr && count > 0) return DriveResult::kInvalidArgument;
  std::lock_guard<std::mutex> hold(lock_);
  if (writing_) return DriveResult::kSessionActive;
  const MediumInfo& medium = FreshMediumLocked();
  if (!medium.present) return DriveResult::kNoMedium;
  if (lba + count > medium.used) return DriveResult::kOutOfRange;
  const size_t size = static_cast<size_t>(count) * kSectorSize;
  size_t got = 0;
  const int error = ReadRecorded(data_path_, !pseudo_, lba * kSectorSize, size,
                                 static_cast<unsigned char*>(buffer), &got);
  // The look may be up to a second old, so the disc can be gone by now although the medium counted
  // as present.
  if (error == ENOMEDIUM) return DriveResult::kNoMedium;
  if (error != 0) {
    if (io_error) *io_error = Win32FromErrno(error);
    // EIO: a sector the drive cannot read back.
    return error == EIO ? DriveResult::kReadFailed : DriveResult::kIoError;
  }
  // Falls short when the data ends earlier than the look said, for instance when an image file has
  // shrunk since.
  return got == size ? DriveResult::kOk : DriveResult::kOutOfRange;
}

}  // namespace optical
}  // namespace winapi
