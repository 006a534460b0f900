// Erasing an emulated rewritable medium.
#include <winapi/optical/drive.h>

#include <algorithm>

#include <winapi/clock.h>
#include <winapi/optical/exclusive_use.h>

#include "medium_store.h"

namespace winapi {
namespace optical {

DriveResult Drive::Erase(bool full, const std::function<void(int percent)>& progress) {
  auto report = [&](int percent) {
    if (progress) progress(percent);
  };
  {
    std::lock_guard<std::mutex> hold(lock_);
    CatchUpLocked();
    if (writing_) return DriveResult::kSessionActive;
    if (!PresentLocked()) return DriveResult::kNoMedium;
    const Profile medium = description_.medium;
    const auto& profiles = description_.profiles;
    if (!IsRewritableProfile(medium) ||
        std::find(profiles.begin(), profiles.end(), medium) == profiles.end()) {
      return DriveResult::kMediumIncompatible;
    }
    if (claim_) {
      DWORD claim_error = ERROR_SUCCESS;
      const DriveResult claimed = claim_->Acquire(&claim_error);
      if (claimed != DriveResult::kOk) return claimed;
    }
    if (store_->BeginWrite() != ERROR_SUCCESS) {
      if (claim_) claim_->Release();
      return DriveResult::kIoError;
    }
    // Like a write, an erase keeps the tray shut and other readers off.
    writing_ = true;
  }
  // Progress goes out without the lock, so a handler may look at the drive.
  report(0);
  const uint64_t speed = description_.speed;
  if (full) {
    // A full erase goes over every sector, as long as writing them takes.
    const uint64_t tenth_ms =
        speed > 0 ? description_.EffectiveCapacity() * 1000 / speed / 10 : 0;
    for (int tenth = 1; tenth < 10; ++tenth) {
      if (tenth_ms > 0) clock::SleepMilliseconds(tenth_ms);
      report(tenth * 10);
    }
    if (tenth_ms > 0) clock::SleepMilliseconds(tenth_ms);
  }
  StoredMedium blank;
  blank.state = MediumState::kBlank;
  blank.used = 0;
  const DWORD error = store_->EndWrite(true, blank);
  EndSession(true, blank.state, blank.used);
  if (error != ERROR_SUCCESS) return DriveResult::kIoError;
  report(100);
  return DriveResult::kOk;
}

}  // namespace optical
}  // namespace winapi
