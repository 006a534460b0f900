// The layout step's result before any byte exists: every directory and
// file of both trees with its on-disc name and its sector. Shared by the
// planner and the per-format writers of the metadata. The image keeps it
// and writes a directory's records only when its sectors are read, so it
// holds no pointer into the caller's tree. Internal.
#ifndef ZARAZOD_PORT_ISO9660_SRC_LAYOUT_PLAN_H_
#define ZARAZOD_PORT_ISO9660_SRC_LAYOUT_PLAN_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "iso9660/data_source.h"
#include "iso9660/options.h"
#include "iso9660/sector_size.h"
#include "iso9660/status.h"
#include "iso9660/tree_view.h"
#include "on_disc.h"

namespace iso9660 {
namespace plan {

// One entry of a directory. Its names live in the directory's name blobs
// (IsoNameOf, JolietNameOf): two strings of their own per entry would make the
// plan of a 200,000-file image some 16 MB larger. A file's size and sector
// live here too, and its time only as the seconds its record shows: the
// plan keeps an Item per file for as long as the image lives.
struct Item {
  bool is_directory() const { return (flags & kDirectory) != 0; }
  bool hidden() const { return (flags & kHidden) != 0; }
  // A directory's index into Plan::dirs.
  int dir() const { return static_cast<int>(size_or_dir); }
  // A file's size: below 2^32, as a directory record holds it.
  uint32_t size() const { return size_or_dir; }
  // Seconds since 1970 UTC, all a directory record dates an entry with.
  int64_t mtime_seconds() const {
    return static_cast<int64_t>((uint64_t{mtime_high} << 32) | mtime_low);
  }
  Timestamp mtime() const { return Timestamp{mtime_seconds(), 0}; }
  void set_mtime(const Timestamp& t) {
    mtime_low = static_cast<uint32_t>(t.unix_seconds);
    mtime_high = static_cast<uint32_t>(static_cast<uint64_t>(t.unix_seconds) >> 32);
  }

  static constexpr uint8_t kDirectory = 1, kHidden = 2;
  uint32_t size_or_dir = 0;
  uint32_t sector = 0;  // a file's first sector; 0 for an empty file
  uint32_t iso_at = 0, joliet_at = 0;  // offsets, in units, into the Dir's names
  // Two halves, so that the item packs to 4-byte alignment.
  uint32_t mtime_low = 0, mtime_high = 0;
  uint8_t iso_length = 0, joliet_length = 0;  // 207 and 108 at most
  uint8_t flags = 0;
};
static_assert(sizeof(Item) <= 28, "an Item per file of the image");

struct Dir {
  Timestamp mtime;
  bool hidden = false;
  int parent = 0;  // the root is its own parent
  int item_in_parent = -1;  // its Item in the parent's items
  std::vector<Item> items;
  std::string iso_names;       // the items' identifiers without version
  // The items' Joliet names: one byte a UTF-16 unit when every unit of the
  // directory's names is below 0x100, as in most names in Latin script,
  // else two. Half the bytes in the common case, for the image's life.
  bool joliet_narrow = true;
  std::string joliet_narrow_names;
  std::u16string joliet_wide_names;
  std::vector<int> iso_order;     // indices into items, by ISO identifier
  std::vector<int> joliet_order;  // by Joliet identifier
  uint32_t iso_sector = 0, iso_bytes = 0;
  uint32_t joliet_sector = 0, joliet_bytes = 0;
  uint16_t iso_number = 0, joliet_number = 0;  // path-table record numbers
};

struct Plan {
  std::vector<Dir> dirs;  // dirs[0] is the root
  // The tree's handle of each file with data, in the order of the dirs and
  // their items: only while the image is made (its extents take the
  // sources), then emptied. Empty files need none.
  std::vector<TreeView::Handle> source_handles;
  std::vector<int> iso_path_order;     // dirs in path-table order
  std::vector<int> joliet_path_order;
  bool joliet = false;
  bool boot = false;
  bool omit_version = false;
  // The boot image's item when it is a file of the tree.
  int boot_dir = -1, boot_item = -1;
  // Sectors, relative to the image's own sector 0.
  uint32_t pvd = 16, boot_record = 0, svd = 0, terminator = 0;
  uint32_t iso_path_table_l = 0, iso_path_table_m = 0;
  uint32_t joliet_path_table_l = 0, joliet_path_table_m = 0;
  uint32_t iso_path_table_bytes = 0, joliet_path_table_bytes = 0;
  uint32_t boot_catalog = 0;
  uint32_t metadata_sectors = 0;  // everything before file data
  uint32_t boot_sector = 0;       // the boot image's first sector
  uint64_t boot_size = 0;
  std::shared_ptr<DataSource> standalone_boot;  // not a file of the tree
  uint32_t total_sectors = 0;
  uint32_t first_sector = 0;  // added to every recorded location
  // What the directory records need of the options.
  Timestamp creation_time;
  int gmt_offset_minutes = 0;
};

// Record sizes, shared by the sizing and the writing of directories.
inline size_t RecordLength(size_t identifier_bytes) {
  return disc::DirectoryRecordLength(identifier_bytes);
}
inline size_t PathRecordLength(size_t identifier_bytes) {
  return sizeof(disc::PathTableRecordHead) + identifier_bytes + (identifier_bytes % 2);
}
inline uint32_t SectorsFor(uint64_t bytes) {
  return static_cast<uint32_t>((bytes + kSectorSize - 1) / kSectorSize);
}
// Where a record of `length` bytes starts when the records before it end
// at `end`. A record never crosses a sector boundary: one that does not fit
// moves to the next sector. The sizing and the writing of a directory both
// place records through this, in the same order (RecordOrder), so the
// recorded size always covers the last record.
inline size_t PlaceRecord(size_t end, size_t length) {
  return end % kSectorSize + length > kSectorSize
             ? (end / kSectorSize + 1) * kSectorSize
             : end;
}
inline std::string_view IsoNameOf(const Dir& dir, const Item& item) {
  return std::string_view(dir.iso_names).substr(item.iso_at, item.iso_length);
}
// A Joliet name as its directory keeps it, in either form.
class JolietText {
 public:
  explicit JolietText(std::string_view narrow) : narrow_(narrow) {}
  explicit JolietText(std::u16string_view wide) : wide_(wide), wide_form_(true) {}

  size_t size() const { return wide_form_ ? wide_.size() : narrow_.size(); }
  char16_t operator[](size_t i) const {
    return wide_form_ ? wide_[i] : static_cast<unsigned char>(narrow_[i]);
  }
  // By UTF-16 units. The names of one directory share one form; a narrow
  // name's bytes compare as unsigned, as its units do.
  friend bool operator<(const JolietText& a, const JolietText& b) {
    return a.wide_form_ ? a.wide_ < b.wide_ : a.narrow_ < b.narrow_;
  }

 private:
  std::string_view narrow_;
  std::u16string_view wide_;
  bool wide_form_ = false;
};
inline JolietText JolietNameOf(const Dir& dir, const Item& item) {
  if (dir.joliet_narrow) {
    return JolietText(
        std::string_view(dir.joliet_narrow_names).substr(item.joliet_at, item.joliet_length));
  }
  return JolietText(
      std::u16string_view(dir.joliet_wide_names).substr(item.joliet_at, item.joliet_length));
}
// The items of `dir` in the order their records take in one tree.
inline const std::vector<int>& RecordOrder(const Dir& dir, bool joliet) {
  return joliet ? dir.joliet_order : dir.iso_order;
}
// Bytes the recorded identifier of `item` takes in each tree.
size_t IsoIdentifierBytes(const Plan& plan, const Item& item);
size_t JolietIdentifierBytes(const Plan& plan, const Item& item);

// Assigns names and sectors. Fails as Image::Create documents.
Status MakePlan(const TreeView& tree, const ImageOptions& options, Plan* plan);

// Fills the descriptor sectors and the boot catalog of `out`, which holds
// HeadSectors(plan) zeroed sectors.
void WriteDescriptors(const Plan& plan, const ImageOptions& options,
                      uint8_t* out);
// The path tables of both trees, at their sectors of `out`.
void WritePathTables(const Plan& plan, uint8_t* out);
// The sectors before the first directory: descriptors, path tables, boot
// catalog.
inline uint32_t HeadSectors(const Plan& plan) { return plan.dirs[0].iso_sector; }
// Where the directory holding image sector `sector` (one of the directory
// sectors, [HeadSectors, metadata_sectors)) begins, and its bytes.
struct DirectoryExtent {
  int dir = 0;
  bool joliet = false;
  uint32_t sector = 0;
  uint32_t bytes = 0;
};
DirectoryExtent DirectoryAt(const Plan& plan, uint32_t sector);
// Fills `out`, the directory's zeroed extent, with its records.
void WriteDirectory(const Plan& plan, const DirectoryExtent& extent, uint8_t* out);

}  // namespace plan
}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_SRC_LAYOUT_PLAN_H_
