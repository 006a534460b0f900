// Directory records and path tables of both trees.
#include <string.h>

#include <algorithm>
#include <iterator>

#include "layout_plan.h"
#include "iso9660/sector_size.h"
#include "on_disc.h"

namespace iso9660 {
namespace plan {
namespace {

using disc::kDirectoryFlag;
using disc::kHiddenFlag;

// The identifier bytes of an item as recorded in one tree.
std::string Identifier(const Plan& plan, const Dir& dir, const Item& item, bool joliet) {
  std::string id;
  // Only files carry the ";1" version. Directory identifiers stay bare, which is also how
  // PathTableBytes counts them.
  const bool version = !item.is_directory() && !plan.omit_version;
  if (joliet) {
    const JolietText name = JolietNameOf(dir, item);
    id.reserve(2 * name.size() + 4);
    // Each UTF-16 unit goes out high byte first: U+00E9 becomes 00 E9. A five-unit file name with
    // its version takes 14 bytes, the same count JolietIdentifierBytes gives the layout.
    auto put = [&id](char16_t c) {
      id.push_back(static_cast<char>(c >> 8));
      id.push_back(static_cast<char>(c & 0xFF));
    };
    for (size_t i = 0; i < name.size(); ++i) put(name[i]);
    if (version) {
      put(u';');
      put(u'1');
    }
  } else {
    id = IsoNameOf(dir, item);
    if (version) id += ";1";
  }
  return id;
}

// Packs records into one directory extent without any bounds check: the buffer must have the size
// DirectoryBytes computed, and records must come in the same order with the same identifier
// lengths. Gaps are skipped, not cleared, so the buffer has to arrive zeroed.
class DirectoryWriter {
 public:
  explicit DirectoryWriter(uint8_t* extent) : extent_(extent) {}

  void Add(uint32_t sector, uint32_t bytes, const Timestamp& when,
           int gmt_offset, uint8_t flags, const char* id, size_t id_len) {
    const size_t length = RecordLength(id_len);
    // A record may not cross a sector boundary. With 2,048-byte sectors, a 40-byte record due at
    // 2,030 starts at 2,048 instead, and the 18 bytes before it stay zero.
    pos_ = PlaceRecord(pos_, length);
    disc::DirectoryRecordFields fields;
    fields.extent = sector;
    fields.data_length = bytes;
    fields.date = when;
    fields.gmt_offset_minutes = gmt_offset;
    fields.flags = flags;
    disc::PutDirectoryRecord(extent_ + pos_, fields, id, id_len);
    pos_ += length;
  }

 private:
  uint8_t* const extent_;
  size_t pos_ = 0;
};

Timestamp DirTime(const Plan& plan, int d) {
  const Timestamp t = plan.dirs[d].mtime;
  // A zero time on the root counts as unset and gives way to the creation time. Other directories
  // keep a zero time as it is.
  if (d == 0 && t.unix_seconds == 0 && t.nanoseconds == 0) {
    return plan.creation_time;
  }
  return t;
}

void WriteTreePathTables(const Plan& plan, bool joliet, uint8_t* out) {
  const std::vector<int>& order =
      joliet ? plan.joliet_path_order : plan.iso_path_order;
  // Table positions count from `out`, which stands for the plan's sector 0, whereas the sectors
  // recorded inside the tables have first_sector added.
  uint8_t* l = out + static_cast<size_t>(joliet ? plan.joliet_path_table_l
                                                : plan.iso_path_table_l) *
                         kSectorSize;
  uint8_t* m = out + static_cast<size_t>(joliet ? plan.joliet_path_table_m
                                                : plan.iso_path_table_m) *
                         kSectorSize;
  for (int d : order) {
    const Dir& dir = plan.dirs[d];
    std::string id(1, '\0');
    if (d != 0) {
      const Dir& parent = plan.dirs[dir.parent];
      id = Identifier(plan, parent, parent.items[dir.item_in_parent], joliet);
    }
    const uint32_t sector =
        plan.first_sector + (joliet ? dir.joliet_sector : dir.iso_sector);
    const Dir& parent = plan.dirs[dir.parent];
    // A parent is named by its 1-based place in this same table. The trees can sort differently,
    // so each has its own numbers.
    const uint16_t parent_number =
        joliet ? parent.joliet_number : parent.iso_number;
    const size_t length = PathRecordLength(id.size());
    auto* lr = reinterpret_cast<disc::PathTableRecordHead*>(l);
    auto* mr = reinterpret_cast<disc::PathTableRecordHead*>(m);
    // Both tables hold the same records and differ only in byte order, L little-endian and M
    // big-endian.
    for (disc::PathTableRecordHead* r : {lr, mr}) {
      r->identifier_length = static_cast<uint8_t>(id.size());
      memcpy(reinterpret_cast<uint8_t*>(r) + sizeof *r, id.data(), id.size());
    }
    disc::PutLe32(lr->extent, sector);
    disc::PutLe16(lr->parent_number, parent_number);
    disc::PutBe32(mr->extent, sector);
    disc::PutBe16(mr->parent_number, parent_number);
    l += length;
    m += length;
  }
}

}  // namespace

void WritePathTables(const Plan& plan, uint8_t* out) {
  WriteTreePathTables(plan, false, out);
  if (plan.joliet) WriteTreePathTables(plan, true, out);
}

DirectoryExtent DirectoryAt(const Plan& plan, uint32_t sector) {
  // Each tree's directories follow one another in path-table order, the
  // primary tree's first.
  const bool joliet =
      plan.joliet && sector >= plan.dirs[plan.joliet_path_order[0]].joliet_sector;
  const std::vector<int>& order = joliet ? plan.joliet_path_order : plan.iso_path_order;
  // Finds the last directory starting at or before `sector`. With directories at 24, 25 and 28,
  // sector 27 gives 28 here, and the one before it, 25, holds the sector. A sector ahead of the
  // first directory has no predecessor and must not be passed.
  auto it = std::upper_bound(order.begin(), order.end(), sector,
                             [&plan, joliet](uint32_t s, int d) {
                               return s < (joliet ? plan.dirs[d].joliet_sector
                                                  : plan.dirs[d].iso_sector);
                             });
  const Dir& dir = plan.dirs[*std::prev(it)];
  DirectoryExtent extent;
  extent.dir = *std::prev(it);
  extent.joliet = joliet;
  extent.sector = joliet ? dir.joliet_sector : dir.iso_sector;
  extent.bytes = joliet ? dir.joliet_bytes : dir.iso_bytes;
  return extent;
}

void WriteDirectory(const Plan& plan, const DirectoryExtent& extent, uint8_t* out) {
  const bool joliet = extent.joliet;
  const int d = extent.dir;
  const uint32_t base = plan.first_sector;
  const int zone = plan.gmt_offset_minutes;
  const Dir& dir = plan.dirs[d];
  const Dir& parent = plan.dirs[dir.parent];
  DirectoryWriter writer(out);
  // The root's hidden mark is dropped here; other directories repeat theirs in their own "."
  // record.
  const uint8_t self_flags = kDirectoryFlag | (d != 0 && dir.hidden ? kHiddenFlag : 0);
  // "." and ".." are the single bytes 0 and 1 in both trees, so Joliet does not widen them.
  static const char kSelf = 0, kParent = 1;
  writer.Add(base + extent.sector, extent.bytes, DirTime(plan, d), zone, self_flags, &kSelf, 1);
  writer.Add(base + (joliet ? parent.joliet_sector : parent.iso_sector),
             joliet ? parent.joliet_bytes : parent.iso_bytes,
             DirTime(plan, dir.parent), zone, kDirectoryFlag, &kParent, 1);
  for (int index : RecordOrder(dir, joliet)) {
    const Item& item = dir.items[index];
    const std::string id = Identifier(plan, dir, item, joliet);
    const uint8_t hidden = item.hidden() ? kHiddenFlag : 0;
    if (item.is_directory()) {
      const Dir& child = plan.dirs[item.dir()];
      writer.Add(base + (joliet ? child.joliet_sector : child.iso_sector),
                 joliet ? child.joliet_bytes : child.iso_bytes, item.mtime(), zone,
                 kDirectoryFlag | hidden, id.data(), id.size());
    } else {
      // An empty file owns no sector and records extent 0. Other files record the same sector in
      // both trees, so their data is stored once.
      writer.Add(item.size() == 0 ? 0 : base + item.sector, item.size(), item.mtime(), zone,
                 hidden, id.data(), id.size());
    }
  }
}

}  // namespace plan
}  // namespace iso9660
