// The Joliet name rules both burn methods lay out with. Internal.
#ifndef ZARAZOD_PORT_KIT_SRC_DISC_NAME_OPTIONS_H_
#define ZARAZOD_PORT_KIT_SRC_DISC_NAME_OPTIONS_H_

#include <iso9660/options.h>

namespace kit {

// Long names (107 units), no forced dot: the image builder's and the
// on-the-fly file system's settings.
inline iso9660::JolietOptions DiscNameOptions() {
  iso9660::JolietOptions options;
  options.max_length = 107;
  options.force_dot = false;
  return options;
}

}  // namespace kit

#endif  // ZARAZOD_PORT_KIT_SRC_DISC_NAME_OPTIONS_H_
