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

#include <functional>
#include <memory>
#include <vector>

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

  // Write for a block that lies in a POSIX file: `size` bytes of `fd` from
  // `offset`, copied into the medium by the kernel without passing through
  // this process. True when it took the block, with the answer Write would
  // have given in `result`. False when it did nothing; the caller then reads
  // the block itself and hands it to Write, which also answers every fault
  // the copy met. So it is for: a medium without an image file, files the
  // kernel does not copy between (after that no block of the session
  // tries), a file shorter than the block, a block Write refuses, and the
  // block that meets fail_at, which the drive fails only with all of its
  // data in hand, as a Write.
  bool WriteFrom(int fd, uint64_t offset, size_t size, DriveResult* result);

  // Write for a block that arrives in pieces: `fill(buffer, n)` is asked for
  // the block's next `n` bytes until all `size` are in. The pieces leave for
  // the medium as they come, so that the bytes of a large block pass the
  // processor's caches once instead of waiting in a buffer of the block's
  // size, but they count only when the block is whole. When `fill` answers
  // false the call does too, and the session is as it was before it (the
  // caller knows why it failed). Otherwise true, with the answer Write would
  // have given for the whole block in `result`.
  //
  // With `files`, bytes of the block that lie in a POSIX file are copied
  // from it by the kernel instead: at each piece `files->find(left, &offset,
  // &n)` names the file (-1: fill the piece) and at most `left` of its bytes
  // from `offset`; once they are in, `files->skip(n)` moves the source past
  // them (false: the call fails as for `fill`). A copy that does not go is
  // filled instead.
  struct BlockFiles {
    std::function<int(size_t left, uint64_t* offset, size_t* size)> find;
    std::function<bool(size_t size)> skip;
  };
  bool WriteFilled(size_t size, const std::function<bool(void*, size_t)>& fill,
                   DriveResult* result, const BlockFiles* files = nullptr);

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
  // Write's answer to a block of `size` bytes it does not take (the session
  // ended, a block after the padded one, too many sectors), else kOk.
  DriveResult Admit(size_t size) const;
  // What every kind of write does once a whole block of `size` bytes is in
  // hand: `store(good)` hands the medium the block's first `good` bytes
  // (all of it, or the sectors before fail_at), then a block that ends
  // inside a sector is padded, the sectors count, and the fault and the
  // throttle take their turn.
  DriveResult Land(size_t size, const std::function<DWORD(size_t)>& store);
  void Throttle();

  const std::shared_ptr<Drive> drive_;
  const uint64_t sector_count_;
  const uint64_t started_ms_;
  uint64_t written_ = 0;
  bool partial_tail_ = false;
  bool ended_ = false;
  bool copies_refused_ = false;
  bool offered_ = false;  // the source file was offered for take-over
  std::vector<unsigned char> piece_;
  DWORD io_error_ = ERROR_SUCCESS;
};

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_OPTICAL_WRITE_SESSION_H_
