// A medium or an image file as 2048-byte sectors, for the reader. Wrapping
// it is how media faults reach the reader: a sector that cannot be read
// fails that read, with the wrapper's own status.
#ifndef ZARAZOD_PORT_ISO9660_SECTOR_SOURCE_H_
#define ZARAZOD_PORT_ISO9660_SECTOR_SOURCE_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "iso9660/status.h"

namespace iso9660 {

// Thread-compatible: one thread at a time per object.
class SectorSource {
 public:
  virtual ~SectorSource() = default;
  // Sectors readable, from 0.
  virtual uint64_t sector_count() const = 0;
  // Reads `count` sectors from `first` into `buffer` (count * 2048 bytes);
  // first + count <= sector_count(). A failure leaves `buffer` undefined.
  virtual Status ReadSectors(uint64_t first, uint32_t count, void* buffer) = 0;
};

// The sectors of a file (an image, a device). A last partial sector is
// readable, padded with zeros.
std::unique_ptr<SectorSource> OpenSectorFile(const std::string& path,
                                             Status* status);
// The sectors of bytes in memory (tests, fuzzing). The bytes are copied.
std::unique_ptr<SectorSource> MemorySectors(const void* data, size_t size);

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_SECTOR_SOURCE_H_
