// Blowfish at every key length and AES at every key size against OpenSSL's
// libcrypto, loaded at run time so that the library itself never links it.
// Published vectors cover few Blowfish key lengths; this covers them all.
#include "xml/qvcrypto.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <random>

#include "crypto_test_util.h"

namespace qvlib {
namespace {

using crypto_test::Bytes;
using crypto_test::ToHex;

// Key schedules are opaque here: room enough for libcrypto's structures.
struct alignas(16) OpaqueKey {
  // The larger user is Blowfish, whose schedule is 18 subkeys and four tables of 256 words, 32
  // bits each: 4168 bytes.
  unsigned char bytes[8192];
};

// Callers must check ok() before Blowfish or Aes, because those call through the looked-up
// pointers without testing them. The pointers are valid only while this object keeps the library
// open.
class LibCrypto {
 public:
  LibCrypto() : handle_(dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL)) {
    // A failed load leaves the four pointers at their null defaults, so ok() is false and the
    // tests skip.
    if (!handle_) return;
    bf_set_key_ = reinterpret_cast<BfSetKey>(dlsym(handle_, "BF_set_key"));
    bf_encrypt_ = reinterpret_cast<BfEncrypt>(dlsym(handle_, "BF_encrypt"));
    aes_set_key_ = reinterpret_cast<AesSetKey>(dlsym(handle_, "AES_set_encrypt_key"));
    aes_encrypt_ = reinterpret_cast<AesEncrypt>(dlsym(handle_, "AES_encrypt"));
  }
  ~LibCrypto() {
    if (handle_) dlclose(handle_);
  }
  // One check covers both a missing library and a library that lacks one of the functions.
  bool ok() const { return bf_set_key_ && bf_encrypt_ && aes_set_key_ && aes_encrypt_; }

  // Blowfish on two words, left first.
  void Blowfish(const Bytes& key, uint32_t words[2]) const {
    OpaqueKey schedule;
    // This function takes the key length in bytes, while AES_set_encrypt_key below takes it in
    // bits.
    bf_set_key_(&schedule, static_cast<int>(key.size()), key.data());
    // The words are encrypted in place, so the caller's plaintext is overwritten by the
    // ciphertext.
    bf_encrypt_(words, &schedule);
  }
  void Aes(const Bytes& key, const BYTE in[16], BYTE out[16]) const {
    OpaqueKey schedule;
    aes_set_key_(key.data(), static_cast<int>(key.size() * 8), &schedule);
    aes_encrypt_(in, out, &schedule);
  }

 private:
  using BfSetKey = void (*)(OpaqueKey*, int, const unsigned char*);
  using BfEncrypt = void (*)(uint32_t*, const OpaqueKey*);
  using AesSetKey = int (*)(const unsigned char*, int, OpaqueKey*);
  using AesEncrypt = void (*)(const unsigned char*, unsigned char*, const OpaqueKey*);
  void* handle_;
  BfSetKey bf_set_key_ = nullptr;
  BfEncrypt bf_encrypt_ = nullptr;
  AesSetKey aes_set_key_ = nullptr;
  AesEncrypt aes_encrypt_ = nullptr;
};

// Each byte is widened before its shift, so a top byte of 0x80 or more does not shift into the
// sign of an int. Bytes 01 02 03 04 give 0x04030201 on a host of either byte order.
uint32_t LoadLe(const BYTE* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
         uint32_t{p[3]} << 24;
}

// The generator comes by pointer so that its state moves on; a copy would return the same bytes
// for key and plaintext.
Bytes RandomBytes(std::mt19937* random, size_t n) {
  Bytes b(n);
  for (BYTE& x : b) x = static_cast<BYTE>((*random)());
  return b;
}

TEST(CryptoCrossCheck, BlowfishEveryKeyLengthFrom40To448Bits) {
  LibCrypto openssl;
  if (!openssl.ok()) GTEST_SKIP() << "libcrypto.so.3 is not available";
  std::mt19937 random(448);
  // 5 to 56 bytes are 40 to 448 bits, in steps of 8.
  for (size_t length = 5; length <= 56; ++length) {
    SCOPED_TRACE(length);
    const Bytes key = RandomBytes(&random, length);
    const Bytes plain = RandomBytes(&random, 8);
    CQVCrypto crypto;
    void* k = crypto.CryptoCreate(CRYPTO_CIPHER_BLOWFISH, key.data(),
                                  static_cast<DWORD>(length * 8));
    ASSERT_NE(nullptr, k);
    BYTE ours[8];
    ASSERT_EQ(1, crypto.CryptoEncrypt(k, plain.data(), ours, 8));
    crypto.CryptoDestroy(k);
    // Our block is the two halves as little-endian words, left first.
    uint32_t words[2] = {LoadLe(plain.data()),
                         LoadLe(plain.data() + 4)};
    openssl.Blowfish(key, words);
    // Comparing words rather than bytes keeps the byte order of our block out of libcrypto's side,
    // which works on plain integers.
    EXPECT_EQ(words[0], LoadLe(ours));
    EXPECT_EQ(words[1], LoadLe(ours + 4));
  }
}

TEST(CryptoCrossCheck, AesEveryKeySize) {
  LibCrypto openssl;
  if (!openssl.ok()) GTEST_SKIP() << "libcrypto.so.3 is not available";
  std::mt19937 random(197);
  for (size_t length : {16u, 24u, 32u}) {
    for (int round = 0; round < 20; ++round) {
      const Bytes key = RandomBytes(&random, length);
      const Bytes plain = RandomBytes(&random, 16);
      CQVCrypto crypto;
      void* k = crypto.CryptoCreate(CRYPTO_CIPHER_AES, key.data(),
                                    static_cast<DWORD>(length * 8));
      BYTE ours[16];
      // The input is a single 16-byte block, so the result can be compared directly with
      // libcrypto's one-block function.
      ASSERT_EQ(1, crypto.CryptoEncrypt(k, plain.data(), ours, 16));
      crypto.CryptoDestroy(k);
      BYTE theirs[16];
      openssl.Aes(key, plain.data(), theirs);
      EXPECT_EQ(ToHex(theirs, 16), ToHex(ours, 16)) << length;
    }
  }
}

}  // namespace
}  // namespace qvlib
