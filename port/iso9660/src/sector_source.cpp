#include "iso9660/sector_source.h"

#include "iso9660/sector_size.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace iso9660 {
namespace {

constexpr uint64_t kSectorBytes = kSectorSize;

Status OutOfRange() {
  return Status(StatusCode::kInvalidArgument, "sectors beyond the source");
}

class FileSectors final : public SectorSource {
 public:
  FileSectors(int fd, uint64_t bytes, std::string path)
      : fd_(fd), bytes_(bytes), path_(std::move(path)) {}
  ~FileSectors() override { close(fd_); }

  uint64_t sector_count() const override {
    return (bytes_ + kSectorBytes - 1) / kSectorBytes;
  }

  Status ReadSectors(uint64_t first, uint32_t count, void* buffer) override {
    if (first > sector_count() || count > sector_count() - first) {
      return OutOfRange();
    }
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t offset = first * kSectorBytes;
    size_t length = static_cast<size_t>(count * kSectorBytes);
    while (length > 0) {
      const ssize_t n = pread(fd_, out, length, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        return Status(StatusCode::kMediaError,
                      "cannot read " + path_ + ": " + strerror(err), err);
      }
      if (n == 0) {  // the last partial sector, or a file cut meanwhile
        memset(out, 0, length);
        break;
      }
      out += n;
      offset += static_cast<uint64_t>(n);
      length -= static_cast<size_t>(n);
    }
    return Status();
  }

 private:
  const int fd_;
  const uint64_t bytes_;
  const std::string path_;
};

class BytesSectors final : public SectorSource {
 public:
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

std::unique_ptr<SectorSource> OpenSectorFile(const std::string& path,
                                             Status* status) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    *status = Status(err == ENOENT ? StatusCode::kNotFound : StatusCode::kIo,
                     "cannot open " + path + ": " + strerror(err), err);
    return nullptr;
  }
  struct stat st;
  uint64_t bytes = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    bytes = static_cast<uint64_t>(st.st_size);
  } else {
    const off_t end = lseek(fd, 0, SEEK_END);  // block devices
    bytes = end > 0 ? static_cast<uint64_t>(end) : 0;
  }
  *status = Status();
  return std::unique_ptr<SectorSource>(new FileSectors(fd, bytes, path));
}

std::unique_ptr<SectorSource> MemorySectors(const void* data, size_t size) {
  return std::unique_ptr<SectorSource>(new BytesSectors(data, size));
}

}  // namespace iso9660
