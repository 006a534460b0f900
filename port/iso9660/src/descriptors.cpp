// Volume descriptors (primary, Joliet supplementary, El Torito boot
// record, terminator) and the boot catalog.
#include <string.h>

#include "iso9660/names.h"
#include "iso9660/sector_size.h"
#include "layout_plan.h"
#include "on_disc.h"

namespace iso9660 {
namespace plan {
namespace {

using disc::PutBoth16;
using disc::PutBoth32;

using disc::VolumeDescriptor;

// `sector` counts from the start of `out`, without first_sector, which is added only to locations
// recorded on the disc. The cast comes before the multiplication: sector 2,097,152 times 2048 is 4
// GiB, which would wrap to 0 in 32 bits.
uint8_t* SectorAt(uint8_t* out, uint32_t sector) {
  return out + static_cast<size_t>(sector) * kSectorSize;
}

// Sets only the type, identifier and version. The rest of the sector keeps what the buffer held,
// so fields that no writer fills are zero only when the caller cleared them first.
void PutHeader(uint8_t* d, uint8_t type) {
  auto* v = reinterpret_cast<VolumeDescriptor*>(d);
  v->type = type;
  memcpy(v->standard_id, "CD001", 5);
  v->version = 1;
}

// Works byte by byte: "My disc-1" becomes "MY_DISC_1", and a character of two UTF-8 bytes becomes
// two underscores. `max` therefore limits bytes of the source as well as of the result.
std::string DCharacters(const std::string& text, size_t max) {
  std::string out;
  for (char c : text) {
    if (out.size() == max) break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const bool d = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    out.push_back(d ? c : '_');
  }
  return out;
}

std::string Printable(const std::string& text, size_t max) {
  std::string out;
  for (char c : text) {
    if (out.size() == max) break;
    // Bytes of 0x80 and up become '_' whether char is signed or not: as negative values they fail
    // the first test, as positive ones the second.
    out.push_back(c >= 0x20 && c < 0x7F ? c : '_');
  }
  return out;
}

// UCS-2 big-endian text padded with spaces; an odd last byte stays zero.
void PutUcs2(uint8_t* field, size_t bytes, const std::u16string& text) {
  memset(field, 0, bytes);
  // A 37-byte field takes 18 units in bytes 0 to 35; at i = 36 the condition fails, leaving byte
  // 36 at zero. Text longer than the field is cut by the same bound.
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    const char16_t c = i / 2 < text.size() ? text[i / 2] : u' ';
    disc::PutBe16(field + i, static_cast<uint16_t>(c));
  }
}

void PutRootRecord(uint8_t* r, uint32_t sector, uint32_t bytes,
                   const Timestamp& when, int gmt_offset) {
  disc::DirectoryRecordFields fields;
  fields.extent = sector;
  fields.data_length = bytes;
  fields.date = when;
  fields.gmt_offset_minutes = gmt_offset;
  fields.flags = disc::kDirectoryFlag;
  // The root's identifier is a single zero byte, not text, so its length of 1 is passed
  // explicitly.
  static const uint8_t kRootId = 0;
  disc::PutDirectoryRecord(r, fields, &kRootId, 1);
}

Timestamp RootTime(const Plan& plan, const ImageOptions& options) {
  const Timestamp t = plan.dirs[0].mtime;
  // A zero time stands for "not set", so a root really dated 1970-01-01 00:00:00 UTC also gets the
  // creation time.
  return t.unix_seconds == 0 && t.nanoseconds == 0 ? options.creation_time : t;
}

// The fields both descriptors share, in their common positions.
void PutCommon(const Plan& plan, const ImageOptions& options, bool joliet,
               VolumeDescriptor* d) {
  // Recorded locations count from the start of the medium, not of this image. With first_sector
  // 1000 and 500 planned sectors the size is 1500, so the image's own sectors stay inside the
  // volume space.
  PutBoth32(d->volume_space_size, plan.first_sector + plan.total_sectors);
  PutBoth16(d->volume_set_size, 1);
  PutBoth16(d->volume_sequence_number, 1);
  PutBoth16(d->logical_block_size, kSectorSize);
  const Dir& root = plan.dirs[0];
  PutBoth32(d->path_table_size,
            joliet ? plan.joliet_path_table_bytes : plan.iso_path_table_bytes);
  // Each location is stored in the byte order of the table it points to: little-endian for the L
  // table, big-endian for the M table.
  disc::PutLe32(d->l_path_table, plan.first_sector + (joliet ? plan.joliet_path_table_l
                                                             : plan.iso_path_table_l));
  disc::PutBe32(d->m_path_table, plan.first_sector + (joliet ? plan.joliet_path_table_m
                                                             : plan.iso_path_table_m));
  // Each tree has its own root extent, so sector and length must be chosen by the same flag as the
  // path tables above; mixing them would lead a reader into the other tree's names.
  PutRootRecord(d->root_record, plan.first_sector + (joliet ? root.joliet_sector : root.iso_sector),
                joliet ? root.joliet_bytes : root.iso_bytes, RootTime(plan, options),
                options.gmt_offset_minutes);
  disc::PutDate17(d->creation_date, options.creation_time, options.gmt_offset_minutes);
  disc::PutDate17(d->modification_date, options.modification_time,
                  options.gmt_offset_minutes);
  disc::PutDate17Unspecified(d->expiration_date);
  disc::PutDate17Unspecified(d->effective_date);
  d->file_structure_version = 1;
}

void WritePrimary(const Plan& plan, const ImageOptions& options, uint8_t* sector) {
  PutHeader(sector, 1);
  auto* d = reinterpret_cast<VolumeDescriptor*>(sector);
  disc::PutPadded(d->system_id, 32, Printable(options.system_id, 32));
  // The volume name is held to A-Z, 0-9 and '_', while the other identifiers keep their case and
  // punctuation.
  disc::PutPadded(d->volume_id, 32, DCharacters(options.volume_id, 32));
  disc::PutPadded(d->volume_set_id, 128, Printable(options.volume_set_id, 128));
  disc::PutPadded(d->publisher_id, 128, Printable(options.publisher_id, 128));
  disc::PutPadded(d->data_preparer_id, 128, Printable(options.data_preparer_id, 128));
  disc::PutPadded(d->application_id, 128, Printable(options.application_id, 128));
  disc::PutPadded(d->copyright_file_id, 37, "");
  disc::PutPadded(d->abstract_file_id, 37, "");
  disc::PutPadded(d->bibliographic_file_id, 37, "");
  PutCommon(plan, options, false, d);
}

void WriteJoliet(const Plan& plan, const ImageOptions& options, uint8_t* sector) {
  PutHeader(sector, 2);
  auto* d = reinterpret_cast<VolumeDescriptor*>(sector);
  // Lengths are cut in UTF-16 units, two bytes each: 16 units fill 32 bytes, and 64 fill the
  // 128-byte fields below.
  PutUcs2(d->system_id, 32, Utf8ToUtf16(options.system_id).substr(0, 16));
  std::u16string volume = Utf8ToUtf16(options.joliet.volume_id);
  if (volume.size() > 16) {
    // A cut after 16 units must not split a surrogate pair. Fifteen letters followed by an emoji
    // make 17 units, and unit 15 is the pair's first half, so 15 units are kept and PutUcs2 fills
    // the last place with a space.
    volume.resize(volume[15] >= 0xD800 && volume[15] <= 0xDBFF ? 15 : 16);
  }
  PutUcs2(d->volume_id, 32, volume);
  d->escape_sequences[0] = 0x25;  // "%/E": UCS-2 level 3
  d->escape_sequences[1] = 0x2F;
  d->escape_sequences[2] = 0x45;
  PutUcs2(d->volume_set_id, 128, Utf8ToUtf16(options.volume_set_id).substr(0, 64));
  PutUcs2(d->publisher_id, 128, Utf8ToUtf16(options.publisher_id).substr(0, 64));
  PutUcs2(d->data_preparer_id, 128, Utf8ToUtf16(options.data_preparer_id).substr(0, 64));
  PutUcs2(d->application_id, 128, Utf8ToUtf16(options.application_id).substr(0, 64));
  PutUcs2(d->copyright_file_id, 37, u"");
  PutUcs2(d->abstract_file_id, 37, u"");
  PutUcs2(d->bibliographic_file_id, 37, u"");
  PutCommon(plan, options, true, d);
}

void WriteBootRecord(const Plan& plan, uint8_t* sector) {
  PutHeader(sector, 0);
  auto* d = reinterpret_cast<disc::BootRecordDescriptor*>(sector);
  // The boot system identifier: readers recognise a boot record by these
  // exact bytes, so they are data of the format, not a choice of ours.
  static const char kSystem[] = "EL TORITO SPECIFICATION";
  // The - 1 leaves out the string's terminating NUL, so only the 23 characters are copied.
  memcpy(d->boot_system_id, kSystem, sizeof kSystem - 1);
  disc::PutLe32(d->catalog_sector, plan.first_sector + plan.boot_catalog);
}

void WriteBootCatalog(const Plan& plan, const BootOptions& boot, uint8_t* sector) {
  auto* v = reinterpret_cast<disc::BootValidationEntry*>(sector);
  v->header_id = 0x01;
  v->platform_id = boot.platform_id;
  // The id is cut to the field without a terminator; a shorter one leaves the remaining bytes as
  // the buffer had them.
  memcpy(v->id_string, boot.id_string.data(),
         boot.id_string.size() < sizeof v->id_string ? boot.id_string.size()
                                                      : sizeof v->id_string);
  v->key[0] = 0x55;
  v->key[1] = 0xAA;
  // The 16-bit words of the whole entry must add up to 0 modulo 0x10000. The sum is taken after
  // the other fields are set and counts on the checksum field still being zero. In a cleared
  // buffer with platform 0 and no id, the words 0x0001 and 0xAA55 give 0xAA56, so the checksum is
  // 0x55AA.
  uint16_t sum = 0;
  for (size_t i = 0; i < sizeof *v; i += 2) {
    sum = static_cast<uint16_t>(sum + disc::GetLe16(sector + i));
  }
  disc::PutLe16(v->checksum, static_cast<uint16_t>(0x10000 - sum));
  // The default entry directly follows the validation entry in the same sector.
  auto* e = reinterpret_cast<disc::BootDefaultEntry*>(sector + sizeof *v);
  e->boot_indicator = 0x88;
  e->media_type = 0;  // no emulation
  disc::PutLe16(e->load_segment, boot.load_segment);
  disc::PutLe16(e->sector_count, boot.sector_count);
  // Recorded from the start of the medium, like the catalog's own location in the boot record.
  disc::PutLe32(e->load_rba, plan.first_sector + plan.boot_sector);
}

}  // namespace

// The plan fixes each position, so the order of these calls does not matter. plan.boot and
// plan.joliet, not the options, decide which optional descriptors appear. `out` must start at the
// image's first sector and reach past the highest sector written here. The terminator needs
// nothing beyond its header.
void WriteDescriptors(const Plan& plan, const ImageOptions& options,
                      uint8_t* out) {
  WritePrimary(plan, options, SectorAt(out, plan.pvd));
  if (plan.boot) {
    WriteBootRecord(plan, SectorAt(out, plan.boot_record));
    WriteBootCatalog(plan, options.boot, SectorAt(out, plan.boot_catalog));
  }
  if (plan.joliet) WriteJoliet(plan, options, SectorAt(out, plan.svd));
  PutHeader(SectorAt(out, plan.terminator), 255);
}

}  // namespace plan
}  // namespace iso9660
