// Byte-level helpers for the on-disc records: ECMA-119 numbers in either
// byte order and both at once, and the two date forms. Internal.
#ifndef ZARAZOD_PORT_ISO9660_SRC_ON_DISC_H_
#define ZARAZOD_PORT_ISO9660_SRC_ON_DISC_H_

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

}  // namespace disc
}  // namespace iso9660

#endif  // ZARAZOD_PORT_ISO9660_SRC_ON_DISC_H_
