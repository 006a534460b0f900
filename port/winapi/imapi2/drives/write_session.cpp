// One write to an emulated medium: block by block, throttled, with the
// failure fault, and an honest medium state however it ends.
#include <winapi/optical/write_session.h>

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

namespace {

// Pieces of a filled block: small enough to stay in the processor's caches
// between the read and the write, large enough that the calls cost little.
constexpr size_t kPieceSize = 64u << 10;

}  // namespace

DriveResult WriteSession::Admit(size_t size) const {
  if (ended_) return DriveResult::kSessionEnded;
  if (partial_tail_) return DriveResult::kInvalidArgument;
  if ((size + kSectorSize - 1) / kSectorSize > sector_count_ - written_) {
    return DriveResult::kTooLarge;
  }
  return DriveResult::kOk;
}

DriveResult WriteSession::Write(const void* data, size_t size) {
  if (!ended_ && !data && size > 0) return DriveResult::kInvalidArgument;
  DriveResult admitted = Admit(size);
  if (admitted != DriveResult::kOk || size == 0) return admitted;
  MediumStore* store = drive_->store_.get();
  return Land(size, [&](size_t good) { return store->Append(data, good); });
}

bool WriteSession::WriteFrom(int fd, uint64_t offset, size_t size,
                             DriveResult* result) {
  if (copies_refused_ || fd < 0 || size == 0 ||
      Admit(size) != DriveResult::kOk) {
    return false;
  }
  uint64_t sectors = (size + kSectorSize - 1) / kSectorSize;
  const std::optional<uint64_t>& fail_at = drive_->description().fail_at;
  if (fail_at && *fail_at >= written_ && *fail_at < written_ + sectors) {
    return false;
  }
  MediumStore* store = drive_->store_.get();
  if (written_ == 0 && offset == 0 && !offered_) {
    // A file that is this whole write (an image built for it) may become
    // the medium as it is; its blocks then still land one by one, so the
    // progress, the throttle, the fault and a cancel are as for a copy.
    offered_ = true;
    store->TakeOver(fd, sector_count_ * kSectorSize);
  }
  DWORD error = store->AppendFrom(fd, offset, size);
  if (error == ERROR_NOT_SUPPORTED) copies_refused_ = true;
  if (error != ERROR_SUCCESS) return false;
  // The copy cannot fail any more: the block's bytes are in.
  *result = Land(size, [](size_t) { return DWORD{ERROR_SUCCESS}; });
  return true;
}

bool WriteSession::WriteFilled(size_t size,
                               const std::function<bool(void*, size_t)>& fill,
                               DriveResult* result, const BlockFiles* files) {
  DriveResult admitted = Admit(size);
  if (admitted != DriveResult::kOk || size == 0) {
    *result = admitted;
    return true;
  }
  MediumStore* store = drive_->store_.get();
  piece_.resize(std::min(kPieceSize, size));
  for (size_t done = 0; done < size;) {
    if (files != nullptr && !copies_refused_) {
      uint64_t offset = 0;
      size_t in_file = 0;
      const int fd = files->find(size - done, &offset, &in_file);
      if (fd >= 0 && in_file > 0 && in_file <= size - done) {
        const DWORD copied = store->StageFrom(fd, offset, in_file);
        if (copied == ERROR_SUCCESS) {
          if (!files->skip(in_file)) {
            store->CommitStaged(0);
            return false;
          }
          done += in_file;
          continue;
        }
        if (copied == ERROR_NOT_SUPPORTED) copies_refused_ = true;
      }
    }
    size_t n = std::min(piece_.size(), size - done);
    if (!fill(piece_.data(), n)) {
      store->CommitStaged(0);
      return false;
    }
    // A failing medium is told only with the whole block in hand, as Write
    // tells it; the Stage answers it again then.
    store->Stage(piece_.data(), n);
    done += n;
  }
  *result = Land(size, [&](size_t good) { return store->CommitStaged(good); });
  return true;
}

DriveResult WriteSession::Land(size_t size,
                               const std::function<DWORD(size_t)>& put) {
  uint64_t sectors = (size + kSectorSize - 1) / kSectorSize;
  const std::optional<uint64_t>& fail_at = drive_->description().fail_at;
  bool fails = fail_at && *fail_at >= written_ && *fail_at < written_ + sectors;
  uint64_t good_sectors = fails ? *fail_at - written_ : sectors;
  size_t good_bytes =
      static_cast<size_t>(std::min<uint64_t>(size, good_sectors * kSectorSize));

  MediumStore* store = drive_->store_.get();
  DWORD error = put(good_bytes);
  if (error == ERROR_SUCCESS && good_bytes % kSectorSize != 0) {
    // A last block that ends inside a sector: the sector is padded, as a
    // drive records whole sectors only.
    const char zeros[kSectorSize] = {};
    error = store->Append(zeros, kSectorSize - good_bytes % kSectorSize);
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
