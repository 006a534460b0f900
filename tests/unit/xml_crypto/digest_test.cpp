// The digests: published check values, streaming in any split, a cross-check
// against OpenSSL over random inputs, and the key derivation.
#include "xml/qvcrypto.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "crypto_test_util.h"
#include "test_support.h"

namespace qvlib {
namespace {

using crypto_test::AsBytes;
using crypto_test::Bytes;
using crypto_test::ToHex;

// Every test here reduces to comparing hex strings: Digest runs create, update and final once over
// a whole buffer, and the tests hold its result against literals, piecewise hashing, the openssl
// tool or CryptoDeriveKey. The known-answer and openssl tests are what anchor Digest itself; the
// split and derivation tests then use it as their reference. The digest length comes from
// CryptoGetKeyBits, so CRC40 yields 40 / 8 = 5 bytes, or ten hex digits. An empty input still goes
// through an update of size zero, which must return 1.
std::string Digest(int algorithm, const Bytes& data) {
  CQVCrypto crypto;
  void* h = crypto.CryptoHashCreate(algorithm, nullptr, 0);
  EXPECT_NE(nullptr, h);
  EXPECT_EQ(1, crypto.CryptoHashUpdate(h, data.data(),
                                       static_cast<DWORD>(data.size())));
  BYTE out[kCryptoMaxDigestSize];
  EXPECT_EQ(1, crypto.CryptoHashFinal(h, out));
  return ToHex(out, CQVCrypto::CryptoGetKeyBits(algorithm) / 8);
}

TEST(CryptoDigests, PublishedCheckValues) {
  // These 56 letters leave no room in a 64-byte block for the padding byte and the 8-byte length,
  // so the padding spills into a second block.
  const std::string abc448 =
      "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  // A million bytes are exactly 15625 blocks of 64, so the padding fills a block of its own after
  // a long run of full ones.
  const std::string million(1000000, 'a');
  struct Case {
    int algorithm;
    std::string input;
    const char* digest;
  } cases[] = {
      // Check values for "123456789", stored little-endian.
      {CRYPTO_KEY_CRC32, "123456789", "2639f4cb"},
      {CRYPTO_KEY_CRC64, "123456789", "0af0a4f1e359ec62"},
      {CRYPTO_KEY_CRC40, "123456789", "0af0a4f1e3"},
      {CRYPTO_KEY_CRC32, "", "00000000"},
      // RFC 1321's suite.
      {CRYPTO_KEY_MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {CRYPTO_KEY_MD5, "a", "0cc175b9c0f1b6a831c399e269772661"},
      {CRYPTO_KEY_MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {CRYPTO_KEY_MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {CRYPTO_KEY_MD5, "abcdefghijklmnopqrstuvwxyz",
       "c3fcd3d76192e4007dfb496cca67e13b"},
      {CRYPTO_KEY_MD5,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {CRYPTO_KEY_MD5,
       "1234567890123456789012345678901234567890123456789012345678901234567890"
       "1234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // FIPS 180's examples.
      {CRYPTO_KEY_SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {CRYPTO_KEY_SHA1, abc448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {CRYPTO_KEY_SHA1, million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {CRYPTO_KEY_SHA256, "",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {CRYPTO_KEY_SHA256, "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {CRYPTO_KEY_SHA256, abc448,
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {CRYPTO_KEY_SHA256, million,
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // The input is cut to 20 characters so that a failure does not print the million letters.
    SCOPED_TRACE(std::to_string(c.algorithm) + " " + c.input.substr(0, 20));
    EXPECT_EQ(c.digest, Digest(c.algorithm, AsBytes(c.input)));
  }
}

// Block digests buffer partial blocks and CRCs slice eight bytes at a time:
// every way of cutting the input must give the one-piece digest, including
// cuts at and around the 55/56/64-byte padding boundaries.
TEST(CryptoDigests, AnySplitGivesTheSameDigest) {
  // The seed is fixed, so a failing combination fails again on the next run.
  std::mt19937 random(7);
  Bytes data(300);
  for (BYTE& b : data) b = static_cast<BYTE>(random());
  for (int algorithm : {CRYPTO_KEY_CRC32, CRYPTO_KEY_CRC64, CRYPTO_KEY_MD5,
                        CRYPTO_KEY_SHA1, CRYPTO_KEY_SHA256}) {
    // With one padding byte and an 8-byte length, 55 bytes just fill a block (55 + 1 + 8 = 64) and
    // 56 need a second one. 119 and 120 repeat that edge one block later.
    for (size_t total : {0u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 300u}) {
      const Bytes input(data.begin(), data.begin() + total);
      const std::string whole = Digest(algorithm, input);
      for (size_t cut : {1u, 3u, 8u, 63u, 64u, 65u}) {
        // CryptoHashCreate is handed cut bytes, so a cut longer than the input would read past its
        // end. A total of 0 therefore skips every cut.
        if (cut > total) continue;
        CQVCrypto crypto;
        // The first piece goes through CryptoHashCreate's own data.
        void* h = crypto.CryptoHashCreate(algorithm, input.data(),
                                          static_cast<DWORD>(cut));
        for (size_t at = cut; at < total; at += cut) {
          // The last piece may be shorter: a total of 300 cut by 65 goes in as 65 at creation,
          // then 65, 65, 65 and 40.
          const size_t n = std::min(cut, total - at);
          crypto.CryptoHashUpdate(h, input.data() + at, static_cast<DWORD>(n));
        }
        BYTE out[kCryptoMaxDigestSize];
        ASSERT_EQ(1, crypto.CryptoHashFinal(h, out));
        EXPECT_EQ(whole, ToHex(out, CQVCrypto::CryptoGetKeyBits(algorithm) / 8))
            << "algorithm " << algorithm << " total " << total << " cut " << cut;
      }
    }
  }
}

// Hashes a file with the command-line tool, which must be installed at this path; otherwise the
// comparison fails and is not skipped.
std::string OpenSslDigest(const char* name, const std::string& file) {
  const zztest::ProcessResult r =
      zztest::RunProcess({"/usr/bin/openssl", "dgst", name, "-r", file});
  EXPECT_EQ(0, r.exit_code) << r.err;
  // With -r the tool prints the digest, a space and then the file name, so the text before the
  // first space is the digest.
  return r.out.substr(0, r.out.find(' '));
}

TEST(CryptoDigests, AgreeWithOpenSslOverRandomInputs) {
  zztest::TempDir dir;
  std::mt19937 random(20240105);
  for (size_t size : {1u, 63u, 64u, 1000u, 4097u, 100000u}) {
    Bytes data(size);
    for (BYTE& b : data) b = static_cast<BYTE>(random());
    const std::string file = dir.File("input" + std::to_string(size));
    // The string is built from a byte range, so zero bytes in the data reach the file too.
    zztest::WriteFileBytes(file, std::string(data.begin(), data.end()));
    EXPECT_EQ(OpenSslDigest("-md5", file), Digest(CRYPTO_KEY_MD5, data)) << size;
    EXPECT_EQ(OpenSslDigest("-sha1", file), Digest(CRYPTO_KEY_SHA1, data)) << size;
    EXPECT_EQ(OpenSslDigest("-sha256", file), Digest(CRYPTO_KEY_SHA256, data))
        << size;
  }
}

TEST(CryptoDeriveKey, HashesPrefixThenUtf16LeTextWithoutTerminator) {
  // The accented letter takes one UTF-16 unit and the emoji two, which makes 11 units or 22 bytes.
  // Hashing wchar_t values directly would differ wherever wchar_t is 32 bits wide.
  const std::wstring text = L"Caf\u00e9 \U0001F600.xml";
  const std::string utf16 = zztest::EncodeUtf16Le(text);  // surrogate pair
  const Bytes prefix = {0x01, 0x02, 0x03};
  Bytes expected_input = prefix;
  expected_input.insert(expected_input.end(), utf16.begin(), utf16.end());
  for (int key_type : {CRYPTO_KEY_CRC32, CRYPTO_KEY_CRC64, CRYPTO_KEY_MD5,
                       CRYPTO_KEY_SHA1, CRYPTO_KEY_SHA256, CRYPTO_KEY_CRC40}) {
    SCOPED_TRACE(key_type);
    CQVCrypto crypto;
    BYTE key[kCryptoMaxDigestSize];
    const DWORD size = CQVCrypto::CryptoGetKeyBits(key_type) / 8;
    // A null prefix of size 0 means the text alone is hashed; the second call puts the three
    // prefix bytes in front of it.
    ASSERT_EQ(1, crypto.CryptoDeriveKey(text.c_str(), key_type, key, nullptr, 0));
    EXPECT_EQ(Digest(key_type, AsBytes(utf16)), ToHex(key, size));
    ASSERT_EQ(1, crypto.CryptoDeriveKey(text.c_str(), key_type, key,
                                        prefix.data(), 3));
    EXPECT_EQ(Digest(key_type, expected_input), ToHex(key, size));
  }
}

// A terminator counted by mistake would add two zero bytes and change this digest.
TEST(CryptoDeriveKey, EmptyTextIsTheDigestOfNothing) {
  CQVCrypto crypto;
  BYTE key[16];
  ASSERT_EQ(1, crypto.CryptoDeriveKey(L"", CRYPTO_KEY_MD5, key, nullptr, 0));
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", ToHex(key, 16));
}

// The framed documents' key: MD5 of the file name's UTF-16LE bytes. Fixed
// here so that a change that would orphan the files on disk shows.
TEST(CryptoDeriveKey, FileNameKeyOfStoredDocuments) {
  CQVCrypto crypto;
  BYTE key[16];
  ASSERT_EQ(1, crypto.CryptoDeriveKey(L"abc", CRYPTO_KEY_MD5, key, nullptr, 0));
  // The first check spells out the six bytes that are hashed, and the second pins the result
  // itself, so a change in Digest and the derivation together cannot pass unnoticed.
  EXPECT_EQ(Digest(CRYPTO_KEY_MD5, {'a', 0, 'b', 0, 'c', 0}), ToHex(key, 16));
  EXPECT_EQ("ce1473cf80c6b3fda8e3dfc006adc315", ToHex(key, 16));
}

TEST(CryptoDeriveKey, Failures) {
  CQVCrypto crypto;
  BYTE key[32];
  EXPECT_EQ(0, crypto.CryptoDeriveKey(nullptr, CRYPTO_KEY_MD5, key, nullptr, 0));
  // The code is read right after the failing call, since the later failures on the same object
  // store their own: 160 here gives way to 50 in the loop.
  EXPECT_EQ(160u, crypto.m_error.m_code);
  for (int bad : {0, 3, 6, 9, -1}) {
    EXPECT_EQ(0, crypto.CryptoDeriveKey(L"x", bad, key, nullptr, 0)) << bad;
    EXPECT_EQ(50u, crypto.m_error.m_code) << bad;
  }
}

}  // namespace
}  // namespace qvlib
