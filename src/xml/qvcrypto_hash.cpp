// CQVCrypto's digest contexts and the key derivation built on them.
#include <new>
#include <string.h>

#include "platform/qvutf16le.h"

#include "xml/qvcrypto.h"
#include "xml/qvcrypto_algorithms.h"
#include "xml/qvcrypto_context.h"

namespace qvlib {

using crypto_detail::HashContext;

namespace {

// Turns the opaque pointer back into a context, or gives null for a null pointer or a foreign tag,
// which the callers report as ERROR_BAD_ARGUMENTS. The tag is read through the pointer, so it must
// not refer to a context already freed.
HashContext* AsHashContext(void* context) {
  auto* hash = static_cast<HashContext*>(context);
  return hash && hash->dwTag == kCryptoHashContextTag ? hash : nullptr;
}

bool IsBlockDigest(int algorithm) {
  return algorithm == CRYPTO_KEY_MD5 || algorithm == CRYPTO_KEY_SHA1 ||
         algorithm == CRYPTO_KEY_SHA256;
}

void Compress(HashContext* h, const BYTE* blocks, size_t count) {
  switch (h->iAlgorithm) {
    case CRYPTO_KEY_MD5:
      crypto_detail::Md5Compress(h->u.adwState, blocks, count);
      break;
    case CRYPTO_KEY_SHA1:
      crypto_detail::Sha1Compress(h->u.adwState, blocks, count);
      break;
    // Stands for SHA-256. The CRCs do not get here: Absorb returns before compressing, and
    // CryptoHashFinal tests IsBlockDigest first.
    default:
      crypto_detail::Sha256Compress(h->u.adwState, blocks, count);
      break;
  }
}

// For block digests, abBlock holds the qwLength % 64 bytes that do not fill a block yet. With 60
// bytes held and 100 arriving, 4 complete the held block, 64 are compressed straight from data and
// 32 stay behind.
void Absorb(HashContext* h, const BYTE* data, size_t length) {
  switch (h->iAlgorithm) {
    case CRYPTO_KEY_CRC32:
      h->u.qwCrc = crypto_detail::Crc32Update(static_cast<uint32_t>(h->u.qwCrc),
                                              data, length);
      h->qwLength += length;
      return;
    case CRYPTO_KEY_CRC64:
    case CRYPTO_KEY_CRC40:
      h->u.qwCrc = crypto_detail::Crc64WeUpdate(h->u.qwCrc, data, length);
      h->qwLength += length;
      return;
  }
  // Has to be taken before qwLength grows, since it says where the held bytes end.
  size_t used = static_cast<size_t>(h->qwLength % 64);
  h->qwLength += length;
  if (used != 0) {
    const size_t take = length < 64 - used ? length : 64 - used;
    memcpy(h->abBlock + used, data, take);
    data += take;
    length -= take;
    used += take;
    // Without this return the copy at the end would restart at offset 0 and overwrite the held
    // bytes.
    if (used < 64) return;
    Compress(h, h->abBlock, 1);
  }
  if (length >= 64) {
    Compress(h, data, length / 64);
    data += length - length % 64;
    length %= 64;
  }
  memcpy(h->abBlock, data, length);
}

// Appends the padding and the message length in bits: little-endian for
// MD5, big-endian for the SHA family.
void FinishBlocks(HashContext* h) {
  const uint64_t bits = h->qwLength * 8;
  size_t used = static_cast<size_t>(h->qwLength % 64);
  h->abBlock[used++] = 0x80;
  // The length needs the last 8 bytes. With 55 bytes held the marker makes 56 and one block is
  // enough; with 56 it makes 57, so this block is zero-filled and compressed and the length goes
  // into another.
  if (used > 56) {
    memset(h->abBlock + used, 0, 64 - used);
    Compress(h, h->abBlock, 1);
    used = 0;
  }
  memset(h->abBlock + used, 0, 56 - used);
  // A 3-byte message has 24 bits: the byte 0x18 lands at offset 56 for MD5 and at 63 for SHA.
  for (int i = 0; i < 8; ++i) {
    const int shift = h->iAlgorithm == CRYPTO_KEY_MD5 ? 8 * i : 56 - 8 * i;
    h->abBlock[56 + i] = static_cast<BYTE>(bits >> shift);
  }
  Compress(h, h->abBlock, 1);
}

// Writes through a volatile pointer, since plain stores just before a delete or return could be
// dropped as dead.
void Wipe(void* p, size_t n) {
  volatile BYTE* b = static_cast<volatile BYTE*>(p);
  while (n--) *b++ = 0;
}

}  // namespace

// Starts a digest, optionally with first data; null data is skipped whatever its length. The
// caller owns the context until a successful CryptoHashFinal frees it.
void* CQVCrypto::CryptoHashCreate(int algorithm, const BYTE* data,
                                  DWORD length) {
  if (CryptoGetKeyBits(algorithm) == 0) {
    m_error.SetError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto* h = new (std::nothrow) HashContext();
  if (!h) {
    m_error.SetError(ERROR_OUTOFMEMORY);
    return nullptr;
  }
  h->dwTag = kCryptoHashContextTag;
  h->iAlgorithm = algorithm;
  switch (algorithm) {
    case CRYPTO_KEY_CRC32:
      // CryptoHashFinal complements the register, so a CRC over no data comes out as 0.
      h->u.qwCrc = 0xFFFFFFFF;
      break;
    case CRYPTO_KEY_CRC64:
    case CRYPTO_KEY_CRC40:
      h->u.qwCrc = ~uint64_t{0};
      break;
    case CRYPTO_KEY_MD5:
      crypto_detail::Md5Init(h->u.adwState);
      break;
    case CRYPTO_KEY_SHA1:
      crypto_detail::Sha1Init(h->u.adwState);
      break;
    case CRYPTO_KEY_SHA256:
      crypto_detail::Sha256Init(h->u.adwState);
      break;
  }
  if (data) Absorb(h, data, length);
  m_error.SetError(ERROR_SUCCESS);
  return h;
}

int CQVCrypto::CryptoHashUpdate(void* context, const BYTE* data,
                                DWORD length) {
  HashContext* h = AsHashContext(context);
  if (!h || (!data && length != 0)) {
    m_error.SetError(ERROR_BAD_ARGUMENTS);
    return 0;
  }
  if (CryptoGetKeyBits(h->iAlgorithm) == 0) {
    m_error.SetError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // Null data is accepted with length 0, and this keeps it away from the memcpy in Absorb.
  if (length != 0) Absorb(h, data, length);
  m_error.SetError(ERROR_SUCCESS);
  return 1;
}

// Needs room in out for the algorithm's full size. Success wipes and frees the context, so it
// cannot be used again; after a bad argument it is left untouched.
int CQVCrypto::CryptoHashFinal(void* context, BYTE* out) {
  HashContext* h = AsHashContext(context);
  if (!h || !out) {
    m_error.SetError(ERROR_BAD_ARGUMENTS);
    return 0;
  }
  const DWORD size = CryptoGetKeyBits(h->iAlgorithm) / 8;
  if (IsBlockDigest(h->iAlgorithm)) {
    FinishBlocks(h);
    for (DWORD i = 0; i < size / 4; ++i) {
      if (h->iAlgorithm == CRYPTO_KEY_MD5) {
        crypto_detail::StoreLe32(out + 4 * i, h->u.adwState[i]);
      } else {
        crypto_detail::StoreBe32(out + 4 * i, h->u.adwState[i]);
      }
    }
  } else {
    // Check values are stored little-endian; CRC-40 keeps the first five
    // of CRC-64's eight bytes.
    const uint64_t crc =
        h->iAlgorithm == CRYPTO_KEY_CRC32 ? ~h->u.qwCrc & 0xFFFFFFFF : ~h->u.qwCrc;
    for (DWORD i = 0; i < size; ++i) out[i] = static_cast<BYTE>(crc >> (8 * i));
  }
  Wipe(h, sizeof *h);
  delete h;
  m_error.SetError(ERROR_SUCCESS);
  return 1;
}

// Digests the optional prefix followed by the text as UTF-16LE, without a terminator; the digest
// is the key.
int CQVCrypto::CryptoDeriveKey(const wchar_t* text, int keyType, BYTE* out,
                               const BYTE* prefix, DWORD prefixLength) {
  if (!text || !out) {
    m_error.SetError(ERROR_BAD_ARGUMENTS);
    return 0;
  }
  void* hash = CryptoHashCreate(keyType, prefix, prefix ? prefixLength : 0);
  if (!hash) return 0;  // m_error says why
  // Encoded a slice at a time, so that no text is too long to derive from.
  BYTE units[4 * 64];
  const size_t length = wcslen(text);
  // A text of 150 elements goes in as 64, 64 and 22. An empty text skips the loop, leaving the
  // digest of the prefix alone.
  for (size_t at = 0; at < length; at += 64) {
    const size_t count = length - at < 64 ? length - at : 64;
    const size_t bytes = EncodeUtf16Le({text + at, count}, units);
    CryptoHashUpdate(hash, units, static_cast<DWORD>(bytes));
  }
  // The buffer still holds the last slices of the text, so it is cleared before returning.
  Wipe(units, sizeof units);
  return CryptoHashFinal(hash, out);
}

}  // namespace qvlib
