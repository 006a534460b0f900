// Where an emulated medium keeps its data and its state between processes.
//
// A file store keeps the sectors in the image file and the state in
// "<image>.state" beside it, replaced atomically (winapi/atomic_replace.h),
// so a later process, or one reading while this one
// writes, sees either the old state or the new one. A memory store keeps
// both in the object (descriptions without an image).
//
// Not thread-safe: the drive serialises reads, and writes happen only
// inside a write session, which the drive keeps exclusive.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2_DRIVES_MEDIUM_STORE_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2_DRIVES_MEDIUM_STORE_H_

#include <windows.h>
#include <stdint.h>

#include <memory>
#include <string>

#include <winapi/optical/drive_description.h>

namespace winapi {
namespace optical {

struct StoredMedium {
  MediumState state = MediumState::kBlank;
  uint64_t used = 0;  // sectors
};

class MediumStore {
 public:
  static std::unique_ptr<MediumStore> Create(
      const DriveDescription& description);
  virtual ~MediumStore() = default;

  // The medium's state now: a missing or empty image is a new blank medium;
  // a saved state of the same kind of medium that the image still covers is
  // what an earlier write left; otherwise the image's sectors were written,
  // in the description's state when it names one, else appendable when the
  // image shows a write broken off and closed when it does not.
  virtual StoredMedium Load() = 0;

  // A write from sector 0 begins; nothing on the medium changes before the
  // first Append.
  virtual DWORD BeginWrite() = 0;
  // Appends bytes after those of this write (buffered).
  virtual DWORD Append(const void* data, size_t size) = 0;
  // Appends `size` bytes of the POSIX file `fd` from `offset`, copied by
  // the kernel without passing through this process. All or nothing: when
  // it fails nothing is appended, and what a broken-off copy left in the
  // image is overwritten by the next appends or cut off at the end.
  // ERROR_NOT_SUPPORTED when no copy of this write can go so (a memory
  // store, a source that is no regular file, the kernel refuses these two
  // files); any other failure (ERROR_HANDLE_EOF: the source holds fewer
  // bytes) concerns these bytes only. Either way the caller can append them
  // the ordinary way, which then meets and reports any lasting fault.
  virtual DWORD AppendFrom(int fd, uint64_t offset, size_t size) = 0;
  // Offers the whole of the regular file `fd`, exactly `size` bytes, as
  // this write's data, before anything is appended. A file store may adopt
  // the file (a second name for it on the image's file system, which
  // becomes the image's name when the write ends whole) instead of copying
  // it; the AppendFrom calls of the file's bytes, in order, then only count
  // them. Any other append, or a write that ends short, first copies what
  // was counted. ERROR_SUCCESS when adopted, else the write simply goes on
  // the ordinary way.
  virtual DWORD TakeOver(int fd, uint64_t size) {
    (void)fd;
    (void)size;
    return ERROR_NOT_SUPPORTED;
  }
  // A block in pieces: Stage puts each piece after the last, beyond the
  // appended bytes, so that it may leave for the image at once, and
  // CommitStaged(n) then appends the first `n` staged bytes and drops the
  // rest (0: drops them all, as when the block never came whole). Nothing
  // else is called between the two. A failure of Stage is also the answer
  // of the commit.
  virtual DWORD Stage(const void* data, size_t size) = 0;
  // Stage for `size` bytes of the POSIX file `fd` from `offset`, copied by
  // the kernel. Nothing is staged when it fails, and the caller stages
  // the bytes the ordinary way: ERROR_NOT_SUPPORTED when no copy of this
  // write can go so (a memory store, files the kernel does not copy
  // between), ERROR_BUSY for a write's first block, which waits in memory.
  virtual DWORD StageFrom(int fd, uint64_t offset, size_t size) {
    (void)fd;
    (void)offset;
    (void)size;
    return ERROR_NOT_SUPPORTED;
  }
  virtual DWORD CommitStaged(size_t size) = 0;
  // The write ends. With `changed`, the medium keeps exactly the bytes
  // appended and `result` is saved as its state (nothing appended, as after
  // an erase: the image is replaced by an empty file, so any other name of
  // its old file keeps the data); without it (nothing was appended) the medium is left alone. The first failure of the write's
  // appends, or of this end, is the answer.
  virtual DWORD EndWrite(bool changed, const StoredMedium& result) = 0;

  // Reads `size` bytes at `offset`; bytes past the data read as zeros.
  virtual DWORD ReadAt(uint64_t offset, void* buffer, size_t size) = 0;

  // Where the tray was left ("<image>.tray"), so that the next process
  // finds it there: 1 open, 0 closed, -1 never recorded (the description
  // holds). A memory store records nothing.
  virtual int LoadTrayOpen() const = 0;
  virtual void SaveTrayOpen(bool open) = 0;
};

}  // namespace optical
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2_DRIVES_MEDIUM_STORE_H_
