// The block CRC by carry-less multiplication (PCLMULQDQ), for x86
// processors that have it; elsewhere the slicing kernel stands in.
//
// The data is read sixteen bytes at a time into 128-bit registers with the
// first byte in the top bits, so that bit i of a register is the
// coefficient of x^i in the message polynomial. Four registers run side by
// side; each step moves a register 512 bits further down the message by
// multiplying its two halves with x^(512+64) mod P and x^512 mod P, which
// keeps the residue modulo P and the width under 96 bits, and adds the
// next data. What is left at the end is sixteen bytes with the same residue
// as everything before them, and the table kernel finishes those and the
// tail.
#include "verify/qvcrc32.h"

#if (defined(__GNUC__) || defined(__clang__)) && \
    (defined(__x86_64__) || defined(__i386__))
#define QV_CRC_FOLDING 1
#include <immintrin.h>
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#define QV_CRC_FOLDING 1
#include <intrin.h>
#endif

namespace qvlib {
namespace crc32 {

#if defined(QV_CRC_FOLDING)

#if defined(_MSC_VER) && !defined(__clang__)
#define QV_TARGET_FOLDING
#else
#define QV_TARGET_FOLDING __attribute__((target("pclmul,ssse3")))
#endif

namespace {

// x^n mod P, bit i holding the coefficient of x^i.
uint64_t PowerOfXModP(int n) {
  uint32_t r = 1;
  for (int i = 0; i < n; ++i) {
    r = (r & 0x80000000u) ? (r << 1) ^ kPolynomial : r << 1;
  }
  return r;
}

// Multipliers that move a register `bits` further: its high half is the
// high quadword's coefficient, its low half the low one's.
struct Fold {
  uint64_t high;
  uint64_t low;
};

struct FoldConstants {
  Fold by512, by384, by256, by128;
};

Fold MakeFold(int bits) { return {PowerOfXModP(bits + 64), PowerOfXModP(bits)}; }

const FoldConstants& Constants() {
  static const FoldConstants constants = {MakeFold(512), MakeFold(384),
                                          MakeFold(256), MakeFold(128)};
  return constants;
}

QV_TARGET_FOLDING inline __m128i Load(const uint8_t* p, __m128i reverse) {
  return _mm_shuffle_epi8(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

QV_TARGET_FOLDING inline __m128i Advance(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00),
                       _mm_clmulepi64_si128(x, k, 0x11));
}

QV_TARGET_FOLDING inline __m128i Multipliers(const Fold& fold) {
  return _mm_set_epi64x(static_cast<long long>(fold.high),
                        static_cast<long long>(fold.low));
}

#if defined(_MSC_VER) && !defined(__clang__)
bool CpuHasFolding() {
  int regs[4];
  __cpuid(regs, 1);
  const bool ssse3 = (regs[2] >> 9) & 1;
  const bool pclmul = (regs[2] >> 1) & 1;
  return ssse3 && pclmul;
}
#else
bool CpuHasFolding() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}
#endif

}  // namespace

bool FoldingAvailable() {
  static const bool available = CpuHasFolding();
  return available;
}

QV_TARGET_FOLDING uint32_t UpdateFolding(uint32_t crc, const uint8_t* data,
                                         size_t size) {
  if (size < 64) return UpdateSlicing8(crc, data, size);
  const FoldConstants& c = Constants();
  const __m128i reverse =
      _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  // A running register is the same as those bits added to the first four
  // bytes of the data, followed by a register of 0.
  __m128i x0 = _mm_xor_si128(Load(data, reverse),
                             _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
  __m128i x1 = Load(data + 16, reverse);
  __m128i x2 = Load(data + 32, reverse);
  __m128i x3 = Load(data + 48, reverse);
  data += 64;
  size -= 64;

  const __m128i k512 = Multipliers(c.by512);
  while (size >= 64) {
    x0 = _mm_xor_si128(Advance(x0, k512), Load(data, reverse));
    x1 = _mm_xor_si128(Advance(x1, k512), Load(data + 16, reverse));
    x2 = _mm_xor_si128(Advance(x2, k512), Load(data + 32, reverse));
    x3 = _mm_xor_si128(Advance(x3, k512), Load(data + 48, reverse));
    data += 64;
    size -= 64;
  }

  const __m128i k128 = Multipliers(c.by128);
  __m128i x = _mm_xor_si128(
      _mm_xor_si128(Advance(x0, Multipliers(c.by384)),
                    Advance(x1, Multipliers(c.by256))),
      _mm_xor_si128(Advance(x2, k128), x3));
  while (size >= 16) {
    x = _mm_xor_si128(Advance(x, k128), Load(data, reverse));
    data += 16;
    size -= 16;
  }

  alignas(16) uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest),
                  _mm_shuffle_epi8(x, reverse));
  return UpdateSlicing8(UpdateSlicing8(0, rest, sizeof rest), data, size);
}

#else  // no carry-less multiplication on this processor family

bool FoldingAvailable() { return false; }

uint32_t UpdateFolding(uint32_t crc, const uint8_t* data, size_t size) {
  return UpdateSlicing8(crc, data, size);
}

#endif

}  // namespace crc32
}  // namespace qvlib
