// AES over whole ECB buffers: the processor's AES instructions where it has
// them, the table code everywhere else. The choice is made once; both give
// the same bytes, so files written on one machine read on any other.
#include <atomic>

#include "xml/qvcrypto_algorithms.h"

namespace qvlib {
namespace crypto_detail {

namespace {

bool DetectHardware() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("aes");
#else
  return false;
#endif
}

std::atomic<AesEngine>& Engine() {
  static std::atomic<AesEngine> engine{AesHardwareAvailable()
                                           ? AesEngine::kHardware
                                           : AesEngine::kPortable};
  return engine;
}

#if defined(__x86_64__)
// The hardware code is written for the three standard round counts; any
// other schedule goes through the tables, which take any count.
bool UseHardware(int rounds) {
  return (rounds == 10 || rounds == 12 || rounds == 14) &&
         Engine().load(std::memory_order_relaxed) == AesEngine::kHardware;
}
#endif

}  // namespace

bool AesHardwareAvailable() {
  static const bool available = DetectHardware();
  return available;
}

AesEngine AesActiveEngine() { return Engine().load(std::memory_order_relaxed); }

AesEngine SetAesEngineForTesting(AesEngine engine) {
  if (engine == AesEngine::kHardware && !AesHardwareAvailable()) {
    engine = AesEngine::kPortable;
  }
  return Engine().exchange(engine);
}

void AesEncryptBlocks(const uint32_t* round_keys, int rounds,
                      const uint8_t* in, uint8_t* out, size_t blocks) {
#if defined(__x86_64__)
  if (UseHardware(rounds)) {
    AesNiEncryptBlocks(round_keys, rounds, in, out, blocks);
    return;
  }
#endif
  for (size_t i = 0; i < blocks; ++i) {
    AesEncryptBlock(round_keys, rounds, in + 16 * i, out + 16 * i);
  }
}

void AesDecryptBlocks(const uint32_t* round_keys, int rounds,
                      const uint8_t* in, uint8_t* out, size_t blocks) {
#if defined(__x86_64__)
  if (UseHardware(rounds)) {
    AesNiDecryptBlocks(round_keys, rounds, in, out, blocks);
    return;
  }
#endif
  for (size_t i = 0; i < blocks; ++i) {
    AesDecryptBlock(round_keys, rounds, in + 16 * i, out + 16 * i);
  }
}

}  // namespace crypto_detail
}  // namespace qvlib
