// The two AES engines, the tables and the processor's instructions, must
// give the same bytes: files enciphered on one machine are read on another.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "crypto_test_util.h"
#include "xml/qvcrypto.h"
#include "xml/qvcrypto_algorithms.h"

namespace qvlib {
namespace {

using crypto_detail::AesEngine;
using crypto_test::Bytes;
using crypto_test::FromHex;
using crypto_test::ToHex;

class ScopedEngine {
 public:
  explicit ScopedEngine(AesEngine engine)
      : previous_(crypto_detail::SetAesEngineForTesting(engine)) {}
  ~ScopedEngine() { crypto_detail::SetAesEngineForTesting(previous_); }

 private:
  AesEngine previous_;
};

std::vector<AesEngine> Engines() {
  std::vector<AesEngine> engines{AesEngine::kPortable};
  if (crypto_detail::AesHardwareAvailable()) engines.push_back(AesEngine::kHardware);
  return engines;
}

const char* Name(AesEngine engine) {
  return engine == AesEngine::kHardware ? "hardware" : "portable";
}

Bytes Random(std::mt19937* rng, size_t size) {
  Bytes out(size);
  for (BYTE& b : out) b = static_cast<BYTE>((*rng)());
  return out;
}

TEST(AesEngines, HardwareIsChosenWhereTheProcessorHasIt) {
  EXPECT_EQ(crypto_detail::AesHardwareAvailable() ? AesEngine::kHardware
                                                  : AesEngine::kPortable,
            crypto_detail::AesActiveEngine());
}

// FIPS-197 appendices B and C through CQVCrypto on each engine. Nineteen
// copies of the block cross a group of eight, a group of four and single
// blocks, so a slip in any of them shows as one wrong block.
TEST(AesEngines, KnownAnswersOnEachEngine) {
  struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
  } vectors[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617",
       "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
  };
  constexpr int kCopies = 19;
  for (AesEngine engine : Engines()) {
    ScopedEngine scoped(engine);
    for (const Vector& v : vectors) {
      SCOPED_TRACE(std::string(Name(engine)) + " key " + v.key);
      const Bytes key = FromHex(v.key);
      std::string plain, cipher;
      for (int i = 0; i < kCopies; ++i) {
        plain += v.plain;
        cipher += v.cipher;
      }
      CQVCrypto crypto;
      void* k = crypto.CryptoCreate(CRYPTO_CIPHER_AES, key.data(),
                                    static_cast<DWORD>(key.size() * 8));
      ASSERT_NE(nullptr, k);
      Bytes data = FromHex(plain);
      ASSERT_EQ(1, crypto.CryptoEncrypt(k, data.data(), data.data(),
                                        static_cast<DWORD>(data.size())));
      EXPECT_EQ(cipher, ToHex(data));
      ASSERT_EQ(1, crypto.CryptoDecrypt(k, data.data(),
                                        static_cast<DWORD>(data.size())));
      EXPECT_EQ(plain, ToHex(data));
      crypto.CryptoDestroy(k);
    }
  }
}

// Random keys and buffers of every length up to a few pipelines, both
// directions: deciphering random bytes reaches inverse states that
// round trips of the engine with itself would never compare.
TEST(AesEngines, EnginesAgreeOnRandomBuffers) {
  if (!crypto_detail::AesHardwareAvailable()) GTEST_SKIP() << "one engine only";
  std::mt19937 rng(20261218);
  for (int bytes : {16, 24, 32}) {
    for (size_t blocks = 0; blocks <= 40; ++blocks) {
      SCOPED_TRACE("key bytes " + std::to_string(bytes) + ", blocks " +
                   std::to_string(blocks));
      const Bytes key = Random(&rng, bytes);
      const Bytes data = Random(&rng, 16 * blocks);
      uint32_t enc[crypto_detail::kAesMaxRoundKeyWords];
      uint32_t dec[crypto_detail::kAesMaxRoundKeyWords];
      const int rounds = crypto_detail::AesExpandEncryptKey(key.data(), bytes, enc);
      ASSERT_EQ(rounds, crypto_detail::AesExpandDecryptKey(key.data(), bytes, dec));

      Bytes results[2][2];  // [engine][encrypt, decrypt]
      for (AesEngine engine : {AesEngine::kPortable, AesEngine::kHardware}) {
        ScopedEngine scoped(engine);
        Bytes* r = results[engine == AesEngine::kHardware];
        r[0] = r[1] = Bytes(data.size());
        crypto_detail::AesEncryptBlocks(enc, rounds, data.data(), r[0].data(), blocks);
        crypto_detail::AesDecryptBlocks(dec, rounds, data.data(), r[1].data(), blocks);
      }
      EXPECT_EQ(ToHex(results[0][0]), ToHex(results[1][0]));
      EXPECT_EQ(ToHex(results[0][1]), ToHex(results[1][1]));
      Bytes back = results[1][0];
      crypto_detail::AesDecryptBlocks(dec, rounds, back.data(), back.data(), blocks);
      EXPECT_EQ(ToHex(data), ToHex(back));
    }
  }
}

// Through CQVCrypto with lengths that are not whole blocks, on buffers that
// start off any 16-byte boundary, in place and into a separate buffer.
TEST(AesEngines, UnalignedInPlaceAndSeparateBuffersAgree) {
  std::mt19937 rng(7);
  const Bytes key = Random(&rng, 24);
  const size_t lengths[] = {1, 15, 17, 63, 64, 65, 127, 129, 200, 4099};
  for (size_t length : lengths) {
    const Bytes plain = Random(&rng, length);
    const size_t padded = (length + 15) / 16 * 16;
    std::string expected;
    for (AesEngine engine : Engines()) {
      ScopedEngine scoped(engine);
      for (size_t offset : {0, 1, 7}) {
        SCOPED_TRACE(std::string(Name(engine)) + " length " +
                     std::to_string(length) + " offset " + std::to_string(offset));
        CQVCrypto crypto;
        void* k = crypto.CryptoCreate(CRYPTO_CIPHER_AES, key.data(), 192);
        ASSERT_NE(nullptr, k);
        Bytes in_place(offset + padded, 0xCC);
        std::copy(plain.begin(), plain.end(), in_place.begin() + offset);
        BYTE* p = in_place.data() + offset;
        ASSERT_EQ(1, crypto.CryptoEncrypt(k, p, p, static_cast<DWORD>(length)));
        Bytes separate(offset + padded, 0xEE);
        BYTE* s = separate.data() + offset;
        ASSERT_EQ(1, crypto.CryptoEncrypt(k, plain.data(), s,
                                          static_cast<DWORD>(length)));
        const std::string cipher = ToHex(p, padded);
        EXPECT_EQ(cipher, ToHex(s, padded));
        if (expected.empty()) expected = cipher;
        EXPECT_EQ(expected, cipher) << "engines differ";
        ASSERT_EQ(1, crypto.CryptoDecrypt(k, p, static_cast<DWORD>(padded)));
        Bytes zero_padded = plain;
        zero_padded.resize(padded, 0);
        EXPECT_EQ(ToHex(zero_padded), ToHex(p, padded));
        crypto.CryptoDestroy(k);
      }
    }
  }
}

}  // namespace
}  // namespace qvlib
