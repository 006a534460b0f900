// The answers of a drive (emulated or real). They are the device's own, free of COM:
// the IMAPI2 layer turns them into its result codes.
#ifndef ZARAZOD_PORT_WINAPI_OPTICAL_DRIVE_RESULT_H_
#define ZARAZOD_PORT_WINAPI_OPTICAL_DRIVE_RESULT_H_

namespace winapi {
namespace optical {

enum class DriveResult {
  kOk,
  // The drive cannot be initialised (init_fails).
  kInvalidDevice,
  // No medium: nothing loaded, or the tray is open.
  kNoMedium,
  // CloseTray on a drive that cannot load by itself.
  kCannotLoad,
  // The tray stays shut while medium removal is prevented (SetLocked).
  kTrayLocked,
  // The medium is spinning up (the busy fault); try again later.
  kBecomingReady,
  // The medium takes no data: a pressed (ROM) kind, or a kind the drive
  // does not support.
  kMediumIncompatible,
  // The medium holds data and may not be written from the start: it is
  // write-once, or rewritable but overwriting was not asked for.
  kMediumNotBlank,
  // The data does not fit in the medium's free sectors.
  kTooLarge,
  // The write failed at a sector (fail_at); what came before it stays.
  kWriteFailed,
  // A sector of the medium cannot be read (unreadable).
  kReadFailed,
  // Sectors beyond the recorded area (or the capacity) were asked for.
  kOutOfRange,
  // Another write session is open on the drive.
  kSessionActive,
  // Another program, or another drive object of this one, holds the drive
  // for a write (winapi/optical/exclusive_use.h), or a real drive is grabbed
  // by another process.
  kInUse,
  // The session was already finished, aborted or failed.
  kSessionEnded,
  // A malformed argument (a write after a block that ended inside a sector,
  // a null buffer).
  kInvalidArgument,
  // The medium's data file failed; the Win32 code comes with it.
  kIoError,
};

// "kOk", "kNoMedium", ...: for messages and test output.
const char* DriveResultName(DriveResult result);

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_OPTICAL_DRIVE_RESULT_H_
