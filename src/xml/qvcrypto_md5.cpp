// MD5 (RFC 1321) compression function.
#include "xml/qvcrypto_algorithms.h"

namespace qvlib {
namespace crypto_detail {

namespace {

// floor(abs(sin(i + 1)) * 2^32)
constexpr uint32_t kSine[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE,
    0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE,
    0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA,
    0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED,
    0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C,
    0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05,
    0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039,
    0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1,
    0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

// Row is the round (i / 16), column the step within a group of four: step 17 rotates by
// kShifts[1][1], which is 9.
constexpr int kShifts[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n has to stay within 1 to 31, as a shift by 32 is undefined; the table's counts run from 4 to
// 23.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void Md5Init(uint32_t state[4]) {
  state[0] = 0x67452301;
  state[1] = 0xEFCDAB89;
  state[2] = 0x98BADCFE;
  state[3] = 0x10325476;
}

// Chains each block into state, so calls can be split at any block boundary. Padding is the
// caller's task, and zero blocks leave state unchanged.
void Md5Compress(uint32_t state[4], const uint8_t* block, size_t blocks) {
  for (; blocks > 0; --blocks, block += 64) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = LoadLe32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // One loop per round function keeps the choice out of the inner loop.
    auto step = [&](uint32_t f, int g, int i) {
      // Computed before the renaming below, which overwrites a. The old b moves to c before
      // rotated is added to it.
      const uint32_t rotated = Rotl(a + f + kSine[i] + m[g], kShifts[i / 16][i & 3]);
      a = d;
      d = c;
      c = b;
      b += rotated;
    };
    for (int i = 0; i < 16; ++i) step((b & c) | (~b & d), i, i);
    // The word index starts 1, 6, 11, 0; the odd multiplier makes each round use all sixteen words
    // once.
    for (int i = 16; i < 32; ++i) step((d & b) | (~d & c), (5 * i + 1) & 15, i);
    for (int i = 32; i < 48; ++i) step(b ^ c ^ d, (3 * i + 5) & 15, i);
    for (int i = 48; i < 64; ++i) step(c ^ (b | ~d), (7 * i) & 15, i);
    // Adds the block's result to the state it started from, which is why a to d are working
    // copies.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
  }
}

}  // namespace crypto_detail
}  // namespace qvlib
