/*
 * Serves a file or a block of memory as a run of equal-sized sectors, padding the tail of the last
 * one with zeros. Both sources round their byte size up to whole sectors and refuse a range that
 * reaches past that count, then fill the caller's buffer completely or return an error. A file
 * source reads on demand through a handle it owns, while a memory source works from its own copy.
 */
#include "iso9660/sector_source.h"

#include "iso9660/sector_size.h"

#include <errno.h>
#include <string.h>

#include <vector>

#include "native_file.h"

namespace iso9660 {
namespace {

constexpr uint64_t kSectorBytes = kSectorSize;

Status OutOfRange() {
  return Status(StatusCode::kInvalidArgument, "sectors beyond the source");
}

class FileSectors final : public SectorSource {
 public:
  FileSectors(native::Handle file, uint64_t bytes, std::string path)
      : file_(file), bytes_(bytes), path_(std::move(path)) {}
  // The object owns the handle from construction on, so nobody else may close it.
  ~FileSectors() override { native::Close(file_); }

  uint64_t sector_count() const override {
    // Rounds up: a single byte past a full sector adds one more sector, and an empty file has
    // none.
    return (bytes_ + kSectorBytes - 1) / kSectorBytes;
  }

  Status ReadSectors(uint64_t first, uint32_t count, void* buffer) override {
    // Testing `first` before subtracting keeps the unsigned difference from wrapping, and no sum
    // of `first` and `count` is formed that could overflow.
    if (first > sector_count() || count > sector_count() - first) {
      return OutOfRange();
    }
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t offset = first * kSectorBytes;
    size_t length = static_cast<size_t>(count * kSectorBytes);
    // A read may return fewer bytes than asked, so the loop goes on from where it stopped.
    while (length > 0) {
      size_t n = 0;
      if (const int err = native::ReadAt(file_, offset, out, length, &n)) {
        return Status(StatusCode::kMediaError,
                      "cannot read " + path_ + ": " + native::ErrorText(err), err);
      }
      if (n == 0) {  // the last partial sector, or a file cut meanwhile
        memset(out, 0, length);
        break;
      }
      out += n;
      offset += n;
      length -= n;
    }
    return Status();
  }

 private:
  const native::Handle file_;
  const uint64_t bytes_;
  const std::string path_;
};

class BytesSectors final : public SectorSource {
 public:
  // Copies the data, so the caller may free its block afterwards.
  BytesSectors(const void* data, size_t size)
      : bytes_(static_cast<const uint8_t*>(data),
               static_cast<const uint8_t*>(data) + size) {}

  uint64_t sector_count() const override {
    return (bytes_.size() + kSectorBytes - 1) / kSectorBytes;
  }

  Status ReadSectors(uint64_t first, uint32_t count, void* buffer) override {
    if (first > sector_count() || count > sector_count() - first) {
      return OutOfRange();
    }
    const uint64_t from = first * kSectorBytes;
    const uint64_t want = uint64_t{count} * kSectorBytes;
    // Ten bytes read as one sector give `have` = 10, and the rest of the sector is zeroed below.
    const uint64_t have = std::min<uint64_t>(want, bytes_.size() - from);
    memcpy(buffer, bytes_.data() + from, static_cast<size_t>(have));
    memset(static_cast<uint8_t*>(buffer) + have, 0,
           static_cast<size_t>(want - have));
    return Status();
  }

 private:
  const std::vector<uint8_t> bytes_;
};

}  // namespace

// `status` is written on success and failure alike, so it must not be null.
std::unique_ptr<SectorSource> OpenSectorFile(const std::string& path,
                                             Status* status) {
  native::Handle file = native::kNoHandle;
  if (const int err = native::OpenForReading(path, &file)) {
    *status = Status(err == ENOENT ? StatusCode::kNotFound : StatusCode::kIo,
                     "cannot open " + path + ": " + native::ErrorText(err), err);
    return nullptr;
  }
  // The size is taken once here and fixes the sector count for the life of the source.
  const uint64_t bytes = native::ReadableSize(file);
  *status = Status();
  return std::unique_ptr<SectorSource>(new FileSectors(file, bytes, path));
}

std::unique_ptr<SectorSource> MemorySectors(const void* data, size_t size) {
  return std::unique_ptr<SectorSource>(new BytesSectors(data, size));
}

}  // namespace iso9660
