// One emulated optical drive: its identity, tray, lock and medium, the
// faults its description asks for, and the write sessions and sector reads
// that reach the medium's data.
//
// The tray and the medium follow real drives:
//  - A medium is present when one is loaded and the tray is closed; an open
//    tray hides it (CurrentProfiles is empty, CheckVerify fails) but keeps
//    it, so closing the tray brings the same disc back.
//  - Eject opens the tray (also a drive that cannot load: its tray springs
//    out). CloseTray shuts it; a drive that cannot load refuses
//    (kCannotLoad) and is shut only by hand (PushTrayByHand).
//  - While medium removal is prevented (SetLocked(true)), the tray does not
//    open: Eject answers kTrayLocked. Media change notification
//    (SetMcnEnabled) is a separate switch and locks nothing.
//  - A medium that is due (insert_after) appears as if a user had put it in
//    and pushed the tray shut, whatever the tray was doing.
//  - Where Eject, CloseTray or a push left the tray is recorded beside the
//    medium's image, and a later process's drive starts there rather than
//    as described.
//
// Time is the port clock's (winapi/clock.h), so tests run it virtually.
// Every member may be called from any thread; the drive serialises them. A
// WriteSession belongs to the thread that began it.
#ifndef ZARAZOD_PORT_WINAPI_OPTICAL_DRIVE_H_
#define ZARAZOD_PORT_WINAPI_OPTICAL_DRIVE_H_

#include <windows.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <winapi/optical/drive_description.h>
#include <winapi/optical/drive_result.h>
#include <winapi/optical/write_session.h>

namespace winapi {
namespace optical {

class ExclusiveUse;
class MediumStore;

// The medium as the drive sees it now.
struct MediumInfo {
  // A medium is loaded and the tray closed. The fields below describe the
  // loaded medium even when the tray hides it; all are 0/kBlank when none
  // is loaded.
  bool present = false;
  bool loaded = false;
  Profile profile = kProfileNone;
  MediumState state = MediumState::kBlank;
  // Total sectors of 2048 bytes.
  uint64_t capacity = 0;
  // Sectors recorded from sector 0.
  uint64_t used = 0;
  // A write session is open.
  bool writing = false;
  // Changes whenever the loaded data may have changed (a medium inserted,
  // a write that recorded something): what was read of the medium before
  // is stale once it differs.
  uint64_t generation = 0;

  uint64_t free_sectors() const {
    return capacity > used ? capacity - used : 0;
  }
  // Where an appended session would start.
  uint64_t next_writable_address() const { return used; }
};

struct WriteOptions {
  // Write a rewritable medium from sector 0 even though it holds data.
  bool overwrite = false;
  // The session will be finished with the medium closed. A real drive must
  // know before it starts; an emulated one goes by Finish's argument.
  bool close = false;
};

class Drive final : public std::enable_shared_from_this<Drive> {
 public:
  // Made by Machine (machine.h) or directly by tests. The medium's saved
  // state (beside its image) is read here; the insert_after delay runs from
  // now.
  static std::shared_ptr<Drive> Create(const DriveDescription& description);
  ~Drive();
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;

  const DriveDescription& description() const { return description_; }
  wchar_t letter() const { return description_.letter; }
  // Stable for the same letter and identity texts, in every process:
  // "\\?\zarazod#cdrom&ven_<vendor>&prod_<product>&rev_<revision>#<letter>"
  // (blanks as '_').
  const std::wstring& unique_id() const { return unique_id_; }
  // "E:\".
  std::wstring volume_path() const;
  const std::wstring& vendor() const { return description_.vendor; }
  const std::wstring& product() const { return description_.product; }
  const std::wstring& revision() const { return description_.revision; }
  const std::vector<Profile>& supported_profiles() const {
    return description_.profiles;
  }
  bool can_load() const { return description_.can_load; }
  // Sectors per second; 0 unthrottled.
  uint64_t speed() const { return description_.speed; }

  // What InitializeDiscRecorder asks: kInvalidDevice when init_fails.
  DriveResult Initialize() const;

  // The medium's profile while it is present and the drive supports it;
  // empty otherwise.
  std::vector<Profile> CurrentProfiles() const;
  MediumInfo Medium() const;
  // IOCTL_STORAGE_CHECK_VERIFY: kOk with a medium present, kNoMedium else.
  DriveResult CheckVerify() const;

  // --- Tray, lock, notification. ---
  bool tray_open() const;
  // kTrayLocked while locked, kSessionActive while a write runs.
  DriveResult Eject();
  DriveResult CloseTray();
  // A user pushing the tray in (any drive).
  void PushTrayByHand();
  // Prevent medium removal (true) or allow it again.
  void SetLocked(bool locked);
  bool locked() const;
  void SetMcnEnabled(bool enabled);
  bool mcn_enabled() const;
  // A user taking the disc out: the tray opens (even a locked one: the user
  // pressed the emergency eject) and nothing is loaded any more. Ignored
  // while a write runs.
  void RemoveMediumByHand();
  // A user putting the described medium in now and pushing the tray shut
  // (what insert_after does later); the medium's stored state applies.
  void InsertMediumByHand();

  // --- Data. ---

  // Another program, or another Drive object over the same image, holds
  // this drive for a write now (never this object's own session).
  bool InUseElsewhere() const;

  // Opens a write of `sectors` sectors from sector 0, checked in this
  // order: a session already open (kSessionActive), no medium (kNoMedium),
  // the busy fault (kBecomingReady, counting down), another writer holding
  // the medium's image (kInUse; once the claim is taken the medium's state
  // is read again from its store, since an earlier writer may have changed
  // it, and the claim is held until the session ends), a medium that takes no
  // data (kMediumIncompatible), one that is not blank unless it is
  // rewritable and `options.overwrite` (kMediumNotBlank), too many sectors
  // for the capacity (kTooLarge); 0 sectors is kInvalidArgument. On kOk
  // `*session` is the open session, and until it ends reads and ejects
  // answer kSessionActive.
  DriveResult BeginWrite(uint64_t sectors, const WriteOptions& options,
                         std::unique_ptr<WriteSession>* session);

  // Empties a rewritable medium: its image loses every sector and its
  // state, saved through the store, is blank, so this and later processes
  // see a new medium. Checked as BeginWrite checks: kSessionActive, kNoMedium,
  // kInUse (the claim is held while it erases), kMediumIncompatible for a
  // kind that is not rewritable or that the drive does not support. A quick
  // erase reports 0 and 100; a full one goes over the capacity at the
  // drive's speed (instantly when unthrottled), reporting each tenth.
  DriveResult Erase(bool full, const std::function<void(int percent)>& progress);

  // Reads `count` recorded sectors from `lba` into `buffer` (count * 2048
  // bytes). kNoMedium, kSessionActive while a write runs (the drive is
  // busy writing), kOutOfRange beyond the recorded area, kReadFailed
  // when a sector of the range is unreadable (nothing is promised about
  // the buffer then), kIoError with `*io_error` set.
  DriveResult ReadSectors(uint64_t lba, uint32_t count, void* buffer,
                          DWORD* io_error = nullptr) const;

 private:
  friend class WriteSession;
  explicit Drive(const DriveDescription& description);

  // Moves the tray and records where it was left; called under lock_.
  void SetTrayOpenLocked(bool open);
  // Applies a due insertion; called under lock_.
  void CatchUpLocked() const;
  // Takes the medium's state from its store.
  void LoadMediumLocked() const;
  // The same, changing the generation only when the state differs.
  void RefreshMediumLocked() const;
  // BeginWrite's checks of the medium and the size.
  DriveResult AdmitWriteLocked(uint64_t sectors,
                               const WriteOptions& options) const;
  MediumInfo MediumLocked() const;
  bool PresentLocked() const;
  // The session's end; with `changed` the medium now holds `used` sectors
  // in `state` (the store has saved it).
  void EndSession(bool changed, MediumState state, uint64_t used);

  const DriveDescription description_;
  const std::wstring unique_id_;
  const uint64_t created_ms_;
  // Used under lock_, or by the one open session (writing_).
  const std::unique_ptr<MediumStore> store_;
  // The write claim on the image; null for a medium in memory. Held while
  // writing_.
  const std::unique_ptr<ExclusiveUse> claim_;

  mutable std::mutex lock_;
  // Tray and medium; mutable because a due insertion is applied by the
  // first look at the drive, whatever member looks.
  mutable bool tray_open_;
  mutable bool loaded_;
  mutable bool insert_pending_;
  // The loaded medium's recorded state.
  mutable MediumState state_ = MediumState::kBlank;
  mutable uint64_t used_ = 0;
  mutable uint64_t generation_ = 0;
  bool locked_ = false;
  bool mcn_enabled_ = true;
  uint32_t busy_left_;
  bool writing_ = false;
};

// The unique id a drive with this description gets.
std::wstring DriveUniqueId(const DriveDescription& description);

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_OPTICAL_DRIVE_H_
