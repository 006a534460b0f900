// Byte-level helpers for the on-disc records: ECMA-119 numbers in either
// byte order and both at once, and the two date forms. Internal.
#ifndef ZARAZOD_PORT_ISO9660_SRC_ON_DISC_H_
#define ZARAZOD_PORT_ISO9660_SRC_ON_DISC_H_

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "iso9660/timestamp.h"

namespace iso9660 {
namespace disc {

inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void PutBoth16(uint8_t* p, uint16_t v) {
  PutLe16(p, v);
  PutBe16(p + 2, v);
}
inline void PutBoth32(uint8_t* p, uint32_t v) {
  PutLe32(p, v);
  PutBe32(p + 4, v);
}
inline uint16_t GetLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetLe32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
         (uint32_t{p[3]} << 24);
}
inline uint32_t GetBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
         (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Fills `field` of `size` bytes with `text` padded by spaces.
inline void PutPadded(uint8_t* field, size_t size, const std::string& text) {
  memset(field, ' ', size);
  memcpy(field, text.data(), text.size() < size ? text.size() : size);
}

// Seven-byte recording date (years since 1900 ... GMT offset), written in
// the zone `gmt_offset_minutes` east of UTC; years are clamped to
// 1900..2155, the range the field holds.
void PutDate7(uint8_t* p, const Timestamp& t, int gmt_offset_minutes);
// Seventeen-byte descriptor date.
void PutDate17(uint8_t* p, const Timestamp& t, int gmt_offset_minutes);
// "Not specified": sixteen '0' digits and a zero offset.
void PutDate17Unspecified(uint8_t* p);

// Back to UTC. A field out of range gives a zero timestamp.
Timestamp GetDate7(const uint8_t* p);
Timestamp GetDate17(const uint8_t* p);

// The records as they lie on the disc (ECMA-119 9.1, 9.4, 8.4 and 8.5,
// El Torito 2.1 to 2.3), byte arrays only, so that the layout is exactly
// the declared one; "both" fields hold the little-endian value, then the
// big-endian one.

// A directory record; the identifier follows the head, then a pad byte
// when the identifier's length is even.
struct DirectoryRecordHead {
  uint8_t length;
  uint8_t extended_attribute_length;
  uint8_t extent[8];           // both
  uint8_t data_length[8];      // both
  uint8_t recording_date[7];
  uint8_t flags;
  uint8_t file_unit_size;
  uint8_t interleave_gap;
  uint8_t volume_sequence[4];  // both
  uint8_t identifier_length;
};
static_assert(sizeof(DirectoryRecordHead) == 33, "directory record head");
static_assert(offsetof(DirectoryRecordHead, extent) == 2, "extent");
static_assert(offsetof(DirectoryRecordHead, data_length) == 10, "data length");
static_assert(offsetof(DirectoryRecordHead, recording_date) == 18, "date");
static_assert(offsetof(DirectoryRecordHead, flags) == 25, "flags");
static_assert(offsetof(DirectoryRecordHead, volume_sequence) == 28, "volume sequence");
static_assert(offsetof(DirectoryRecordHead, identifier_length) == 32, "identifier length");

constexpr uint8_t kHiddenFlag = 0x01;
constexpr uint8_t kDirectoryFlag = 0x02;

// A path-table record; the identifier follows, padded to an even length.
// The L table holds the numbers little-endian, the M table big-endian.
struct PathTableRecordHead {
  uint8_t identifier_length;
  uint8_t extended_attribute_length;
  uint8_t extent[4];
  uint8_t parent_number[2];
};
static_assert(sizeof(PathTableRecordHead) == 8, "path-table record head");
static_assert(offsetof(PathTableRecordHead, extent) == 2, "extent");
static_assert(offsetof(PathTableRecordHead, parent_number) == 6, "parent");

// The primary and supplementary volume descriptors (one sector each; the
// two share every position, the supplementary one adds escape sequences).
struct VolumeDescriptor {
  uint8_t type;
  uint8_t standard_id[5];  // "CD001"
  uint8_t version;
  uint8_t flags;
  uint8_t system_id[32];
  uint8_t volume_id[32];
  uint8_t unused1[8];
  uint8_t volume_space_size[8];  // both
  uint8_t escape_sequences[32];
  uint8_t volume_set_size[4];         // both
  uint8_t volume_sequence_number[4];  // both
  uint8_t logical_block_size[4];      // both
  uint8_t path_table_size[8];         // both
  uint8_t l_path_table[4];
  uint8_t optional_l_path_table[4];
  uint8_t m_path_table[4];
  uint8_t optional_m_path_table[4];
  uint8_t root_record[34];
  uint8_t volume_set_id[128];
  uint8_t publisher_id[128];
  uint8_t data_preparer_id[128];
  uint8_t application_id[128];
  uint8_t copyright_file_id[37];
  uint8_t abstract_file_id[37];
  uint8_t bibliographic_file_id[37];
  uint8_t creation_date[17];
  uint8_t modification_date[17];
  uint8_t expiration_date[17];
  uint8_t effective_date[17];
  uint8_t file_structure_version;
  uint8_t reserved;
  uint8_t application_use[512];
  uint8_t unused2[653];
};
static_assert(sizeof(VolumeDescriptor) == 2048, "volume descriptor");
static_assert(offsetof(VolumeDescriptor, system_id) == 8, "system id");
static_assert(offsetof(VolumeDescriptor, volume_id) == 40, "volume id");
static_assert(offsetof(VolumeDescriptor, volume_space_size) == 80, "space size");
static_assert(offsetof(VolumeDescriptor, escape_sequences) == 88, "escapes");
static_assert(offsetof(VolumeDescriptor, volume_set_size) == 120, "set size");
static_assert(offsetof(VolumeDescriptor, logical_block_size) == 128, "block size");
static_assert(offsetof(VolumeDescriptor, path_table_size) == 132, "path table size");
static_assert(offsetof(VolumeDescriptor, l_path_table) == 140, "L table");
static_assert(offsetof(VolumeDescriptor, m_path_table) == 148, "M table");
static_assert(offsetof(VolumeDescriptor, root_record) == 156, "root record");
static_assert(offsetof(VolumeDescriptor, volume_set_id) == 190, "volume set");
static_assert(offsetof(VolumeDescriptor, copyright_file_id) == 702, "copyright");
static_assert(offsetof(VolumeDescriptor, creation_date) == 813, "creation");
static_assert(offsetof(VolumeDescriptor, modification_date) == 830, "modification");
static_assert(offsetof(VolumeDescriptor, expiration_date) == 847, "expiration");
static_assert(offsetof(VolumeDescriptor, effective_date) == 864, "effective");
static_assert(offsetof(VolumeDescriptor, file_structure_version) == 881, "version");

// The El Torito boot record (a volume descriptor of type 0).
struct BootRecordDescriptor {
  uint8_t type;
  uint8_t standard_id[5];
  uint8_t version;
  uint8_t boot_system_id[32];
  uint8_t boot_id[32];
  uint8_t catalog_sector[4];  // little-endian
  uint8_t unused[1973];
};
static_assert(sizeof(BootRecordDescriptor) == 2048, "boot record");
static_assert(offsetof(BootRecordDescriptor, catalog_sector) == 0x47, "catalog pointer");

// The boot catalog's validation entry and its default (initial) entry.
struct BootValidationEntry {
  uint8_t header_id;
  uint8_t platform_id;
  uint8_t reserved[2];
  uint8_t id_string[24];
  uint8_t checksum[2];  // little-endian; the entry's words sum to zero
  uint8_t key[2];       // 55 AA
};
static_assert(sizeof(BootValidationEntry) == 32, "validation entry");
static_assert(offsetof(BootValidationEntry, checksum) == 0x1C, "checksum");

struct BootDefaultEntry {
  uint8_t boot_indicator;  // 88: bootable
  uint8_t media_type;      // 0: no emulation
  uint8_t load_segment[2];
  uint8_t system_type;
  uint8_t unused1;
  uint8_t sector_count[2];
  uint8_t load_rba[4];
  uint8_t unused2[20];
};
static_assert(sizeof(BootDefaultEntry) == 32, "default entry");
static_assert(offsetof(BootDefaultEntry, load_rba) == 8, "load RBA");

// What one directory record says.
struct DirectoryRecordFields {
  uint32_t extent = 0;
  uint32_t data_length = 0;
  Timestamp date;
  int gmt_offset_minutes = 0;
  uint8_t flags = 0;
};

// The length of a directory record with an identifier of `identifier_bytes`.
inline size_t DirectoryRecordLength(size_t identifier_bytes) {
  return sizeof(DirectoryRecordHead) + identifier_bytes + (identifier_bytes % 2 == 0 ? 1 : 0);
}

// Writes one directory record at `at` (zeroed, DirectoryRecordLength bytes
// long): every directory's records and the root record of each descriptor
// come from here.
inline void PutDirectoryRecord(uint8_t* at, const DirectoryRecordFields& fields,
                               const void* identifier, size_t identifier_bytes) {
  auto* head = reinterpret_cast<DirectoryRecordHead*>(at);
  head->length = static_cast<uint8_t>(DirectoryRecordLength(identifier_bytes));
  PutBoth32(head->extent, fields.extent);
  PutBoth32(head->data_length, fields.data_length);
  PutDate7(head->recording_date, fields.date, fields.gmt_offset_minutes);
  head->flags = fields.flags;
  PutBoth16(head->volume_sequence, 1);
  head->identifier_length = static_cast<uint8_t>(identifier_bytes);
  memcpy(at + sizeof(DirectoryRecordHead), identifier, identifier_bytes);
}

}  // namespace disc
}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_SRC_ON_DISC_H_
