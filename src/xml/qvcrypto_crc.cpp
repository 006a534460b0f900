// CRC-32/ISO-HDLC (reflected) and CRC-64/WE (most significant bit first),
// slicing eight bytes per step.
#include "xml/qvcrypto_algorithms.h"

namespace qvlib {
namespace crypto_detail {

namespace {

// Advances a caller-held CRC register through data, eight bytes per step and the remainder singly,
// using eight lookup tables per CRC that are computed at compile time. The two variants mirror
// each other: CRC-32 shifts right and is indexed by its low byte, CRC-64 shifts left and is
// indexed by its top byte. Neither update inverts the register, so data fed in chunks gives the
// same result as one call.
constexpr uint32_t kCrc32Polynomial = 0xEDB88320;  // 0x04C11DB7 reflected
constexpr uint64_t kCrc64Polynomial = 0x42F0E1EBA9EA3693;

struct Crc32Tables {
  uint32_t t[8][256];
};
struct Crc64Tables {
  uint64_t t[8][256];
};

constexpr Crc32Tables MakeCrc32Tables() {
  Crc32Tables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // For i = 128 seven plain shifts bring the bit down to 1 and the eighth applies the
    // polynomial, so t[0][128] is the polynomial itself.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kCrc32Polynomial : c >> 1;
    tables.t[0][i] = c;
  }
  // t[s][i] is the effect of byte i followed by s zero bytes.
  for (int s = 1; s < 8; ++s) {
    for (int i = 0; i < 256; ++i) {
      const uint32_t prev = tables.t[s - 1][i];
      tables.t[s][i] = (prev >> 8) ^ tables.t[0][prev & 0xFF];
    }
  }
  return tables;
}

constexpr Crc64Tables MakeCrc64Tables() {
  Crc64Tables tables{};
  for (uint64_t i = 0; i < 256; ++i) {
    uint64_t c = i << 56;
    for (int k = 0; k < 8; ++k) {
      c = (c & (uint64_t{1} << 63)) ? (c << 1) ^ kCrc64Polynomial : c << 1;
    }
    tables.t[0][i] = c;
  }
  for (int s = 1; s < 8; ++s) {
    for (int i = 0; i < 256; ++i) {
      const uint64_t prev = tables.t[s - 1][i];
      tables.t[s][i] = (prev << 8) ^ tables.t[0][prev >> 56];
    }
  }
  return tables;
}

constexpr Crc32Tables kCrc32 = MakeCrc32Tables();
constexpr Crc64Tables kCrc64 = MakeCrc64Tables();

}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* p, size_t n) {
  const auto& t = kCrc32.t;
  for (; n >= 8; n -= 8, p += 8) {
    // The register overlaps only the first four bytes, so hi is used unmixed. The first byte has
    // seven after it, hence t[7]; the last uses t[0].
    const uint32_t lo = crc ^ LoadLe32(p);
    const uint32_t hi = LoadLe32(p + 4);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^
          t[4][lo >> 24] ^ t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^
          t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
  }
  for (; n > 0; --n, ++p) crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
  return crc;
}

uint64_t Crc64WeUpdate(uint64_t crc, const uint8_t* p, size_t n) {
  const auto& t = kCrc64.t;
  for (; n >= 8; n -= 8, p += 8) {
    const uint64_t x = crc ^ (uint64_t{LoadBe32(p)} << 32 | LoadBe32(p + 4));
    crc = t[7][x >> 56] ^ t[6][(x >> 48) & 0xFF] ^ t[5][(x >> 40) & 0xFF] ^
          t[4][(x >> 32) & 0xFF] ^ t[3][(x >> 24) & 0xFF] ^
          t[2][(x >> 16) & 0xFF] ^ t[1][(x >> 8) & 0xFF] ^ t[0][x & 0xFF];
  }
  for (; n > 0; --n, ++p) crc = (crc << 8) ^ t[0][(crc >> 56) ^ *p];
  return crc;
}

}  // namespace crypto_detail
}  // namespace qvlib
