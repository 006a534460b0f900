// What an image is laid out with. Defaults give a plain ISO 9660 + Joliet
// image with standard name lengths; the image builder widens them.
#ifndef ZARAZOD_PORT_ISO9660_OPTIONS_H_
#define ZARAZOD_PORT_ISO9660_OPTIONS_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "iso9660/data_source.h"
#include "iso9660/timestamp.h"

namespace iso9660 {

// How source names become ISO 9660 identifiers. Characters outside the
// d-characters (A-Z 0-9 _) become '_' after upper-casing; a name too long
// is cut, keeping its extension; names that then clash within a directory
// get a decimal suffix on the base name, deterministically (in order of
// the source names) and within max_length.
struct IsoNamePolicy {
  // Whole identifier, dot included, version excluded. 8 + 3 for level 1
  // interchange is not offered: readers of every system take 31.
  int max_length = 31;
  // Leave out the ";1" version suffix of file identifiers.
  bool omit_version = false;
  // Append "." to file names without one, as level 1 requires.
  bool force_dot = true;
};

struct JolietOptions {
  bool enabled = true;
  // In UTF-16 code units, dot included; 64 is the published limit, 107 the
  // longest a directory record can carry that most readers accept.
  int max_length = 64;
  // Append "." to file names without one, in this tree too.
  bool force_dot = false;
  // Volume identifier (16 UTF-16 units at most; longer is cut).
  std::string volume_id;
};

// El Torito, no emulation (the only mode the engine lays out).
struct BootOptions {
  bool enabled = false;
  // The boot image: a file of the tree (path from the root, '/' or '\\'
  // separators; shares that file's extent) when `tree_path` is set, else
  // `image`, placed in an extent of its own that no directory lists. Readers
  // cannot tell the size of such an unlisted image (libisofs warns so);
  // list it in the tree where that matters.
  std::string tree_path;
  std::shared_ptr<DataSource> image;
  uint8_t platform_id = 0;       // 0 = 80x86
  uint16_t load_segment = 0x07C0;
  uint16_t sector_count = 4;     // 512-byte virtual sectors loaded
  std::string id_string;         // validation entry, ASCII, 24 bytes max
};

struct ImageOptions {
  // Primary volume identifier: d-characters, up to 32 (upper-cased; others
  // become '_'). Empty leaves the field blank (spaces).
  std::string volume_id;
  std::string system_id;       // a-characters, up to 32; blank when empty
  std::string volume_set_id;   // up to 128, blank when empty
  std::string publisher_id;
  std::string data_preparer_id;
  std::string application_id;

  // Volume creation and modification times (the caller's clock); the
  // expiration and effective times are left unspecified.
  Timestamp creation_time;
  Timestamp modification_time;
  // Zone the dates are recorded in, minutes east of UTC (a multiple of 15,
  // -720..780). Readers convert back, so 0 (UTC) is always correct.
  int gmt_offset_minutes = 0;

  IsoNamePolicy iso;
  JolietOptions joliet;
  BootOptions boot;

  // LBA of the image's first sector on the medium (a later session); every
  // recorded location is offset by it. The image's bytes still start at
  // its own sector 0.
  uint32_t first_sector = 0;
  // When non-zero, Image::Create fails with kNoSpace if first_sector + the
  // image's sectors exceed it (the free blocks of a medium).
  uint64_t max_sectors = 0;
  // Files of this size or more are refused with kTooLarge. ISO 9660
  // records a 32-bit size per extent: 4,294,967,295 is the most one
  // extent holds, and the engine writes one extent per file.
  uint64_t max_file_size = 0xFFFFFFFFull + 1;
};

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_OPTIONS_H_
