// SHA-1 (FIPS 180-4) compression function.
#include "xml/qvcrypto_algorithms.h"

namespace qvlib {
namespace crypto_detail {

namespace {
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t Choose(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
inline uint32_t Parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t Majority(uint32_t b, uint32_t c, uint32_t d) {
  return (b & c) | (d & (b | c));
}

// The loop-carried w[i - 3] makes a vectorised schedule slower than the
// plain one by more than half of SHA-1's whole time; GCC would vectorise it.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
void ExpandSchedule(uint32_t w[80]) {
  for (int i = 16; i < 80; ++i) {
    w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  }
}

// One step: e takes the new word, b is rotated; the caller renames.
template <uint32_t (*F)(uint32_t, uint32_t, uint32_t)>
inline void Step(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e,
                 uint32_t k, uint32_t w) {
  e += Rotl(a, 5) + F(b, c, d) + k + w;
  b = Rotl(b, 30);
}

}  // namespace

void Sha1Init(uint32_t state[5]) {
  state[0] = 0x67452301;
  state[1] = 0xEFCDAB89;
  state[2] = 0x98BADCFE;
  state[3] = 0x10325476;
  state[4] = 0xC3D2E1F0;
}

void Sha1Compress(uint32_t state[5], const uint8_t* block, size_t blocks) {
  for (; blocks > 0; --blocks, block += 64) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = LoadBe32(block + 4 * i);
    ExpandSchedule(w);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3],
             e = state[4];
    // Five steps per pass with the roles of the words rotated, so no step
    // has to move them around: a step adds into the word that is retired.
    for (int i = 0; i < 20; i += 5) {
      Step<Choose>(a, b, c, d, e, 0x5A827999, w[i]);
      Step<Choose>(e, a, b, c, d, 0x5A827999, w[i + 1]);
      Step<Choose>(d, e, a, b, c, 0x5A827999, w[i + 2]);
      Step<Choose>(c, d, e, a, b, 0x5A827999, w[i + 3]);
      Step<Choose>(b, c, d, e, a, 0x5A827999, w[i + 4]);
    }
    for (int i = 20; i < 40; i += 5) {
      Step<Parity>(a, b, c, d, e, 0x6ED9EBA1, w[i]);
      Step<Parity>(e, a, b, c, d, 0x6ED9EBA1, w[i + 1]);
      Step<Parity>(d, e, a, b, c, 0x6ED9EBA1, w[i + 2]);
      Step<Parity>(c, d, e, a, b, 0x6ED9EBA1, w[i + 3]);
      Step<Parity>(b, c, d, e, a, 0x6ED9EBA1, w[i + 4]);
    }
    for (int i = 40; i < 60; i += 5) {
      Step<Majority>(a, b, c, d, e, 0x8F1BBCDC, w[i]);
      Step<Majority>(e, a, b, c, d, 0x8F1BBCDC, w[i + 1]);
      Step<Majority>(d, e, a, b, c, 0x8F1BBCDC, w[i + 2]);
      Step<Majority>(c, d, e, a, b, 0x8F1BBCDC, w[i + 3]);
      Step<Majority>(b, c, d, e, a, 0x8F1BBCDC, w[i + 4]);
    }
    for (int i = 60; i < 80; i += 5) {
      Step<Parity>(a, b, c, d, e, 0xCA62C1D6, w[i]);
      Step<Parity>(e, a, b, c, d, 0xCA62C1D6, w[i + 1]);
      Step<Parity>(d, e, a, b, c, 0xCA62C1D6, w[i + 2]);
      Step<Parity>(c, d, e, a, b, 0xCA62C1D6, w[i + 3]);
      Step<Parity>(b, c, d, e, a, 0xCA62C1D6, w[i + 4]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

}  // namespace crypto_detail
}  // namespace qvlib
