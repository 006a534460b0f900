// One write of data to an emulated drive's medium, from sector 0, opened by
// Drive::BeginWrite. The data writer hands it the stream block by block.
//
// The session ends with Finish, Abort, or a failing Write; the drive's
// medium then tells what happened:
//  - Finish(close): closed, or appendable, with the sectors written.
//  - Abort, a write failure, or the session dropped without Finish: what
//    was written stays. A medium of which sectors were written is no longer
//    blank: it is appendable (an unclosed session) with the sectors that
//    reached it. When no sector was written the medium is as it was.
// Saved state and image are updated at the end, so a later process sees
// the outcome. Not thread-safe: one thread drives a session.
#ifndef ZARAZOD_PORT_WINAPI_OPTICAL_WRITE_SESSION_H_
#define ZARAZOD_PORT_WINAPI_OPTICAL_WRITE_SESSION_H_

#include <windows.h>
#include <stdint.h>

#include <memory>

#include <winapi/optical/drive_result.h>

namespace winapi {
namespace optical {

class Drive;

class WriteSession final {
 public:
  ~WriteSession();  // Abort() unless the session has ended
  WriteSession(const WriteSession&) = delete;
  WriteSession& operator=(const WriteSession&) = delete;

  // The first sector of the session (0) and the number announced.
  uint64_t start_lba() const { return 0; }
  uint64_t sector_count() const { return sector_count_; }
  uint64_t sectors_written() const { return written_; }
  // The sector the next Write starts at.
  uint64_t next_lba() const { return written_; }
  bool ended() const { return ended_; }

  // Writes `size` bytes at next_lba(). Blocks are whole sectors, except that
  // the last block may end inside one (it is padded with zeros; a Write
  // after it is kInvalidArgument). Waits on the port clock as the drive's
  // speed demands. kTooLarge past the announced sectors; kWriteFailed when
  // the block reaches fail_at (the sectors before it are written and the
  // session ends); kIoError (with io_error()) when the image fails, which
  // ends the session too; kSessionEnded after the end.
  DriveResult Write(const void* data, size_t size);

  // Ends the session: the medium closed (`close`) or left appendable.
  // kIoError when the data could not be stored (the medium then records
  // what reached it, as after Abort).
  DriveResult Finish(bool close);
  // Ends the session, keeping what was written.
  DriveResult Abort();

  DWORD io_error() const { return io_error_; }

 private:
  friend class Drive;
  WriteSession(std::shared_ptr<Drive> drive, uint64_t sectors);

  // Ends with the medium appendable (or unchanged when nothing was written).
  void EndIncomplete();
  void Throttle();

  const std::shared_ptr<Drive> drive_;
  const uint64_t sector_count_;
  const uint64_t started_ms_;
  uint64_t written_ = 0;
  bool partial_tail_ = false;
  bool ended_ = false;
  DWORD io_error_ = ERROR_SUCCESS;
};

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_OPTICAL_WRITE_SESSION_H_
