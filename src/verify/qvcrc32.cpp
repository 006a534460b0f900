// The table-driven kernels of the block CRC and the choice among kernels.
#include "verify/qvcrc32.h"

namespace qvlib {
namespace crc32 {
namespace {

// tables.t[k][b]: the register after byte b followed by k zero bytes, from
// a register of 0. Slicing folds eight bytes with one lookup each.
struct SlicingTables {
  uint32_t t[8][256];
};

constexpr SlicingTables MakeSlicingTables() {
  SlicingTables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      r = (r & 0x80000000u) ? (r << 1) ^ kPolynomial : r << 1;
    }
    tables.t[0][i] = r;
  }
  // Appending a zero byte is one step of the byte loop, so row k follows from row k - 1, and row 0
  // must be complete first. For example, t[1][1] is 0xC11DB700 ^ t[0][4] = 0xC11DB700 ^ 0x130476DC
  // = 0xD219C1DC.
  for (int k = 1; k < 8; ++k) {
    for (int i = 0; i < 256; ++i) {
      const uint32_t prev = tables.t[k - 1][i];
      tables.t[k][i] = (prev << 8) ^ tables.t[0][prev >> 24];
    }
  }
  return tables;
}

constexpr SlicingTables kTables = MakeSlicingTables();

inline uint32_t LoadBigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) |
         (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

using UpdateFunction = uint32_t (*)(uint32_t, const uint8_t*, size_t);

struct Choice {
  UpdateFunction update;
  const char* name;
};

// The function-local static is initialized once even when several threads arrive together, so the
// processor is asked before the first block and the kernel cannot change afterwards.
const Choice& Chosen() {
  static const Choice choice =
      FoldingAvailable() ? Choice{&UpdateFolding, "folding"}
                         : Choice{&UpdateSlicing8, "slicing-by-8"};
  return choice;
}

}  // namespace

const uint32_t* ByteTable() { return kTables.t[0]; }

uint32_t UpdateByteLoop(uint32_t crc, const uint8_t* data, size_t size) {
  const uint32_t* table = kTables.t[0];
  for (size_t i = 0; i < size; ++i) {
    // The shift leaves only the top byte of the register in the index, so it stays within 0 to
    // 255.
    crc = (crc << 8) ^ table[(crc >> 24) ^ data[i]];
  }
  return crc;
}

uint32_t UpdateSlicing8(uint32_t crc, const uint8_t* data, size_t size) {
  const auto& t = kTables.t;
  while (size >= 8) {
    // The register is 32 bits wide, so it touches only the first four bytes. The earliest byte has
    // seven more behind it and takes row 7; the last takes row 0.
    const uint32_t a = crc ^ LoadBigEndian32(data);
    const uint32_t b = LoadBigEndian32(data + 4);
    crc = t[7][a >> 24] ^ t[6][(a >> 16) & 0xFF] ^ t[5][(a >> 8) & 0xFF] ^
          t[4][a & 0xFF] ^ t[3][b >> 24] ^ t[2][(b >> 16) & 0xFF] ^
          t[1][(b >> 8) & 0xFF] ^ t[0][b & 0xFF];
    data += 8;
    size -= 8;
  }
  return UpdateByteLoop(crc, data, size);
}

uint32_t Crc32Bzip2(const void* data, size_t size) {
  // With no bytes the preset comes back unchanged and its complement is 0.
  return ~Chosen().update(0xFFFFFFFFu, static_cast<const uint8_t*>(data),
                          size);
}

const char* KernelName() { return Chosen().name; }

}  // namespace crc32
}  // namespace qvlib
