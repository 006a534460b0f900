// The logical block of every image and medium the engine handles.
#ifndef ZARAZOD_PORT_ISO9660_SECTOR_SIZE_H_
#define ZARAZOD_PORT_ISO9660_SECTOR_SIZE_H_

#include <stdint.h>

namespace iso9660 {

constexpr uint32_t kSectorSize = 2048;

}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_SECTOR_SIZE_H_
