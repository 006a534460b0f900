// Blanking a rewritable medium through libburn: CD-RW and sequential
// DVD-RW are erased by the drive; media written in place (DVD+RW, BD-RE,
// restricted-overwrite DVD-RW, pseudo-drives) have nothing to erase and
// read blank once no volume starts at sector 16, so they are overwritten
// with zeros: the first 64 KiB (the system area and the volume descriptors),
// or every recorded sector for a full blank.
#include "burn_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <libburn/libburn.h>

// libburn puts its C declarations in this namespace for C++.
using namespace burn;  // NOLINT

#include "burn_library.h"

namespace winapi {
namespace optical {
namespace {

constexpr uint64_t kSectorBytes = 2048;
constexpr uint64_t kQuickSectors = 32;  // 64 KiB: up to the first volume's root
constexpr uint64_t kChunkSectors = 32;  // one transfer of libburn's

// Zeros over sectors [0, sectors) of a medium written in place.
bool Overwrite(burn_drive* drive, uint64_t sectors, const std::function<void(int)>& report) {
  std::vector<char> zeros(kChunkSectors * kSectorBytes, 0);
  for (uint64_t at = 0; at < sectors; at += kChunkSectors) {
    const uint64_t count = std::min(kChunkSectors, sectors - at);
    const bool last = at + count >= sectors;
    if (burn_random_access_write(drive, static_cast<off_t>(at * kSectorBytes), zeros.data(),
                                 static_cast<off_t>(count * kSectorBytes), last ? 1 : 0) != 1) {
      return false;
    }
    report(static_cast<int>((at + count) * 100 / sectors));
  }
  return true;
}

// The drive's own erase, with its progress.
bool DriveErase(burn_drive* drive, bool full, const std::wstring& name,
                const std::function<void(int)>& report) {
  if (burn_disc_erasable(drive) != 1) return false;
  burn_disc_erase(drive, full ? 0 : 1);
  burn_progress progress = {};
  int last = -1;
  while (burn_drive_get_status(drive, &progress) != BURN_DRIVE_IDLE) {
    if (progress.sectors > 0) {
      const int percent = static_cast<int>(int64_t{progress.sector} * 100 / progress.sectors);
      if (percent != last && percent < 100) report(percent);
      last = percent;
    }
    DrainBurnMessages(name);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  DrainBurnMessages(name);
  return burn_drive_wrote_well(drive) == 1;
}

}  // namespace

DriveResult BurnDevice::Erase(bool full, const std::function<void(int percent)>& progress) {
  auto report = [&](int percent) {
    if (progress) progress(percent);
  };
  std::lock_guard<std::mutex> hold(lock_);
  if (writing_) return DriveResult::kSessionActive;
  // As for a write: libburn does not lock a pseudo-drive's file.
  int lock_fd = -1;
  if (pseudo_) {
    lock_fd = open(data_path_.c_str(), O_RDWR | O_CLOEXEC);
    if (lock_fd < 0) return DriveResult::kNoMedium;
    if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
      close(lock_fd);
      return DriveResult::kInUse;
    }
  }
  auto done = [&](DriveResult result) {
    if (lock_fd >= 0) close(lock_fd);
    looked_ = false;
    return result;
  };
  std::unique_ptr<BurnGrab> grab;
  const DriveResult grabbed = GrabLocked(false, &grab);
  if (grabbed != DriveResult::kOk) return done(grabbed);
  LookLocked(*grab);
  const MediumInfo medium = medium_;
  if (!medium.present) return done(DriveResult::kNoMedium);
  if (!IsRewritableProfile(medium.profile) ||
      std::find(profiles_.begin(), profiles_.end(), medium.profile) == profiles_.end()) {
    return done(DriveResult::kMediumIncompatible);
  }
  report(0);
  burn_drive* drive = grab->drive();
  bool well;
  if (pseudo_ || IsOverwriteOnlyProfile(medium.profile)) {
    const uint64_t sectors =
        std::min(medium.capacity, std::max(kQuickSectors, full ? medium.used : 0));
    well = sectors == 0 || Overwrite(drive, sectors, report);
    DrainBurnMessages(message_name());
  } else if (medium.state == MediumState::kBlank) {
    // libburn erases only media that hold something; this one is blank.
    well = true;
  } else {
    well = DriveErase(drive, full, message_name(), report);
  }
  ++writes_;
  if (!well) return done(DriveResult::kWriteFailed);
  report(100);
  return done(DriveResult::kOk);
}

}  // namespace optical
}  // namespace winapi
