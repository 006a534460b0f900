/*
 * Writes an image to a file or device block by block, in ascending order. Each block is assembled
 * in one buffer from metadata, zeros and file data, except that long pieces of file data may be
 * copied by the kernel straight to the target. Blocks of zeros are skipped in regular files and
 * become holes once the final size is set. Progress is reported after each block and may stop the
 * work.
 */
#include "iso9660/image_file_writer.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "native_file.h"

namespace iso9660 {
namespace {

// Pieces of file data at least this long go through a kernel copy where
// the system has one; below it one read into the block buffer costs less.
constexpr size_t kDirectCopyMin = 256 * 1024;

Status WriteFailure(const std::string& path, int err) {
  return Status(native::IsNoSpace(err) ? StatusCode::kNoSpace : StatusCode::kIo,
                "cannot write " + path + ": " + native::ErrorText(err), err);
}

// Whether the descriptor a kernel copy read from still holds `size` bytes.
bool SameSize(int descriptor, uint64_t size) {
  native::Info st;
  return native::StatOpen(descriptor, &st) == 0 && st.size == size;
}

// Owns the output handle. Open comes first and Finish last; on an early return the destructor
// closes the handle but leaves the partly written file in place.
class Target {
 public:
  explicit Target(std::string path) : path_(std::move(path)) {}
  ~Target() {
    if (file_ != native::kNoHandle) native::Close(file_);
  }

  Status Open(bool overwrite) {
    if (const int err = native::OpenForWriting(path_, overwrite, &file_)) {
      file_ = native::kNoHandle;
      if (err == EEXIST) {
        return Status(StatusCode::kExists, path_ + " exists", err);
      }
      return Status(err == ENOENT ? StatusCode::kNotFound : StatusCode::kIo,
                    "cannot create " + path_ + ": " + native::ErrorText(err), err);
    }
    native::Info st;
    // If the status query fails the target counts as not regular: zeros are then written out and
    // no size is set.
    regular_ = native::StatOpen(file_, &st) == 0 && st.regular;
    return Status();
  }

  Status Write(const uint8_t* data, size_t length, uint64_t offset) {
    // One call may write less than asked, so go on from where it stopped.
    while (length > 0) {
      size_t n = 0;
      if (const int err = native::WriteAt(file_, offset, data, length, &n)) {
        return WriteFailure(path_, err);
      }
      data += n;
      length -= n;
      offset += n;
    }
    return Status();
  }

  // Copies in the kernel. Returns false (and leaves nothing to undo) when
  // the file systems cannot, so that the caller falls back to reading.
  bool Copy(int from, uint64_t from_offset, uint64_t to_offset, size_t length,
            Status* status) {
    *status = Status();
    // One refusal turns kernel copies off for the rest of the image, whatever source comes next.
    if (!copy_works_) return false;
    uint64_t in = from_offset;
    uint64_t out = to_offset;
    while (length > 0) {
      size_t n = 0;
      if (const int err = native::CopyRange(from, in, file_, out, length, &n)) {
        if (err == EXDEV || err == EINVAL || err == ENOSYS ||
            err == EOPNOTSUPP || err == EBADF || err == EPERM) {
          // Falling back is possible only while nothing has been copied. After the first bytes the
          // same error codes are reported as a write failure.
          if (out == to_offset) {
            copy_works_ = false;
            return false;
          }
        }
        *status = WriteFailure(path_, err);
        return true;
      }
      // No error and no bytes means the source ended before the length the layout recorded.
      if (n == 0) {
        *status = Status(StatusCode::kSourceChanged,
                         "a source file shrank while the image was written");
        return true;
      }
      in += n;
      out += n;
      length -= n;
    }
    return true;
  }

  // Holes stand for the zeros never written: the image's size is set at
  // the end (a device or pipe target has no size to set).
  Status Finish(uint64_t size) {
    if (regular_) {
      if (const int err = native::SetSize(file_, size)) return WriteFailure(path_, err);
    }
    const int closed = native::Close(file_);
    // Cleared before the result is looked at, so that the destructor never closes the handle a
    // second time. A close error still fails the write, since some systems report delayed write
    // errors only then.
    file_ = native::kNoHandle;
    if (closed != 0) return WriteFailure(path_, closed);
    return Status();
  }

  bool regular() const { return regular_; }

 private:
  const std::string path_;
  native::Handle file_ = native::kNoHandle;
  bool regular_ = false;
  bool copy_works_ = true;
};

}  // namespace

Status WriteImageFile(const Image& image, const std::string& path,
                      const WriteFileOptions& options,
                      const WriteProgress& progress) {
  Target target(path);
  Status status = target.Open(options.overwrite);
  if (!status.ok()) return status;

  // A block size of zero would never advance the loop, so it counts as one sector.
  const uint32_t block_sectors = std::max<uint32_t>(options.block_sectors, 1);
  const uint64_t block_bytes = uint64_t{block_sectors} * kSectorSize;
  const uint64_t total_bytes = image.size_bytes();
  const uint64_t total_sectors = image.sector_count();
  const uint64_t meta = image.metadata_bytes();
  DirectoryScratch scratch;
  const std::vector<FileExtent>& extents = image.extents();
  std::vector<uint8_t> buffer(static_cast<size_t>(block_bytes));
  size_t next_extent = 0;
  DataSource* open_source = nullptr;
  auto release = [&open_source]() {
    if (open_source) open_source->Release();
    open_source = nullptr;
  };

  // With 2,048-byte sectors, blocks of 32 sectors and an image of 100, this makes three blocks of
  // 65,536 bytes and a last one of 8,192.
  for (uint64_t block = 0; block < total_bytes; block += block_bytes) {
    const uint64_t end = std::min(total_bytes, block + block_bytes);
    // Bytes [pending, cursor) of this block wait in `buffer`.
    uint64_t cursor = block, pending = block;
    // A byte's place in `buffer` is its image position minus `block`, also after a kernel copy has
    // left a stretch of the buffer unused.
    auto flush = [&]() -> Status {
      Status s;
      if (cursor > pending) {
        s = target.Write(buffer.data() + (pending - block),
                         static_cast<size_t>(cursor - pending), pending);
      }
      pending = cursor;
      return s;
    };
    auto zeros_to = [&](uint64_t to) {
      memset(buffer.data() + (cursor - block), 0,
             static_cast<size_t>(to - cursor));
      cursor = to;
    };
    if (cursor < meta) {
      const uint64_t to = std::min<uint64_t>(end, meta);
      image.ReadMetadata(cursor, buffer.data(), static_cast<size_t>(to - cursor), &scratch);
      cursor = to;
    }
    while (cursor < end) {
      // next_extent only moves forward, which relies on the extents being sorted and not
      // overlapping.
      if (next_extent == extents.size() ||
          extents[next_extent].first_byte >= end) {
        zeros_to(end);
        break;
      }
      const FileExtent& extent = extents[next_extent];
      if (cursor < extent.first_byte) zeros_to(extent.first_byte);
      const uint64_t in_file = cursor - extent.first_byte;
      const uint64_t piece_end = std::min(end, extent.first_byte + extent.size);
      const size_t piece = static_cast<size_t>(piece_end - cursor);
      DataSource* source = extent.source.get();
      if (open_source != source) {
        release();
        open_source = source;
      }
      bool copied = false;
      // The piece counts, not the file: 300 KiB starting 900 KiB into a 1 MiB block splits into
      // 124 and 176 KiB, and both go through the buffer.
      if (piece >= kDirectCopyMin) {
        const int fd = source->NativeDescriptor(&status);
        if (!status.ok()) return status;
        if (fd >= 0) {
          // The copy bypasses the buffer, so what waits there is written first. Moving `pending`
          // past the copied piece afterwards keeps a later flush from overwriting it with stale
          // buffer contents.
          status = flush();
          if (!status.ok()) return status;
          copied = target.Copy(fd, in_file, cursor, piece, &status);
          if (!status.ok()) return status;
          // A source that grew would still copy without an error, so its size is compared once its
          // last piece is done.
          if (copied && piece_end == extent.first_byte + extent.size &&
              !SameSize(fd, extent.size)) {
            return Status(StatusCode::kSourceChanged,
                          "a source file changed size while the image was "
                          "written");
          }
          if (copied) {
            cursor += piece;
            pending = cursor;
          }
        }
      }
      if (!copied) {
        status = source->ReadAt(in_file, buffer.data() + (cursor - block),
                                piece);
        if (!status.ok()) return status;
        cursor += piece;
      }
      if (piece_end == extent.first_byte + extent.size) {
        release();
        ++next_extent;
      }
    }
    // A block of zeros is left as a hole in a regular file.
    bool all_zero = false;
    // The buffer describes the whole block only if nothing was flushed or copied out of it. Blocks
    // that begin inside the metadata are written even when zero.
    if (target.regular() && pending == block && cursor == end &&
        block >= meta) {
      const uint8_t* b = buffer.data();
      const size_t n = static_cast<size_t>(end - block);
      // Comparing the block with itself shifted by one byte shows that each byte equals the next;
      // with the first one zero, all are. For 0, 0, 5 the second pair differs.
      all_zero = b[0] == 0 && memcmp(b, b + 1, n - 1) == 0;
    }
    if (all_zero) {
      pending = cursor;
    } else {
      status = flush();
      if (!status.ok()) return status;
    }
    const uint32_t sectors = static_cast<uint32_t>((end - block) / kSectorSize);
    // The callback gets this block's sectors, the sectors done so far and the total; returning
    // false aborts.
    if (progress && !progress(sectors, end / kSectorSize, total_sectors)) {
      release();
      return Status(StatusCode::kAborted, "image writing stopped by the caller");
    }
  }
  release();
  return target.Finish(total_bytes);
}

}  // namespace iso9660
