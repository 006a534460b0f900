// Context tags, key sizes, error codes and the wiping of key copies.
#include "xml/qvcrypto.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "crypto_test_util.h"

namespace qvlib {
namespace {

using crypto_test::Bytes;

TEST(CryptoContexts, KeySizesPerCipher) {
  const Bytes key(56, 0x42);
  struct Case {
    int cipher;
    DWORD bits;
    bool accepted;
  } cases[] = {
      {CRYPTO_CIPHER_TEA, 128, true},      {CRYPTO_CIPHER_TEA, 64, false},
      {CRYPTO_CIPHER_TEA, 160, false},     {CRYPTO_CIPHER_BLOWFISH, 32, false},
      {CRYPTO_CIPHER_BLOWFISH, 40, true},  {CRYPTO_CIPHER_BLOWFISH, 44, false},
      {CRYPTO_CIPHER_BLOWFISH, 448, true}, {CRYPTO_CIPHER_BLOWFISH, 456, false},
      {CRYPTO_CIPHER_AES, 128, true},      {CRYPTO_CIPHER_AES, 160, false},
      {CRYPTO_CIPHER_AES, 192, true},      {CRYPTO_CIPHER_AES, 256, true},
      {CRYPTO_CIPHER_AES, 512, false},     {0, 128, false},
      {4, 128, false},
  };
  for (const Case& c : cases) {
    CQVCrypto crypto;
    void* k = crypto.CryptoCreate(c.cipher, key.data(), c.bits);
    EXPECT_EQ(c.accepted, k != nullptr) << c.cipher << "/" << c.bits;
    EXPECT_EQ(c.accepted ? 0u : 50u, crypto.m_error.m_code)
        << c.cipher << "/" << c.bits;
    if (k) crypto.CryptoDestroy(k);
  }
  CQVCrypto crypto;
  EXPECT_EQ(nullptr, crypto.CryptoCreate(CRYPTO_CIPHER_AES, nullptr, 128));
  EXPECT_EQ(160u, crypto.m_error.m_code);
}

// What the document layer's SetCrypto does with each cipher and key type:
// the digest of the password becomes the key, and the cipher takes it or
// not by its length.
TEST(CryptoContexts, DerivedKeysThatEachCipherTakes) {
  const int key_types[] = {CRYPTO_KEY_CRC32, CRYPTO_KEY_MD5, CRYPTO_KEY_SHA1,
                           CRYPTO_KEY_SHA256};
  struct Case {
    int cipher;
    bool works[4];  // in the order of key_types
  } cases[] = {
      {CRYPTO_CIPHER_TEA, {false, true, false, false}},
      {CRYPTO_CIPHER_BLOWFISH, {false, true, true, true}},
      {CRYPTO_CIPHER_AES, {false, true, false, true}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(std::to_string(c.cipher) + "/" + std::to_string(key_types[i]));
      CQVCrypto crypto;
      BYTE key[kCryptoMaxDigestSize];
      ASSERT_EQ(1, crypto.CryptoDeriveKey(L"secret", key_types[i], key, nullptr, 0));
      void* k = crypto.CryptoCreate(c.cipher, key,
                                    CQVCrypto::CryptoGetKeyBits(key_types[i]));
      EXPECT_EQ(c.works[i], k != nullptr);
      if (!k) {
        EXPECT_EQ(50u, crypto.m_error.m_code);
        continue;
      }
      const char text[] = "<a>framed</a>";
      BYTE buffer[32] = {};
      ASSERT_EQ(1, crypto.CryptoEncrypt(k, reinterpret_cast<const BYTE*>(text),
                                        buffer, sizeof text - 1));
      ASSERT_EQ(1, crypto.CryptoDecrypt(
                       k, buffer, crypto.CryptoGetPaddedSize(k, sizeof text - 1)));
      EXPECT_EQ(0, memcmp(text, buffer, sizeof text - 1));
      crypto.CryptoDestroy(k);
    }
  }
}

// Every operation reads the tag first: a null context, one of the other
// kind, or a random block are refused with 160 and change nothing.
TEST(CryptoContexts, TagChecksRefuseNullAndForeignContexts) {
  CQVCrypto crypto;
  // Key bytes that spell the digest tag, should a check look past the
  // start of the block.
  const Bytes key = {0xA0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  void* cipher = crypto.CryptoCreate(CRYPTO_CIPHER_BLOWFISH, key.data(), 128);
  void* hash = crypto.CryptoHashCreate(CRYPTO_KEY_MD5, nullptr, 0);
  ASSERT_NE(nullptr, cipher);
  ASSERT_NE(nullptr, hash);
  // A block that starts like neither.
  DWORD junk[64] = {27, 160, 160, 160};
  BYTE data[16] = {};
  BYTE out[32];
  for (void* bad : {static_cast<void*>(nullptr), hash, static_cast<void*>(junk)}) {
    EXPECT_EQ(0u, crypto.CryptoGetPaddedSize(bad, 5));
    EXPECT_EQ(160u, crypto.m_error.m_code);
    EXPECT_EQ(0, crypto.CryptoEncrypt(bad, data, out, 16));
    EXPECT_EQ(160u, crypto.m_error.m_code);
    EXPECT_EQ(0, crypto.CryptoDecrypt(bad, data, 16));
    EXPECT_EQ(160u, crypto.m_error.m_code);
    EXPECT_EQ(0, crypto.CryptoDestroy(bad));
    EXPECT_EQ(160u, crypto.m_error.m_code);
  }
  for (void* bad : {static_cast<void*>(nullptr), cipher, static_cast<void*>(junk)}) {
    EXPECT_EQ(0, crypto.CryptoHashUpdate(bad, data, 16));
    EXPECT_EQ(160u, crypto.m_error.m_code);
    EXPECT_EQ(0, crypto.CryptoHashFinal(bad, out));
    EXPECT_EQ(160u, crypto.m_error.m_code);
  }
  // The real contexts still work after all that.
  EXPECT_EQ(1, crypto.CryptoEncrypt(cipher, data, out, 16));
  EXPECT_EQ(0u, crypto.m_error.m_code);
  EXPECT_EQ(1, crypto.CryptoHashFinal(hash, out));
  EXPECT_EQ(1, crypto.CryptoDestroy(cipher));
}

TEST(CryptoContexts, BufferAndAlgorithmErrors) {
  CQVCrypto crypto;
  const Bytes key(16, 1);
  void* k = crypto.CryptoCreate(CRYPTO_CIPHER_AES, key.data(), 128);
  BYTE data[32] = {};
  // A ragged length cannot be ciphertext of ours; the buffer stays as is.
  data[0] = 0x77;
  EXPECT_EQ(0, crypto.CryptoDecrypt(k, data, 20));
  EXPECT_EQ(160u, crypto.m_error.m_code);
  EXPECT_EQ(0x77, data[0]);
  EXPECT_EQ(0, crypto.CryptoEncrypt(k, nullptr, data, 16));
  EXPECT_EQ(160u, crypto.m_error.m_code);
  EXPECT_EQ(1, crypto.CryptoEncrypt(k, nullptr, nullptr, 0));  // nothing to do
  crypto.CryptoDestroy(k);

  for (int bad : {0, 3, 6, 9}) {
    EXPECT_EQ(nullptr, crypto.CryptoHashCreate(bad, nullptr, 0)) << bad;
    EXPECT_EQ(50u, crypto.m_error.m_code);
  }
  void* h = crypto.CryptoHashCreate(CRYPTO_KEY_SHA1, nullptr, 0);
  EXPECT_EQ(0, crypto.CryptoHashUpdate(h, nullptr, 4));
  EXPECT_EQ(160u, crypto.m_error.m_code);
  EXPECT_EQ(1, crypto.CryptoHashUpdate(h, nullptr, 0));
  // A null output leaves the context alive for a proper final.
  EXPECT_EQ(0, crypto.CryptoHashFinal(h, nullptr));
  EXPECT_EQ(160u, crypto.m_error.m_code);
  BYTE out[20];
  EXPECT_EQ(1, crypto.CryptoHashFinal(h, out));
}

std::vector<Bytes>* g_released = nullptr;
void RecordRelease(const BYTE* key, DWORD length) {
  g_released->emplace_back(key, key + length);
}

TEST(CryptoContexts, DestroyZeroesTheKeyCopyBeforeReleasingIt) {
  std::vector<Bytes> released;
  g_released = &released;
  crypto_testing::SetKeyReleaseObserverForTesting(&RecordRelease);
  CQVCrypto crypto;
  Bytes key(56);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<BYTE>(0xA0 + i);
  for (int cipher : {CRYPTO_CIPHER_TEA, CRYPTO_CIPHER_BLOWFISH, CRYPTO_CIPHER_AES}) {
    const DWORD bits = cipher == CRYPTO_CIPHER_BLOWFISH ? 448 : 128;
    void* k = crypto.CryptoCreate(cipher, key.data(), bits);
    ASSERT_NE(nullptr, k);
    BYTE block[16] = {};
    crypto.CryptoEncrypt(k, block, block, 16);
    EXPECT_EQ(1, crypto.CryptoDestroy(k));
  }
  crypto_testing::SetKeyReleaseObserverForTesting(nullptr);
  g_released = nullptr;
  ASSERT_EQ(3u, released.size());
  for (const Bytes& copy : released) {
    ASSERT_GE(copy.size(), 56u);
    EXPECT_EQ(Bytes(copy.size(), 0), copy);
  }
}

}  // namespace
}  // namespace qvlib
