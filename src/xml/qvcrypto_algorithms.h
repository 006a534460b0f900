// The primitives behind CQVCrypto: one block transform or compression
// function per algorithm, free of contexts, tags and error codes, which
// CQVCrypto adds around them. Internal to the library.
#ifndef ZARAZOD_SRC_XML_QVCRYPTO_ALGORITHMS_H_
#define ZARAZOD_SRC_XML_QVCRYPTO_ALGORITHMS_H_

#include <stddef.h>
#include <stdint.h>

namespace qvlib {
namespace crypto_detail {

inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
         uint32_t{p[3]} << 24;
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t LoadBe32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 |
         uint32_t{p[3]};
}
inline void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// ---- TEA: 32 cycles over the halves (left, right) with a 4-word key.
void TeaEncrypt(const uint32_t key[4], uint32_t* left, uint32_t* right);
void TeaDecrypt(const uint32_t key[4], uint32_t* left, uint32_t* right);

// ---- Blowfish: 16 rounds.
struct BlowfishSchedule {
  uint32_t p[18];
  uint32_t s[4][256];
};
// The standard schedule for a key of 1 to 72 bytes.
void BlowfishExpandKey(const uint8_t* key, size_t length,
                       BlowfishSchedule* schedule);
void BlowfishEncrypt(const BlowfishSchedule& schedule, uint32_t* left,
                     uint32_t* right);
void BlowfishDecrypt(const BlowfishSchedule& schedule, uint32_t* left,
                     uint32_t* right);

// ---- AES (FIPS-197). Round keys are big-endian column words; 60 words
// hold the longest schedule.
constexpr int kAesMaxRoundKeyWords = 60;
// Computes the encryption schedule of a 16, 24 or 32-byte key and returns
// the round count (10, 12, 14); 0 for any other length.
int AesExpandEncryptKey(const uint8_t* key, size_t length, uint32_t* round_keys);
// The schedule of the equivalent inverse cipher, for AesDecryptBlock.
int AesExpandDecryptKey(const uint8_t* key, size_t length, uint32_t* round_keys);
void AesEncryptBlock(const uint32_t* round_keys, int rounds,
                     const uint8_t in[16], uint8_t out[16]);
void AesDecryptBlock(const uint32_t* round_keys, int rounds,
                     const uint8_t in[16], uint8_t out[16]);

// Whole ECB buffers: `blocks` 16-byte blocks from `in` to `out`, which are
// either the same buffer or do not overlap; no alignment is required. They
// take the same schedules as the block calls above and give the same bytes,
// on the processor's AES instructions where it has them.
void AesEncryptBlocks(const uint32_t* round_keys, int rounds,
                      const uint8_t* in, uint8_t* out, size_t blocks);
void AesDecryptBlocks(const uint32_t* round_keys, int rounds,
                      const uint8_t* in, uint8_t* out, size_t blocks);

// The implementation behind the buffer calls, chosen once per process from
// what the processor offers.
enum class AesEngine { kPortable, kHardware };
bool AesHardwareAvailable();
AesEngine AesActiveEngine();
// Lets tests run both engines on one machine. Asking for the hardware where
// it is missing leaves the portable engine in place. Returns the engine
// active before the call; other threads may be encrypting meanwhile, since
// both engines give the same bytes.
AesEngine SetAesEngineForTesting(AesEngine engine);

// The hardware engine itself, for 10, 12 or 14 rounds; defined on x86-64
// only and callable only where AesHardwareAvailable() is true.
void AesNiEncryptBlocks(const uint32_t* round_keys, int rounds,
                        const uint8_t* in, uint8_t* out, size_t blocks);
void AesNiDecryptBlocks(const uint32_t* round_keys, int rounds,
                        const uint8_t* in, uint8_t* out, size_t blocks);

// ---- Check values. Each Update takes and returns the register as it
// stands between chunks (initial value and final complement are the
// caller's).
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t length);
uint64_t Crc64WeUpdate(uint64_t crc, const uint8_t* data, size_t length);

// ---- Merkle-Damgard compression functions over 64-byte blocks.
void Md5Init(uint32_t state[4]);
void Md5Compress(uint32_t state[4], const uint8_t block[64], size_t blocks);
void Sha1Init(uint32_t state[5]);
void Sha1Compress(uint32_t state[5], const uint8_t block[64], size_t blocks);
void Sha256Init(uint32_t state[8]);
void Sha256Compress(uint32_t state[8], const uint8_t block[64], size_t blocks);

}  // namespace crypto_detail
}  // namespace qvlib

#endif  // ZARAZOD_SRC_XML_QVCRYPTO_ALGORITHMS_H_
