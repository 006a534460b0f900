// TEA block transform: 32 cycles (64 Feistel rounds), delta 0x9E3779B9.
#include "xml/qvcrypto_algorithms.h"

namespace qvlib {
namespace crypto_detail {

namespace {
constexpr uint32_t kDelta = 0x9E3779B9;
constexpr int kCycles = 32;
}  // namespace

// Each half is changed by a term built only from the other half, the key and sum, so TeaDecrypt
// can compute the same term again and subtract it.
void TeaEncrypt(const uint32_t key[4], uint32_t* left, uint32_t* right) {
  uint32_t v0 = *left;
  uint32_t v1 = *right;
  uint32_t sum = 0;
  for (int i = 0; i < kCycles; ++i) {
    sum += kDelta;
    v0 += ((v1 << 4) + key[0]) ^ (v1 + sum) ^ ((v1 >> 5) + key[1]);
    v1 += ((v0 << 4) + key[2]) ^ (v0 + sum) ^ ((v0 >> 5) + key[3]);
  }
  *left = v0;
  *right = v1;
}

void TeaDecrypt(const uint32_t key[4], uint32_t* left, uint32_t* right) {
  uint32_t v0 = *left;
  uint32_t v1 = *right;
  // Encryption adds kDelta before use, so its last cycle works with 32 * 0x9E3779B9, which is
  // 0xC6EF3720 modulo 2^32.
  uint32_t sum = kDelta * kCycles;  // wraps, as the cipher expects
  for (int i = 0; i < kCycles; ++i) {
    // v1 is undone first because encryption computed it last, from the already updated v0.
    v1 -= ((v0 << 4) + key[2]) ^ (v0 + sum) ^ ((v0 >> 5) + key[3]);
    v0 -= ((v1 << 4) + key[0]) ^ (v1 + sum) ^ ((v1 >> 5) + key[1]);
    sum -= kDelta;
  }
  *left = v0;
  *right = v1;
}

}  // namespace crypto_detail
}  // namespace qvlib
