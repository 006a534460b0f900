// An emulated drive's tray, lock, medium and faults.
#include <winapi/optical/drive.h>

#include <string.h>

#include <algorithm>

#include <winapi/clock.h>
#include <winapi/optical/write_session.h>

#include "medium_store.h"

namespace winapi {
namespace optical {
namespace {

// Blanks become underscores so that the id built from the part has none: "DVD RW" gives "DVD_RW".
// Other characters pass through unchanged.
std::wstring IdPart(const std::wstring& text) {
  std::wstring part = text;
  std::replace(part.begin(), part.end(), L' ', L'_');
  return part;
}

bool Supports(const DriveDescription& description, Profile profile) {
  return std::find(description.profiles.begin(), description.profiles.end(),
                   profile) != description.profiles.end();
}

}  // namespace

// Builds the id from the description alone, so equal descriptions give equal ids. Vendor "ACME",
// product "DVD RW", revision "1.0" and letter E end in "ven_ACME&prod_DVD_RW&rev_1.0#E". The
// letter keeps two drives of the same model apart.
std::wstring DriveUniqueId(const DriveDescription& d) {
  std::wstring id = L"\\\\?\\zarazod#cdrom&ven_" + IdPart(d.vendor) +
                    L"&prod_" + IdPart(d.product) + L"&rev_" +
                    IdPart(d.revision) + L"#";
  id.push_back(d.letter);
  return id;
}

std::shared_ptr<Drive> Drive::Create(const DriveDescription& description) {
  return std::shared_ptr<Drive>(new Drive(description));
}

// A medium with an insert delay starts as pending and not loaded; one without a delay is loaded at
// once, even when the tray starts open. LoadMediumLocked runs here without the lock, which is fine
// because no other thread can reach the object yet.
Drive::Drive(const DriveDescription& description)
    : description_(description),
      unique_id_(DriveUniqueId(description)),
      created_ms_(clock::MonotonicMilliseconds()),
      store_(MediumStore::Create(description)),
      tray_open_(description.tray_open),
      loaded_(description.medium != kProfileNone &&
              !description.insert_after_ms),
      insert_pending_(description.medium != kProfileNone &&
                      description.insert_after_ms.has_value()),
      busy_left_(description.busy) {
  if (loaded_) LoadMediumLocked();
}

Drive::~Drive() = default;

std::wstring Drive::volume_path() const {
  std::wstring path(1, description_.letter);
  return path + L":\\";
}

DriveResult Drive::Initialize() const {
  return description_.init_fails ? DriveResult::kInvalidDevice
                                 : DriveResult::kOk;
}

// Takes state and used size from the store and raises generation_, so a reader that compares
// generations notices the medium was loaded anew. Apart from the constructor, callers hold lock_.
void Drive::LoadMediumLocked() const {
  StoredMedium stored = store_->Load();
  state_ = stored.state;
  used_ = stored.used;
  ++generation_;
}

// There is no timer: a delayed insertion happens when some method next looks at the drive, so
// methods that depend on the medium or tray call this first, under lock_. With a delay of 3000 ms
// and creation at 10000, a call at 12999 changes nothing and one at 13000 loads the medium and
// shuts the tray.
void Drive::CatchUpLocked() const {
  if (!insert_pending_) return;
  uint64_t now = clock::MonotonicMilliseconds();
  if (now - created_ms_ < *description_.insert_after_ms) return;
  insert_pending_ = false;
  loaded_ = true;
  tray_open_ = false;
  LoadMediumLocked();
}

bool Drive::PresentLocked() const { return loaded_ && !tray_open_; }

// A disc lying in an open tray is loaded but not present, and its profile, state and sizes are
// still filled in. Without a disc those fields keep the defaults of MediumInfo.
MediumInfo Drive::MediumLocked() const {
  MediumInfo info;
  info.present = PresentLocked();
  info.loaded = loaded_;
  info.writing = writing_;
  info.generation = generation_;
  if (!loaded_) return info;
  info.profile = description_.medium;
  info.state = state_;
  info.capacity = description_.EffectiveCapacity();
  info.used = used_;
  return info;
}

std::vector<Profile> Drive::CurrentProfiles() const {
  std::lock_guard<std::mutex> hold(lock_);
  CatchUpLocked();
  // A disc whose profile the drive does not list gives an empty result, the same as no disc.
  if (!PresentLocked() || !Supports(description_, description_.medium)) {
    return {};
  }
  return {description_.medium};
}

MediumInfo Drive::Medium() const {
  std::lock_guard<std::mutex> hold(lock_);
  CatchUpLocked();
  return MediumLocked();
}

DriveResult Drive::CheckVerify() const {
  std::lock_guard<std::mutex> hold(lock_);
  CatchUpLocked();
  return PresentLocked() ? DriveResult::kOk : DriveResult::kNoMedium;
}

bool Drive::tray_open() const {
  std::lock_guard<std::mutex> hold(lock_);
  CatchUpLocked();
  return tray_open_;
}

// Opening the tray leaves loaded_ set, so closing it again brings back the same disc with its
// generation unchanged. A running write is reported ahead of the lock.
DriveResult Drive::Eject() {
  std::lock_guard<std::mutex> hold(lock_);
  CatchUpLocked();
  if (writing_) return DriveResult::kSessionActive;
  if (locked_) return DriveResult::kTrayLocked;
  tray_open_ = true;
  return DriveResult::kOk;
}

DriveResult Drive::CloseTray() {
  std::lock_guard<std::mutex> hold(lock_);
  CatchUpLocked();
  // An already closed tray is a success even for a drive that cannot load; can_load matters only
  // when the tray has to move.
  if (!tray_open_) return DriveResult::kOk;
  if (!description_.can_load) return DriveResult::kCannotLoad;
  tray_open_ = false;
  return DriveResult::kOk;
}

void Drive::PushTrayByHand() {
  std::lock_guard<std::mutex> hold(lock_);
  CatchUpLocked();
  tray_open_ = false;
}

void Drive::SetLocked(bool locked) {
  std::lock_guard<std::mutex> hold(lock_);
  locked_ = locked;
}

bool Drive::locked() const {
  std::lock_guard<std::mutex> hold(lock_);
  return locked_;
}

void Drive::SetMcnEnabled(bool enabled) {
  std::lock_guard<std::mutex> hold(lock_);
  mcn_enabled_ = enabled;
}

bool Drive::mcn_enabled() const {
  std::lock_guard<std::mutex> hold(lock_);
  return mcn_enabled_;
}

// Also cancels a pending insertion, so the disc does not turn up later by itself. CatchUpLocked
// runs first, so an insertion that is already due still counts as having happened.
void Drive::RemoveMediumByHand() {
  std::lock_guard<std::mutex> hold(lock_);
  CatchUpLocked();
  if (writing_) return;  // the disc is clamped while it spins
  insert_pending_ = false;
  loaded_ = false;
  tray_open_ = true;
}

// Needs no CatchUpLocked, since it performs the pending insertion itself and clears the flag. The
// store is read again even if a disc was already loaded, which raises the generation.
void Drive::InsertMediumByHand() {
  std::lock_guard<std::mutex> hold(lock_);
  if (writing_ || description_.medium == kProfileNone) return;
  insert_pending_ = false;
  loaded_ = true;
  tray_open_ = false;
  LoadMediumLocked();
}

// The order of the checks decides which answer a caller gets when several apply. The session is
// reset first, so it stays null on any failure.
DriveResult Drive::BeginWrite(uint64_t sectors, const WriteOptions& options,
                              std::unique_ptr<WriteSession>* session) {
  session->reset();
  std::lock_guard<std::mutex> hold(lock_);
  CatchUpLocked();
  if (writing_) return DriveResult::kSessionActive;
  if (!PresentLocked()) return DriveResult::kNoMedium;
  // The counter drops only when a medium is present and no write is running. With busy = 2, two
  // such attempts answer kBecomingReady and the third goes on to the checks below.
  if (busy_left_ > 0) {
    --busy_left_;
    return DriveResult::kBecomingReady;
  }
  Profile medium = description_.medium;
  if (!IsWritableProfile(medium) || !Supports(description_, medium)) {
    return DriveResult::kMediumIncompatible;
  }
  // An appendable medium counts as not blank too, so writing to it needs both a rewritable profile
  // and the overwrite option.
  bool rewrite = state_ != MediumState::kBlank;
  if (rewrite && !(IsRewritableProfile(medium) && options.overwrite)) {
    return DriveResult::kMediumNotBlank;
  }
  if (sectors == 0) return DriveResult::kInvalidArgument;
  if (sectors > description_.EffectiveCapacity()) return DriveResult::kTooLarge;
  DWORD error = store_->BeginWrite();
  if (error != ERROR_SUCCESS) return DriveResult::kIoError;
  // Set only after the store has accepted the write, so a refusal leaves the drive free. The flag
  // then blocks eject, reads and further writes until EndSession clears it. shared_from_this
  // requires that the drive is owned by a shared_ptr, as Create arranges.
  writing_ = true;
  session->reset(new WriteSession(shared_from_this(), sectors));
  return DriveResult::kOk;
}

// Frees the drive even when nothing was changed; state, used size and generation move only when
// changed is true. It takes lock_ itself, so a caller must not hold it.
void Drive::EndSession(bool changed, MediumState state, uint64_t used) {
  std::lock_guard<std::mutex> hold(lock_);
  writing_ = false;
  if (!changed) return;
  state_ = state;
  used_ = used;
  ++generation_;
}

DriveResult Drive::ReadSectors(uint64_t lba, uint32_t count, void* buffer,
                               DWORD* io_error) const {
  if (io_error) *io_error = ERROR_SUCCESS;
  std::lock_guard<std::mutex> hold(lock_);
  CatchUpLocked();
  if (!PresentLocked()) return DriveResult::kNoMedium;
  if (writing_) return DriveResult::kSessionActive;
  if (!buffer && count > 0) return DriveResult::kInvalidArgument;
  // Subtracting instead of adding lba and count avoids wraparound. With used_ = 100, reading 2
  // sectors at 98 passes, while 3 sectors give 3 > 2 and are out of range.
  if (lba > used_ || count > used_ - lba) return DriveResult::kOutOfRange;
  if (count == 0) return DriveResult::kOk;
  // The zero count has already returned, so this cannot underflow. Both ends are inclusive: with a
  // bad range 16-20, reading 7 sectors from 10 ends at 16 and fails, while 6 sectors end at 15 and
  // pass.
  uint64_t last = lba + count - 1;
  for (const SectorRange& bad : description_.unreadable) {
    if (bad.first <= last && bad.last >= lba) return DriveResult::kReadFailed;
  }
  DWORD error = store_->ReadAt(lba * kSectorSize, buffer,
                               static_cast<size_t>(count) * kSectorSize);
  if (error != ERROR_SUCCESS) {
    if (io_error) *io_error = error;
    return DriveResult::kIoError;
  }
  return DriveResult::kOk;
}

const char* DriveResultName(DriveResult result) {
  switch (result) {
    case DriveResult::kOk:
      return "kOk";
    case DriveResult::kInvalidDevice:
      return "kInvalidDevice";
    case DriveResult::kNoMedium:
      return "kNoMedium";
    case DriveResult::kCannotLoad:
      return "kCannotLoad";
    case DriveResult::kTrayLocked:
      return "kTrayLocked";
    case DriveResult::kBecomingReady:
      return "kBecomingReady";
    case DriveResult::kMediumIncompatible:
      return "kMediumIncompatible";
    case DriveResult::kMediumNotBlank:
      return "kMediumNotBlank";
    case DriveResult::kTooLarge:
      return "kTooLarge";
    case DriveResult::kWriteFailed:
      return "kWriteFailed";
    case DriveResult::kReadFailed:
      return "kReadFailed";
    case DriveResult::kOutOfRange:
      return "kOutOfRange";
    case DriveResult::kSessionActive:
      return "kSessionActive";
    case DriveResult::kSessionEnded:
      return "kSessionEnded";
    case DriveResult::kInvalidArgument:
      return "kInvalidArgument";
    case DriveResult::kIoError:
      return "kIoError";
    case DriveResult::kInUseByOther:
      return "kInUseByOther";
  }
  return "unknown";
}

}  // namespace optical
}  // namespace winapi
