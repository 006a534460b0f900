// Writing through libburn: BurnDevice::BeginWrite and the session that
// feeds libburn's writing thread.
//
// libburn pulls the track's data from a socket; the session pushes each
// block into the other end. When libburn stops (a failure, a cancel) it
// stops reading, which the session notices by asking the drive's status
// while its pushes wait.
#include "burn_device.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>
#include <thread>

#include <libburn/libburn.h>

// libburn puts its C declarations in this namespace for C++.
using namespace burn;  // NOLINT

#include <winapi/errors.h>

#include "burn_library.h"

namespace winapi {
namespace optical {
namespace {

// The socket's buffer stands between the host's stream and the drive: a
// drive must not run dry while the stream catches up.
constexpr int kFeedBuffer = 4 << 20;
constexpr int kPollMs = 50;
// Attempts 10 ms apart to start libburn's writing thread: after a failed
// write its thread of the write before takes about half a second to end.
constexpr int kStartTries = 500;
// Pieces in which a block is asked of the caller.
constexpr size_t kFillPiece = 64 * 1024;

// libburn names a failed write(2) of a pseudo-drive in its text only; a
// full file system is the one worth telling apart.
int ErrnoNamedIn(const std::string& text) {
  for (int error : {ENOSPC, EFBIG, EDQUOT}) {
    if (text.find(strerror(error)) != std::string::npos) return error;
  }
  return 0;
}

void WaitUntilIdle(burn_drive* drive) {
  while (burn_drive_get_status(drive, nullptr) != BURN_DRIVE_IDLE) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class BurnSession final : public DeviceSession {
 public:
  BurnSession(std::shared_ptr<BurnDevice> device,
              std::unique_ptr<BurnGrab> grab, int lock_fd, int feed_fd,
              burn_disc* disc, uint64_t sectors)
      : device_(std::move(device)),
        grab_(std::move(grab)),
        lock_fd_(lock_fd),
        feed_fd_(feed_fd),
        disc_(disc),
        sector_count_(sectors) {}

  ~BurnSession() override {
    if (!ended_) Abort();
  }

  uint64_t sectors_written() const override { return written_; }
  // What libburn reports as written; the rest waits in the socket, in
  // libburn and in the drive's buffer.
  uint64_t sectors_on_medium() const override {
    if (ended_) return written_;
    burn_progress progress;
    memset(&progress, 0, sizeof progress);
    switch (burn_drive_get_status(grab_->drive(), &progress)) {
      case BURN_DRIVE_WRITING:
        return progress.sector > 0
                   ? std::min<uint64_t>(static_cast<uint64_t>(progress.sector),
                                        written_)
                   : 0;
      case BURN_DRIVE_SPAWNING:
      case BURN_DRIVE_WRITING_LEADIN:
      case BURN_DRIVE_WRITING_PREGAP:
      case BURN_DRIVE_FORMATTING:
        return 0;
      default:  // the data is through; the track or session is being closed
        return written_;
    }
  }
  bool ended() const override { return ended_; }
  DWORD io_error() const override { return io_error_; }
  std::string failure_text() const override { return failure_text_; }

  // libburn reads the data itself; blocks always come through WriteFilled.
  bool WriteFrom(int, uint64_t, size_t, DriveResult*) override {
    return false;
  }

  bool WriteFilled(size_t size, const std::function<bool(void*, size_t)>& fill,
                   DriveResult* result,
                   const WriteSession::BlockFiles* /*files*/) override {
    if (ended_) {
      *result = DriveResult::kSessionEnded;
      return true;
    }
    const uint64_t left = (sector_count_ - written_) * kSectorSize;
    if (partial_tail_ || size == 0) {
      *result = DriveResult::kInvalidArgument;
      return true;
    }
    if (size > left) {
      *result = DriveResult::kTooLarge;
      return true;
    }
    const size_t sectors = (size + kSectorSize - 1) / kSectorSize;
    block_.assign(sectors * kSectorSize, 0);
    for (size_t at = 0; at < size;) {
      const size_t n = std::min(kFillPiece, size - at);
      if (!fill(block_.data() + at, n)) return false;
      at += n;
    }
    const bool sent = Send(block_.data(), block_.size());
    // What libburn remarked meanwhile reaches the log while the write
    // goes on; its failures wait for the end, which names them.
    DrainBurnMessages(device_->message_name(), &failures_);
    if (!sent) {
      *result = End(false);
      if (*result == DriveResult::kOk) *result = DriveResult::kWriteFailed;
      return true;
    }
    written_ += sectors;
    partial_tail_ = size % kSectorSize != 0;
    *result = DriveResult::kOk;
    return true;
  }

  DriveResult Finish(bool) override {
    if (ended_) return DriveResult::kSessionEnded;
    // The medium is closed or not as the options said at the start.
    return End(false);
  }

  DriveResult Abort() override {
    if (ended_) return DriveResult::kSessionEnded;
    End(true);
    return DriveResult::kOk;
  }

 private:
  // Pushes bytes to libburn; false when libburn stopped taking them.
  bool Send(const unsigned char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
      const ssize_t sent =
          send(feed_fd_, data + done, size - done, MSG_NOSIGNAL);
      if (sent > 0) {
        done += static_cast<size_t>(sent);
        continue;
      }
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK &&
          errno != EINTR) {
        return false;
      }
      pollfd wait = {feed_fd_, POLLOUT, 0};
      if (poll(&wait, 1, kPollMs) == 0 &&
          burn_drive_get_status(grab_->drive(), nullptr) == BURN_DRIVE_IDLE) {
        return false;
      }
    }
    return true;
  }

  // Ends the write (cancelled or not), lets the drive go, and says how it
  // went.
  DriveResult End(bool cancel) {
    burn_drive* drive = grab_->drive();
    if (cancel) burn_drive_cancel(drive);
    // End of data: libburn finishes the track (or notices the cancel).
    shutdown(feed_fd_, SHUT_WR);
    WaitUntilIdle(drive);
    const bool well = !cancel && burn_drive_wrote_well(drive) == 1 &&
                      written_ == sector_count_;
    close(feed_fd_);
    burn_disc_free(disc_);
    grab_->Release(false, &failures_);
    if (lock_fd_ >= 0) close(lock_fd_);
    ended_ = true;
    DrainBurnMessages(device_->message_name(), &failures_);
    const BurnFailure& failure = failures_;
    device_->EndWrite();
    if (well || cancel) return DriveResult::kOk;
    failure_text_ = failure.text;
    const int os_errno = failure.os_errno != 0 ? failure.os_errno
                                               : ErrnoNamedIn(failure.text);
    if (os_errno != 0) {
      io_error_ = Win32FromErrno(os_errno);
      return DriveResult::kIoError;
    }
    return DriveResult::kWriteFailed;
  }

  const std::shared_ptr<BurnDevice> device_;
  const std::unique_ptr<BurnGrab> grab_;
  const int lock_fd_;
  const int feed_fd_;
  burn_disc* const disc_;
  const uint64_t sector_count_;
  uint64_t written_ = 0;
  bool partial_tail_ = false;
  bool ended_ = false;
  DWORD io_error_ = ERROR_SUCCESS;
  std::string failure_text_;
  // libburn's failures drained so far.
  BurnFailure failures_;
  std::vector<unsigned char> block_;
};

// One data track (mode 1) that reads `bytes` from `fd`; null on failure.
// libburn reads the socket itself, without a fifo thread of its own: one
// that outlived a cancelled write kept the drive busy for every write after.
burn_disc* OneTrackDisc(int fd, uint64_t bytes) {
  burn_source* data = burn_fd_source_new(fd, -1, static_cast<off_t>(bytes));
  if (data == nullptr) return nullptr;
  burn_track* track = burn_track_create();
  burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
  const bool sourced = burn_track_set_source(track, data) == BURN_SOURCE_OK;
  burn_source_free(data);
  burn_session* session = burn_session_create();
  burn_session_add_track(session, track, BURN_POS_END);
  burn_track_free(track);
  burn_disc* disc = burn_disc_create();
  burn_disc_add_session(disc, session, BURN_POS_END);
  burn_session_free(session);
  if (!sourced) {
    burn_disc_free(disc);
    return nullptr;
  }
  return disc;
}

// Brings a rewritable medium to where a write from sector 0 can start.
void PrepareMedium(burn_drive* drive, const MediumInfo& medium,
                   bool overwrite) {
  if (IsOverwriteOnlyProfile(medium.profile)) {
    int status = 0;
    off_t size = 0;
    unsigned block_size = 0;
    int formats = 0;
    if (burn_disc_get_formats(drive, &status, &size, &block_size, &formats) ==
            1 &&
        status == BURN_FORMAT_IS_UNFORMATTED) {
      burn_disc_format(drive, 0, 0);
      WaitUntilIdle(drive);
    }
  } else if (overwrite && medium.state != MediumState::kBlank) {
    burn_disc_erase(drive, 1);
    WaitUntilIdle(drive);
  }
}

}  // namespace

DriveResult BurnDevice::BeginWrite(uint64_t sectors, const WriteOptions& options,
                                   std::unique_ptr<DeviceSession>* session) {
  std::lock_guard<std::mutex> hold(lock_);
  if (writing_) return DriveResult::kSessionActive;
  refusal_text_.clear();
  if (sectors == 0) return DriveResult::kInvalidArgument;
  // libburn does not lock a pseudo-drive's file; this lock keeps two writers
  // (of this process or others) off it.
  int lock_fd = -1;
  if (pseudo_) {
    lock_fd = open(data_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_fd < 0) return DriveResult::kInvalidDevice;
    if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
      close(lock_fd);
      return DriveResult::kInUse;
    }
  }
  auto fail = [&](DriveResult result) {
    if (lock_fd >= 0) close(lock_fd);
    return result;
  };
  std::unique_ptr<BurnGrab> grab;
  const DriveResult grabbed = GrabLocked(false, &grab);
  if (grabbed != DriveResult::kOk) {
    refusal_text_ = grab_failure_;
    return fail(grabbed);
  }
  LookLocked(*grab);
  looked_ = true;
  looked_at_ = std::chrono::steady_clock::now();
  const MediumInfo medium = medium_;
  if (!medium.present) return fail(DriveResult::kNoMedium);
  if (!IsWritableProfile(medium.profile) ||
      std::find(profiles_.begin(), profiles_.end(), medium.profile) ==
          profiles_.end()) {
    return fail(DriveResult::kMediumIncompatible);
  }
  const bool from_start = medium.state == MediumState::kBlank ||
                          (IsRewritableProfile(medium.profile) &&
                           options.overwrite);
  if (!from_start) return fail(DriveResult::kMediumNotBlank);
  const uint64_t room = medium.state == MediumState::kBlank
                            ? medium.free_sectors()
                            : medium.capacity;
  if (sectors > room) return fail(DriveResult::kTooLarge);

  burn_drive* drive = grab->drive();
  if (!pseudo_) PrepareMedium(drive, medium, options.overwrite);

  int feed[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, feed) != 0) {
    return fail(DriveResult::kInvalidDevice);
  }
  fcntl(feed[0], F_SETFL, fcntl(feed[0], F_GETFL) | O_NONBLOCK);
  // As large as the system lets it be; a smaller one only slows the feed.
  setsockopt(feed[0], SOL_SOCKET, SO_SNDBUF, &kFeedBuffer, sizeof kFeedBuffer);
  // The source owns libburn's end of the socket from here on.
  burn_disc* disc = OneTrackDisc(feed[1], sectors * kSectorSize);
  if (disc == nullptr) {
    close(feed[0]);
    return fail(DriveResult::kInvalidDevice);
  }
  burn_write_opts* opts = burn_write_opts_new(drive);
  burn_write_opts_set_perform_opc(opts, 0);
  burn_write_opts_set_underrun_proof(opts, 1);
  const bool random_access = IsOverwriteOnlyProfile(medium.profile);
  // Sessions after the first exist only on sequential media.
  burn_write_opts_set_multi(opts,
                            !random_access && !pseudo_ && !options.close);
  if (random_access) burn_write_opts_set_start_byte(opts, 0);
  char reasons[BURN_REASONS_LEN] = "";
  if (burn_write_opts_auto_write_type(opts, disc, reasons, 0) ==
      BURN_WRITE_NONE) {
    burn_write_opts_free(opts);
    burn_disc_free(disc);
    close(feed[0]);
    const std::string failures = DrainBurnMessages(message_name()).text;
    refusal_text_ = reasons;
    if (!failures.empty()) {
      refusal_text_ += (refusal_text_.empty() ? "" : "; ") + failures;
    }
    return fail(DriveResult::kMediumIncompatible);
  }
  // libburn starts its writing thread at once (the drive is no longer idle)
  // or refuses at once. It refuses while the thread of the write before,
  // though the drive is idle again, has not yet ended: that is soon over.
  for (int tries = 0;; ++tries) {
    burn_disc_write(opts, disc);
    if (burn_drive_get_status(drive, nullptr) != BURN_DRIVE_IDLE) break;
    refusal_text_ = DrainBurnMessages(message_name()).text;
    if (tries == kStartTries) {
      burn_write_opts_free(opts);
      burn_disc_free(disc);
      close(feed[0]);
      return fail(DriveResult::kInvalidDevice);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  burn_write_opts_free(opts);
  writing_ = true;
  medium_.writing = true;
  session->reset(new BurnSession(shared_from_this(), std::move(grab), lock_fd,
                                 feed[0], disc, sectors));
  return DriveResult::kOk;
}

std::string BurnDevice::refusal_text() const {
  std::lock_guard<std::mutex> hold(lock_);
  return refusal_text_;
}

void BurnDevice::EndWrite() {
  std::lock_guard<std::mutex> hold(lock_);
  writing_ = false;
  ++writes_;
  looked_ = false;
}

}  // namespace optical
}  // namespace winapi
