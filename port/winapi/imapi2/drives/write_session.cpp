// One write to an emulated medium: block by block, throttled, with the
// failure fault, and an honest medium state however it ends.
#include <winapi/optical/write_session.h>

#include <string.h>

#include <algorithm>

#include <winapi/clock.h>
#include <winapi/optical/drive.h>

#include "medium_store.h"

namespace winapi {
namespace optical {

WriteSession::WriteSession(std::shared_ptr<Drive> drive, uint64_t sectors)
    : drive_(std::move(drive)),
      sector_count_(sectors),
      started_ms_(clock::MonotonicMilliseconds()) {}

WriteSession::~WriteSession() {
  if (!ended_) Abort();
}

DriveResult WriteSession::Write(const void* data, size_t size) {
  if (ended_) return DriveResult::kSessionEnded;
  if (partial_tail_ || (!data && size > 0)) {
    return DriveResult::kInvalidArgument;
  }
  if (size == 0) return DriveResult::kOk;
  uint64_t sectors = (size + kSectorSize - 1) / kSectorSize;
  if (sectors > sector_count_ - written_) return DriveResult::kTooLarge;

  const std::optional<uint64_t>& fail_at = drive_->description().fail_at;
  bool fails = fail_at && *fail_at >= written_ && *fail_at < written_ + sectors;
  uint64_t good_sectors = fails ? *fail_at - written_ : sectors;
  size_t good_bytes =
      static_cast<size_t>(std::min<uint64_t>(size, good_sectors * kSectorSize));
  size_t whole_bytes = good_bytes - good_bytes % kSectorSize;

  MediumStore* store = drive_->store_.get();
  DWORD error = store->Append(data, whole_bytes);
  if (error == ERROR_SUCCESS && whole_bytes < good_bytes) {
    // A last block that ends inside a sector: the sector is padded, as a
    // drive records whole sectors only.
    char sector[kSectorSize] = {};
    memcpy(sector, static_cast<const char*>(data) + whole_bytes,
           good_bytes - whole_bytes);
    error = store->Append(sector, kSectorSize);
    partial_tail_ = true;
  }
  if (error != ERROR_SUCCESS) {
    io_error_ = error;
    EndIncomplete();
    return DriveResult::kIoError;
  }
  written_ += good_sectors;
  Throttle();
  if (fails) {
    EndIncomplete();
    return DriveResult::kWriteFailed;
  }
  return DriveResult::kOk;
}

void WriteSession::Throttle() {
  uint64_t speed = drive_->speed();
  if (speed == 0) return;
  // Waits until the clock says the drive could have written this much: the
  // wait keeps the average rate right whatever the block size.
  uint64_t due_ms = written_ * 1000 / speed;
  uint64_t elapsed = clock::MonotonicMilliseconds() - started_ms_;
  if (due_ms > elapsed) clock::SleepMilliseconds(due_ms - elapsed);
}

DriveResult WriteSession::Finish(bool close) {
  if (ended_) return DriveResult::kSessionEnded;
  ended_ = true;
  StoredMedium result;
  result.state = close ? MediumState::kClosed : MediumState::kAppendable;
  result.used = written_;
  bool changed = written_ > 0;
  DWORD error = drive_->store_->EndWrite(changed, result);
  drive_->EndSession(changed, result.state, result.used);
  if (error != ERROR_SUCCESS) {
    io_error_ = error;
    return DriveResult::kIoError;
  }
  return DriveResult::kOk;
}

DriveResult WriteSession::Abort() {
  if (ended_) return DriveResult::kSessionEnded;
  EndIncomplete();
  return io_error_ == ERROR_SUCCESS ? DriveResult::kOk : DriveResult::kIoError;
}

void WriteSession::EndIncomplete() {
  ended_ = true;
  StoredMedium result;
  result.state = MediumState::kAppendable;
  result.used = written_;
  bool changed = written_ > 0;
  DWORD error = drive_->store_->EndWrite(changed, result);
  if (error != ERROR_SUCCESS && io_error_ == ERROR_SUCCESS) io_error_ = error;
  drive_->EndSession(changed, result.state, result.used);
}

}  // namespace optical
}  // namespace winapi
