// Reads ISO 9660 images back: the volume descriptors, the Joliet tree when
// there is one (else the primary tree), directories and file data.
//
// Images are untrusted: every location and length is checked against the
// volume before it is followed, directory sizes are bounded, and a walk is
// bounded in depth and guarded against loops. A damaged image gives
// kCorrupt (or the sector source's failure), never a read outside it.
#ifndef ZARAZOD_PORT_ISO9660_READER_H_
#define ZARAZOD_PORT_ISO9660_READER_H_

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "iso9660/sector_source.h"
#include "iso9660/status.h"
#include "iso9660/timestamp.h"

namespace iso9660 {

struct ReaderOptions {
  // Read the Joliet tree when the image has one.
  bool prefer_joliet = true;
  // LBA of the source's sector 0 (a session that starts later on the
  // medium); recorded locations below it are out of range.
  uint32_t first_sector = 0;
  // Largest directory extent accepted, in bytes.
  uint32_t max_directory_bytes = 16u << 20;
};

struct VolumeInfo {
  bool joliet = false;          // the tree read is Joliet's
  std::string volume_id;        // of the tree read, trailing blanks removed
  std::string primary_volume_id;
  std::string system_id;
  uint32_t volume_sectors = 0;  // volume space size
  Timestamp creation_time;      // zero when unspecified
  Timestamp modification_time;
  bool has_boot_record = false;
  uint32_t boot_catalog_sector = 0;
};

struct Entry {
  // UTF-8, without the ";1" version. A name recorded with a trailing dot
  // keeps it here; Lookup sets trailing dots aside.
  std::string name;
  bool is_directory = false;
  bool hidden = false;     // the existence flag
  uint32_t extent = 0;     // first LBA
  uint64_t size = 0;       // bytes
  Timestamp mtime;         // the recording date, converted to UTC
};

// Thread-compatible: one thread at a time per object.
class Reader final {
 public:
  // Reads the descriptors. kCorrupt when there is no primary descriptor
  // (a blank medium, a non-ISO file), kUnsupported for blocks other than
  // 2048 bytes.
  static std::unique_ptr<Reader> Open(std::shared_ptr<SectorSource> sectors,
                                      const ReaderOptions& options,
                                      Status* status);
  static std::unique_ptr<Reader> OpenFile(const std::string& path,
                                          const ReaderOptions& options,
                                          Status* status);
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  const VolumeInfo& volume() const { return volume_; }
  const Entry& root() const { return root_; }

  // The entries of `directory`, in recorded order, without "." and "..".
  Status List(const Entry& directory, std::vector<Entry>* entries);

  // The entry at `path` ('/' or '\\' between names; "" or "/" is the root;
  // ".." steps up, never above the root). A name matches a recorded name
  // equal to it once trailing dots are set aside on both sides (Windows
  // drops them from paths, and file names may be recorded with a forced
  // dot); with
  // `case_insensitive`, letters of either case match (simple Unicode case
  // folding of the common scripts). kNotFound or kNotADirectory otherwise.
  Status Lookup(const std::string& path, bool case_insensitive, Entry* entry);

  // Reads up to `length` bytes of file `file` at `offset`; *read is less
  // only at the end of the file (0 at or past it).
  Status ReadFile(const Entry& file, uint64_t offset, void* buffer,
                  size_t length, size_t* read);

  // Visits every entry below `directory`, depth first, parents before
  // children, with its path from `directory` ('/' separated). Stops at the
  // callback's false (returning ok) or the first failure. A directory met
  // again (a loop) or deeper than `max_depth` fails with kCorrupt.
  Status Walk(const Entry& directory,
              const std::function<bool(const std::string& path,
                                       const Entry& entry)>& visit,
              int max_depth = 256);

 private:
  // A directory's entries with their lookup keys (trailing dots set
  // aside; the same folded), so that a lookup costs one hash probe.
  struct Listing {
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t> exact;
    std::unordered_map<std::string, size_t> folded;
  };

  Reader(std::shared_ptr<SectorSource> sectors, const ReaderOptions& options);
  Status ReadDescriptors();
  Status ReadListing(const Entry& directory, std::vector<Entry>* entries);
  // The listing of `directory`, from the cache when there; valid until the
  // next call.
  Status Listed(const Entry& directory, const Listing** listing);
  Status ReadBytes(uint64_t lba, uint64_t offset, void* buffer, size_t length);

  std::shared_ptr<SectorSource> sectors_;
  const ReaderOptions options_;
  VolumeInfo volume_;
  Entry root_;
  uint64_t limit_sectors_ = 0;  // min(volume size, source end) in LBAs
  // Recently listed directories by extent: lookups of many files in one
  // folder then read each ancestor once. Bounded by the entries it holds.
  std::unordered_map<uint32_t, Listing> list_cache_;
  size_t cached_entries_ = 0;
};

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_READER_H_
