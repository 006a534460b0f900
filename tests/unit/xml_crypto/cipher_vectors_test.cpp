// Known-answer vectors of the three ciphers in the stored word order, and
// ECB with zero padding.
#include "xml/qvcrypto.h"

#include <gtest/gtest.h>

#include <string>

#include "crypto_test_util.h"

namespace qvlib {
namespace {

using crypto_test::Bytes;
using crypto_test::FromHex;
using crypto_test::ToHex;
using crypto_test::WordSwapped;

struct Vector {
  const char* name;
  int cipher;
  Bytes key;
  Bytes plain;
  Bytes cipher_text;
};

std::vector<Vector> Vectors() {
  return {
      // TEA reference results; key and block words little-endian.
      {"tea_zero", CRYPTO_CIPHER_TEA, Bytes(16, 0), Bytes(8, 0),
       WordSwapped("41ea3a0a94baa940")},
      {"tea_zero_key", CRYPTO_CIPHER_TEA, Bytes(16, 0),
       WordSwapped("0102030405060708"), WordSwapped("6a2f9cf3fccf3c55")},
      {"tea_key", CRYPTO_CIPHER_TEA,
       WordSwapped("0123456712345678234567893456789a"), Bytes(8, 0),
       WordSwapped("34e943b0900f5dcb")},
      {"tea_key_block", CRYPTO_CIPHER_TEA,
       WordSwapped("0123456712345678234567893456789a"),
       WordSwapped("0102030405060708"), WordSwapped("773dc179878a81c0")},
      // Blowfish, its author's vectors: key bytes as published, blocks as
      // little-endian words.
      {"bf_zero", CRYPTO_CIPHER_BLOWFISH, FromHex("0000000000000000"),
       Bytes(8, 0), WordSwapped("4ef997456198dd78")},
      {"bf_ones", CRYPTO_CIPHER_BLOWFISH, FromHex("ffffffffffffffff"),
       WordSwapped("ffffffffffffffff"), WordSwapped("51866fd5b85ecb8a")},
      {"bf_3000", CRYPTO_CIPHER_BLOWFISH, FromHex("3000000000000000"),
       WordSwapped("1000000000000001"), WordSwapped("7d856f9a613063f2")},
      {"bf_0123", CRYPTO_CIPHER_BLOWFISH, FromHex("0123456789abcdef"),
       WordSwapped("1111111111111111"), WordSwapped("61f9c3802281b096")},
      {"bf_40bit", CRYPTO_CIPHER_BLOWFISH, FromHex("f0e1d2c3b4"),
       WordSwapped("fedcba9876543210"), WordSwapped("b39e44481bdb1e6e")},
      {"bf_128bit", CRYPTO_CIPHER_BLOWFISH,
       FromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f"),
       WordSwapped("fedcba9876543210"), WordSwapped("93142887ee3be15c")},
      {"bf_192bit", CRYPTO_CIPHER_BLOWFISH,
       FromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677"),
       WordSwapped("fedcba9876543210"), WordSwapped("05044b62fa52d080")},
      // AES, FIPS-197 appendices B and C: plain byte order.
      {"aes128_b", CRYPTO_CIPHER_AES,
       FromHex("2b7e151628aed2a6abf7158809cf4f3c"),
       FromHex("3243f6a8885a308d313198a2e0370734"),
       FromHex("3925841d02dc09fbdc118597196a0b32")},
      {"aes128_c1", CRYPTO_CIPHER_AES,
       FromHex("000102030405060708090a0b0c0d0e0f"),
       FromHex("00112233445566778899aabbccddeeff"),
       FromHex("69c4e0d86a7b0430d8cdb78070b4c55a")},
      {"aes192_c2", CRYPTO_CIPHER_AES,
       FromHex("000102030405060708090a0b0c0d0e0f1011121314151617"),
       FromHex("00112233445566778899aabbccddeeff"),
       FromHex("dda97ca4864cdfe06eaf70a0ec0d7191")},
      {"aes256_c3", CRYPTO_CIPHER_AES,
       FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"),
       FromHex("00112233445566778899aabbccddeeff"),
       FromHex("8ea2b7ca516745bfeafc49904b496089")},
  };
}

TEST(CryptoCiphers, KnownAnswersBothWays) {
  for (const Vector& v : Vectors()) {
    SCOPED_TRACE(v.name);
    CQVCrypto crypto;
    void* key = crypto.CryptoCreate(v.cipher, v.key.data(),
                                    static_cast<DWORD>(v.key.size() * 8));
    ASSERT_NE(nullptr, key);
    // Two copies of the block: ECB enciphers each alike.
    Bytes in = v.plain;
    in.insert(in.end(), v.plain.begin(), v.plain.end());
    Bytes out(in.size());
    ASSERT_EQ(1, crypto.CryptoEncrypt(key, in.data(), out.data(),
                                      static_cast<DWORD>(in.size())));
    Bytes expected = v.cipher_text;
    expected.insert(expected.end(), v.cipher_text.begin(), v.cipher_text.end());
    EXPECT_EQ(ToHex(expected), ToHex(out));
    ASSERT_EQ(1, crypto.CryptoDecrypt(key, out.data(),
                                      static_cast<DWORD>(out.size())));
    EXPECT_EQ(ToHex(in), ToHex(out));
    EXPECT_EQ(0u, crypto.m_error.m_code);
    EXPECT_EQ(1, crypto.CryptoDestroy(key));
  }
}

// Longest Blowfish key, and keys whose bytes run out mid-word: the key
// schedule takes them cyclically, so a key repeated to 72 bytes is the same
// key. Round trips over odd key lengths catch a schedule that reads past
// the key.
TEST(CryptoCiphers, BlowfishKeyLengthsFrom40To448Bits) {
  Bytes key(56);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<BYTE>(i * 37 + 1);
  const Bytes plain = FromHex("0123456789abcdeffedcba9876543210");
  std::string previous;
  for (DWORD bytes : {5u, 7u, 13u, 33u, 55u, 56u}) {
    SCOPED_TRACE(bytes);
    CQVCrypto crypto;
    void* k = crypto.CryptoCreate(CRYPTO_CIPHER_BLOWFISH, key.data(), bytes * 8);
    ASSERT_NE(nullptr, k);
    Bytes out(plain.size());
    ASSERT_EQ(1, crypto.CryptoEncrypt(k, plain.data(), out.data(), 16));
    EXPECT_NE(previous, ToHex(out)) << "every key byte must count";
    previous = ToHex(out);
    ASSERT_EQ(1, crypto.CryptoDecrypt(k, out.data(), 16));
    EXPECT_EQ(ToHex(plain), ToHex(out));
    crypto.CryptoDestroy(k);
  }
}

TEST(CryptoCiphers, ThirteenBytesPadToSixteenAndDecryptWithThreeZeros) {
  const std::string text = "Hello, world!";  // 13 bytes
  const Bytes key = FromHex("00112233445566778899aabbccddeeff");
  struct Case {
    int cipher;
    DWORD padded;
  } cases[] = {{CRYPTO_CIPHER_TEA, 16},
               {CRYPTO_CIPHER_BLOWFISH, 16},
               {CRYPTO_CIPHER_AES, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cipher);
    CQVCrypto crypto;
    void* k = crypto.CryptoCreate(c.cipher, key.data(), 128);
    ASSERT_NE(nullptr, k);
    ASSERT_EQ(c.padded, crypto.CryptoGetPaddedSize(k, 13));
    // The output buffer starts dirty: padding must not take its bytes.
    Bytes out(c.padded, 0xEE);
    ASSERT_EQ(1, crypto.CryptoEncrypt(
                     k, reinterpret_cast<const BYTE*>(text.data()), out.data(), 13));
    ASSERT_EQ(1, crypto.CryptoDecrypt(k, out.data(), c.padded));
    Bytes expected(text.begin(), text.end());
    expected.resize(c.padded, 0);
    EXPECT_EQ(ToHex(expected), ToHex(out));
    crypto.CryptoDestroy(k);
  }
}

TEST(CryptoCiphers, PaddedSizes) {
  CQVCrypto crypto;
  const Bytes key(16, 7);
  void* bf = crypto.CryptoCreate(CRYPTO_CIPHER_BLOWFISH, key.data(), 128);
  void* aes = crypto.CryptoCreate(CRYPTO_CIPHER_AES, key.data(), 128);
  const DWORD cases[][3] = {  // length, Blowfish, AES
      {0, 0, 0}, {1, 8, 16}, {8, 8, 16}, {9, 16, 16}, {16, 16, 16}, {17, 24, 32}};
  for (const auto& c : cases) {
    EXPECT_EQ(c[1], crypto.CryptoGetPaddedSize(bf, c[0])) << c[0];
    EXPECT_EQ(c[2], crypto.CryptoGetPaddedSize(aes, c[0])) << c[0];
  }
  // Near 4 GiB the padded size would wrap to a few bytes, and a caller that
  // allocates that much would then be written far past its buffer.
  EXPECT_EQ(0xFFFFFFF8u, crypto.CryptoGetPaddedSize(bf, 0xFFFFFFF8u));
  EXPECT_EQ(0u, crypto.CryptoGetPaddedSize(bf, 0xFFFFFFF9u));
  EXPECT_EQ(160u, crypto.m_error.m_code);
  EXPECT_EQ(0u, crypto.CryptoGetPaddedSize(aes, 0xFFFFFFF1u));
  BYTE small[16] = {};
  EXPECT_EQ(0, crypto.CryptoEncrypt(aes, small, small, 0xFFFFFFF1u));
  EXPECT_EQ(160u, crypto.m_error.m_code);
  crypto.CryptoDestroy(bf);
  crypto.CryptoDestroy(aes);
}

// The stored files are single-pass ECB: the same key enciphers blocks alike
// wherever they sit, and in-place use gives what a separate buffer does.
TEST(CryptoCiphers, InPlaceEncryptionMatchesSeparateBuffers) {
  CQVCrypto crypto;
  const Bytes key(32, 0x5A);
  void* k = crypto.CryptoCreate(CRYPTO_CIPHER_AES, key.data(), 256);
  Bytes data(37);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i);
  Bytes separate(48);
  ASSERT_EQ(1, crypto.CryptoEncrypt(k, data.data(), separate.data(), 37));
  Bytes in_place = data;
  in_place.resize(48, 0xCC);
  ASSERT_EQ(1, crypto.CryptoEncrypt(k, in_place.data(), in_place.data(), 37));
  EXPECT_EQ(ToHex(separate), ToHex(in_place));
  EXPECT_EQ(1, crypto.m_iAesSchedule);
  ASSERT_EQ(1, crypto.CryptoDecrypt(k, in_place.data(), 48));
  EXPECT_EQ(0, crypto.m_iAesSchedule);
  data.resize(48, 0);
  EXPECT_EQ(ToHex(data), ToHex(in_place));
  crypto.CryptoDestroy(k);
}

}  // namespace
}  // namespace qvlib
