// Volume descriptors (primary, Joliet supplementary, El Torito boot
// record, terminator) and the boot catalog.
#include <string.h>

#include "iso9660/names.h"
#include "layout_plan.h"
#include "on_disc.h"

namespace iso9660 {
namespace plan {
namespace {

using disc::PutBoth16;
using disc::PutBoth32;

uint8_t* SectorAt(uint8_t* out, uint32_t sector) {
  return out + static_cast<size_t>(sector) * 2048;
}

void PutHeader(uint8_t* d, uint8_t type) {
  d[0] = type;
  memcpy(d + 1, "CD001", 5);
  d[6] = 1;
}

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
    out.push_back(c >= 0x20 && c < 0x7F ? c : '_');
  }
  return out;
}

// UCS-2 big-endian text padded with spaces; an odd last byte stays zero.
void PutUcs2(uint8_t* field, size_t bytes, const std::u16string& text) {
  memset(field, 0, bytes);
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    const char16_t c = i / 2 < text.size() ? text[i / 2] : u' ';
    disc::PutBe16(field + i, static_cast<uint16_t>(c));
  }
}

void PutRootRecord(uint8_t* r, uint32_t sector, uint32_t bytes,
                   const Timestamp& when, int gmt_offset) {
  r[0] = 34;
  PutBoth32(r + 2, sector);
  PutBoth32(r + 10, bytes);
  disc::PutDate7(r + 18, when, gmt_offset);
  r[25] = 0x02;
  PutBoth16(r + 28, 1);
  r[32] = 1;
  r[33] = 0;
}

Timestamp RootTime(const Plan& plan, const ImageOptions& options) {
  const Timestamp t = plan.dirs[0].node->mtime();
  return t.unix_seconds == 0 && t.nanoseconds == 0 ? options.creation_time : t;
}

// The fields both descriptors share, in their common positions.
void PutCommon(const Plan& plan, const ImageOptions& options, bool joliet,
               uint8_t* d) {
  PutBoth32(d + 80, plan.first_sector + plan.total_sectors);
  PutBoth16(d + 120, 1);
  PutBoth16(d + 124, 1);
  PutBoth16(d + 128, 2048);
  const Dir& root = plan.dirs[0];
  if (joliet) {
    PutBoth32(d + 132, plan.joliet_path_table_bytes);
    disc::PutLe32(d + 140, plan.first_sector + plan.joliet_path_table_l);
    disc::PutBe32(d + 148, plan.first_sector + plan.joliet_path_table_m);
    PutRootRecord(d + 156, plan.first_sector + root.joliet_sector,
                  root.joliet_bytes, RootTime(plan, options),
                  options.gmt_offset_minutes);
  } else {
    PutBoth32(d + 132, plan.iso_path_table_bytes);
    disc::PutLe32(d + 140, plan.first_sector + plan.iso_path_table_l);
    disc::PutBe32(d + 148, plan.first_sector + plan.iso_path_table_m);
    PutRootRecord(d + 156, plan.first_sector + root.iso_sector,
                  root.iso_bytes, RootTime(plan, options),
                  options.gmt_offset_minutes);
  }
  disc::PutDate17(d + 813, options.creation_time, options.gmt_offset_minutes);
  disc::PutDate17(d + 830, options.modification_time,
                  options.gmt_offset_minutes);
  disc::PutDate17Unspecified(d + 847);
  disc::PutDate17Unspecified(d + 864);
  d[881] = 1;
}

void WritePrimary(const Plan& plan, const ImageOptions& options, uint8_t* d) {
  PutHeader(d, 1);
  disc::PutPadded(d + 8, 32, Printable(options.system_id, 32));
  disc::PutPadded(d + 40, 32, DCharacters(options.volume_id, 32));
  disc::PutPadded(d + 190, 128, Printable(options.volume_set_id, 128));
  disc::PutPadded(d + 318, 128, Printable(options.publisher_id, 128));
  disc::PutPadded(d + 446, 128, Printable(options.data_preparer_id, 128));
  disc::PutPadded(d + 574, 128, Printable(options.application_id, 128));
  disc::PutPadded(d + 702, 37, "");
  disc::PutPadded(d + 739, 37, "");
  disc::PutPadded(d + 776, 37, "");
  PutCommon(plan, options, false, d);
}

void WriteJoliet(const Plan& plan, const ImageOptions& options, uint8_t* d) {
  PutHeader(d, 2);
  PutUcs2(d + 8, 32, Utf8ToUtf16(options.system_id).substr(0, 16));
  std::u16string volume = Utf8ToUtf16(options.joliet.volume_id);
  if (volume.size() > 16) {
    volume.resize(volume.size() > 16 && volume[15] >= 0xD800 &&
                          volume[15] <= 0xDBFF
                      ? 15
                      : 16);
  }
  PutUcs2(d + 40, 32, volume);
  d[88] = 0x25;  // "%/E": UCS-2 level 3
  d[89] = 0x2F;
  d[90] = 0x45;
  PutUcs2(d + 190, 128, Utf8ToUtf16(options.volume_set_id).substr(0, 64));
  PutUcs2(d + 318, 128, Utf8ToUtf16(options.publisher_id).substr(0, 64));
  PutUcs2(d + 446, 128, Utf8ToUtf16(options.data_preparer_id).substr(0, 64));
  PutUcs2(d + 574, 128, Utf8ToUtf16(options.application_id).substr(0, 64));
  PutUcs2(d + 702, 37, u"");
  PutUcs2(d + 739, 37, u"");
  PutUcs2(d + 776, 37, u"");
  PutCommon(plan, options, true, d);
}

void WriteBootRecord(const Plan& plan, uint8_t* d) {
  PutHeader(d, 0);
  // The boot system identifier: readers recognise a boot record by these
  // exact bytes, so they are data of the format, not a choice of ours.
  static const char kSystem[] = "EL TORITO SPECIFICATION";
  memcpy(d + 7, kSystem, sizeof kSystem - 1);
  disc::PutLe32(d + 0x47, plan.first_sector + plan.boot_catalog);
}

void WriteBootCatalog(const Plan& plan, const BootOptions& boot, uint8_t* c) {
  c[0] = 0x01;
  c[1] = boot.platform_id;
  memcpy(c + 4, boot.id_string.data(),
         boot.id_string.size() < 24 ? boot.id_string.size() : 24);
  c[0x1E] = 0x55;
  c[0x1F] = 0xAA;
  uint16_t sum = 0;
  for (int i = 0; i < 32; i += 2) sum = static_cast<uint16_t>(sum + disc::GetLe16(c + i));
  disc::PutLe16(c + 0x1C, static_cast<uint16_t>(0x10000 - sum));
  uint8_t* e = c + 0x20;
  e[0] = 0x88;
  e[1] = 0;  // no emulation
  disc::PutLe16(e + 2, boot.load_segment);
  disc::PutLe16(e + 6, boot.sector_count);
  disc::PutLe32(e + 8, plan.first_sector + plan.boot_sector);
}

}  // namespace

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
