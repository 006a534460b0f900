// AES on the processor's AES instructions. Only the functions here are
// compiled for them, through a target attribute, so that the rest of the
// library still runs on processors without them; qvcrypto_aes_blocks.cpp
// calls in here only after asking the processor.
//
// Each instruction has a latency of several cycles but a new one can start
// every cycle or two, so one block at a time leaves the unit mostly idle:
// eight independent blocks go through each round together.
#include "xml/qvcrypto_algorithms.h"

#if defined(__x86_64__)

#include <emmintrin.h>
#include <wmmintrin.h>
#include <xmmintrin.h>

#define ZZ_AES_TARGET __attribute__((target("aes,sse2")))

namespace qvlib {
namespace crypto_detail {

namespace {

constexpr int kMaxRounds = 14;
constexpr int kPipelineBlocks = 8;  // 128 bytes: two cache lines
constexpr size_t kPrefetchBytes = 2048;

// The schedules hold big-endian column words; the instructions take a round
// key as the sixteen bytes those words spell, first column first, so each
// word is byte-reversed (with SSE2 alone: bytes within halves, then halves).
ZZ_AES_TARGET inline __m128i RoundKey(const uint32_t* words) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
  v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
}

struct HardwareSchedule {
  __m128i keys[kMaxRounds + 1];
  int rounds;

  ZZ_AES_TARGET HardwareSchedule(const uint32_t* words, int count)
      : rounds(count) {
    for (int r = 0; r <= rounds; ++r) keys[r] = RoundKey(words + 4 * r);
  }
  // The copy is key material on the stack: cleared through a volatile
  // pointer so that the stores are not dropped as dead.
  ZZ_AES_TARGET ~HardwareSchedule() {
    volatile __m128i* p = keys;
    for (int r = 0; r <= rounds; ++r) p[r] = _mm_setzero_si128();
  }
};

ZZ_AES_TARGET inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
ZZ_AES_TARGET inline void Store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// kWidth consecutive blocks; every block is read before any is written, so
// `in` may be `out`. The constant counts let the compiler unroll both loops
// and keep the states in registers.
template <int kRounds, int kWidth>
ZZ_AES_TARGET inline void EncryptGroup(const __m128i* k, const uint8_t* in,
                                       uint8_t* out) {
  __m128i s[kWidth];
  for (int b = 0; b < kWidth; ++b) s[b] = _mm_xor_si128(Load(in + 16 * b), k[0]);
  for (int r = 1; r < kRounds; ++r) {
    const __m128i key = k[r];
    for (int b = 0; b < kWidth; ++b) s[b] = _mm_aesenc_si128(s[b], key);
  }
  for (int b = 0; b < kWidth; ++b) {
    Store(out + 16 * b, _mm_aesenclast_si128(s[b], k[kRounds]));
  }
}

// The decryption schedule is already that of the equivalent inverse cipher
// (reversed, inner keys through InvMixColumns), which is what the
// decryption instructions expect.
template <int kRounds, int kWidth>
ZZ_AES_TARGET inline void DecryptGroup(const __m128i* k, const uint8_t* in,
                                       uint8_t* out) {
  __m128i s[kWidth];
  for (int b = 0; b < kWidth; ++b) s[b] = _mm_xor_si128(Load(in + 16 * b), k[0]);
  for (int r = 1; r < kRounds; ++r) {
    const __m128i key = k[r];
    for (int b = 0; b < kWidth; ++b) s[b] = _mm_aesdec_si128(s[b], key);
  }
  for (int b = 0; b < kWidth; ++b) {
    Store(out + 16 * b, _mm_aesdeclast_si128(s[b], k[kRounds]));
  }
}

template <int kRounds, int kWidth, bool kEncrypt>
ZZ_AES_TARGET inline void Group(const __m128i* k, const uint8_t* in,
                                uint8_t* out) {
  if (kEncrypt) {
    EncryptGroup<kRounds, kWidth>(k, in, out);
  } else {
    DecryptGroup<kRounds, kWidth>(k, in, out);
  }
}

// Full groups of eight, then one of four and single blocks for the rest,
// so that short buffers do not fall back to one block at a time.
//
// On buffers larger than the caches the rounds keep the core so busy that
// the hardware prefetcher falls behind and every group waits for memory;
// asking for the input some groups ahead made 64 MiB some 40% faster.
// Prefetches never fault, so running past the end is harmless; the address
// is formed as an integer since a pointer past the buffer may not be.
template <int kRounds, bool kEncrypt>
ZZ_AES_TARGET void Run(const __m128i* k, const uint8_t* in, uint8_t* out,
                       size_t blocks) {
  size_t at = 0;
  for (; blocks - at >= kPipelineBlocks; at += kPipelineBlocks) {
    const uintptr_t ahead =
        reinterpret_cast<uintptr_t>(in + 16 * at) + kPrefetchBytes;
    _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(ahead + 64), _MM_HINT_T0);
    Group<kRounds, kPipelineBlocks, kEncrypt>(k, in + 16 * at, out + 16 * at);
  }
  if (blocks - at >= 4) {
    Group<kRounds, 4, kEncrypt>(k, in + 16 * at, out + 16 * at);
    at += 4;
  }
  for (; at < blocks; ++at) {
    Group<kRounds, 1, kEncrypt>(k, in + 16 * at, out + 16 * at);
  }
}

template <bool kEncrypt>
ZZ_AES_TARGET void Dispatch(const uint32_t* round_keys, int rounds,
                            const uint8_t* in, uint8_t* out, size_t blocks) {
  if (rounds != 10 && rounds != 12 && rounds != 14) return;
  const HardwareSchedule schedule(round_keys, rounds);
  switch (rounds) {
    case 10:
      Run<10, kEncrypt>(schedule.keys, in, out, blocks);
      break;
    case 12:
      Run<12, kEncrypt>(schedule.keys, in, out, blocks);
      break;
    case 14:
      Run<14, kEncrypt>(schedule.keys, in, out, blocks);
      break;
  }
}

}  // namespace

void AesNiEncryptBlocks(const uint32_t* round_keys, int rounds,
                        const uint8_t* in, uint8_t* out, size_t blocks) {
  Dispatch<true>(round_keys, rounds, in, out, blocks);
}

void AesNiDecryptBlocks(const uint32_t* round_keys, int rounds,
                        const uint8_t* in, uint8_t* out, size_t blocks) {
  Dispatch<false>(round_keys, rounds, in, out, blocks);
}

}  // namespace crypto_detail
}  // namespace qvlib

#endif  // defined(__x86_64__)
