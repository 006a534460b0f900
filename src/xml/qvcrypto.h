// CQVCrypto: the block ciphers and digests behind encrypted documents.
//
// Three block ciphers in ECB mode with zero padding (TEA, Blowfish, AES) and
// a streaming digest interface (CRC-32, CRC-64, CRC-40, MD5, SHA-1,
// SHA-256) whose main use is turning a text into a cipher key. Byte orders
// are fixed by the files already written with them: TEA and Blowfish read a
// block as two little-endian 32-bit words, the first one the left half (TEA
// reads its key as four little-endian words too); AES keeps the byte order
// of FIPS-197.
//
// Contexts are opaque blocks handed out as `void*`. Each begins with a tag
// (28 for key contexts, 160 for digest contexts) that every operation checks
// first, so a null context, a context of the other kind or one already
// destroyed is refused with ERROR_BAD_ARGUMENTS instead of being used.
//
// Every operation stores its outcome in m_error: 0 on success,
// ERROR_BAD_ARGUMENTS (160) for a null or foreign context or a null buffer,
// ERROR_NOT_SUPPORTED (50) for an unknown cipher, digest or key size,
// ERROR_OUTOFMEMORY (14) when a context cannot be allocated.
//
// ECB with a key derived from a file name hides a document from a casual
// reader; it does not protect it from anyone who knows the scheme.
//
// A CQVCrypto and its contexts are used by one thread at a time; distinct
// objects may be used concurrently (the lookup tables are shared constants).
#ifndef ZARAZOD_SRC_XML_QVCRYPTO_H_
#define ZARAZOD_SRC_XML_QVCRYPTO_H_

#include <windows.h>

#include <zarazod/qverror.h>

namespace qvlib {

// Cipher types (iCryptoType).
enum : int {
  CRYPTO_CIPHER_TEA = 1,       // 128-bit key only, 8-byte block
  CRYPTO_CIPHER_BLOWFISH = 2,  // 40 to 448-bit key (whole bytes), 8-byte block
  CRYPTO_CIPHER_AES = 3,       // 128, 192 or 256-bit key, 16-byte block
};

// Key types (iKeyType), which are also the digest algorithms of
// CryptoHashCreate: each names the digest that becomes the key.
enum : int {
  CRYPTO_KEY_CRC32 = 1,   // 4 bytes, little-endian CRC-32/ISO-HDLC
  CRYPTO_KEY_CRC64 = 2,   // 8 bytes, little-endian CRC-64/WE
  CRYPTO_KEY_MD5 = 4,     // 16 bytes
  CRYPTO_KEY_SHA1 = 5,    // 20 bytes
  CRYPTO_KEY_SHA256 = 7,  // 32 bytes
  CRYPTO_KEY_CRC40 = 8,   // 5 bytes: the first five of CRC64's
};

// Tags at the start of every context.
constexpr DWORD kCryptoKeyContextTag = 28;
constexpr DWORD kCryptoHashContextTag = 160;
// The largest digest (SHA-256), for callers that size a buffer once.
constexpr DWORD kCryptoMaxDigestSize = 32;

class CQVCrypto {
 public:
  CQVCrypto();
  CQVCrypto(const CQVCrypto&) = delete;
  CQVCrypto& operator=(const CQVCrypto&) = delete;
  // Contexts are not tracked: destroy each with CryptoDestroy or
  // CryptoHashFinal before the object goes.
  virtual ~CQVCrypto();

  // The digest length in bits of a key type (32, 64, 128, 160, 256, 40), or
  // 0 for an unknown one. Sets no error.
  static DWORD CryptoGetKeyBits(int iKeyType);

  // Hashes `prefix` (prefixLength bytes, when prefix is not null) and then
  // the UTF-16LE bytes of `text` without its terminator (characters above
  // U+FFFF as surrogate pairs) with the digest of `keyType`, and writes the
  // digest to `out`, which holds CryptoGetKeyBits(keyType) / 8 bytes.
  // Returns 1; 0 for a null text or output (160), an unknown key type (50)
  // or an allocation failure (14).
  int CryptoDeriveKey(const wchar_t* text, int keyType, BYTE* out,
                      const BYTE* prefix, DWORD prefixLength);

  // A key context for the cipher with a private copy of the key and its
  // schedule. `bits` is the key length in bits: 128 for TEA; a multiple of
  // 8 from 40 to 448 for Blowfish; 128, 192 or 256 for AES. Null for a null
  // key (160), an unknown type or key size (50), or no memory (14).
  void* CryptoCreate(int iCryptoType, const BYTE* key, DWORD bits);

  // `length` rounded up to a whole number of the context's blocks; 0 stays
  // 0. A bad context, or a length whose padded size would not fit 32 bits,
  // gives 0 and 160.
  DWORD CryptoGetPaddedSize(void* context, DWORD length);

  // Enciphers `length` bytes of `in` into `out` block by block; a final
  // partial block is padded with zeros, so `out` must hold
  // CryptoGetPaddedSize(context, length) bytes. `in` and `out` may be the
  // same buffer (then it must hold the padded size too). Returns 1; 0 for a
  // bad context, a null buffer or a length CryptoGetPaddedSize refuses
  // (160), or a context of an unknown cipher (50).
  int CryptoEncrypt(void* context, const BYTE* in, BYTE* out, DWORD length);

  // Deciphers `buffer` in place. `length` must be a whole number of blocks:
  // anything else gives 0 and 160 and leaves the buffer untouched, since a
  // ragged tail means the data was not made by CryptoEncrypt.
  int CryptoDecrypt(void* context, BYTE* buffer, DWORD length);

  // Overwrites the key copy and the schedule with zeros and frees the
  // context. Returns 1; 0 and 160 for a bad context.
  int CryptoDestroy(void* context);

  // A digest context for `algorithm` (one of the CRYPTO_KEY_ values),
  // already fed with `length` bytes of `data` when data is not null. Null
  // for an unknown algorithm (50) or no memory (14).
  void* CryptoHashCreate(int algorithm, const BYTE* data, DWORD length);

  // Feeds `length` bytes. Returns 1; 0 for a bad context or a null `data`
  // with a non-zero length (160), or a context of an unknown algorithm
  // (50). Zero bytes are accepted with any `data`.
  int CryptoHashUpdate(void* context, const BYTE* data, DWORD length);

  // Writes the digest (CryptoGetKeyBits(algorithm) / 8 bytes) to `out` and
  // frees the context, returning 1. A bad context gives 0 and 160; so does a
  // null `out`, which leaves the context alive.
  int CryptoHashFinal(void* context, BYTE* out);

  // Which AES key schedule was computed last: 1 encryption, 0 decryption,
  // -1 none yet.
  int m_iAesSchedule;
  CQVError m_error;
};

namespace crypto_testing {

// Called by CryptoDestroy with the key copy of a context, after it has been
// wiped and just before its memory is released, so that tests can see what
// the released memory holds. Null (the default) calls nothing.
// Process-wide; set it only while no other thread destroys contexts.
using KeyReleaseObserver = void (*)(const BYTE* key_copy, DWORD length);
void SetKeyReleaseObserverForTesting(KeyReleaseObserver observer);

}  // namespace crypto_testing

}  // namespace qvlib

#endif  // ZARAZOD_SRC_XML_QVCRYPTO_H_
