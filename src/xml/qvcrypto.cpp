// CQVCrypto: key contexts, ECB with zero padding, and the error codes
// around the block primitives.
#include "xml/qvcrypto.h"

#include <new>
#include <string.h>

#include "xml/qvcrypto_algorithms.h"
#include "xml/qvcrypto_context.h"

namespace qvlib {

using crypto_detail::KeyContext;

namespace crypto_testing {
namespace {
KeyReleaseObserver g_key_release_observer = nullptr;
}  // namespace
// Holds a single observer: a second call replaces the first, and passing null turns the
// notification off again.
void SetKeyReleaseObserverForTesting(KeyReleaseObserver observer) {
  g_key_release_observer = observer;
}
}  // namespace crypto_testing

namespace {

// Stores through a volatile pointer so that wiping memory that is about to
// be freed is not dropped as a dead store.
void Wipe(void* p, size_t n) {
  volatile BYTE* b = static_cast<volatile BYTE*>(p);
  while (n--) *b++ = 0;
}

// The null test has to come first, because reading the tag dereferences the pointer. Callers get
// one null result for both kinds of refusal and report it through m_error themselves.
KeyContext* AsKeyContext(void* context) {
  auto* key = static_cast<KeyContext*>(context);
  return key && key->dwTag == kCryptoKeyContextTag ? key : nullptr;
}

// Zero marks an unknown cipher. CryptoEncrypt and CryptoDecrypt test for it before any remainder
// is taken by the block size, which would otherwise divide by zero.
DWORD BlockSizeOf(int cipher) {
  switch (cipher) {
    case CRYPTO_CIPHER_TEA:
    case CRYPTO_CIPHER_BLOWFISH:
      return 8;
    case CRYPTO_CIPHER_AES:
      return 16;
    default:
      return 0;
  }
}

// Bounds what CryptoCreate copies: bits / 8 is at most 56 bytes, reached by a 448-bit Blowfish
// key. The % 8 test keeps that division exact.
bool KeySizeFits(int cipher, DWORD bits) {
  switch (cipher) {
    case CRYPTO_CIPHER_TEA:
      return bits == 128;
    case CRYPTO_CIPHER_BLOWFISH:
      return bits % 8 == 0 && bits >= 40 && bits <= 448;
    case CRYPTO_CIPHER_AES:
      return bits == 128 || bits == 192 || bits == 256;
    default:
      return false;
  }
}

// Runs `transform` over each 8-byte block read as two little-endian words,
// the first one the left half.
template <typename Transform>
void ForEachWordPair(BYTE* data, DWORD length, Transform transform) {
  for (DWORD at = 0; at + 8 <= length; at += 8) {
    uint32_t left = crypto_detail::LoadLe32(data + at);
    uint32_t right = crypto_detail::LoadLe32(data + at + 4);
    transform(&left, &right);
    crypto_detail::StoreLe32(data + at, left);
    crypto_detail::StoreLe32(data + at + 4, right);
  }
}

// Whether `length` padded to whole blocks still fits a DWORD; a wrapped
// size would have the caller allocate a few bytes and encrypt gigabytes.
bool FitsPadded(DWORD length, DWORD block) {
  // The limit is compared by subtraction so that the test itself cannot wrap. With 16-byte blocks,
  // 0xFFFFFFEF passes and pads to 0xFFFFFFF0, while 0xFFFFFFF1 is refused because its whole part,
  // 0xFFFFFFF0, exceeds 0xFFFFFFEF.
  return length % block == 0 || length - length % block <= 0xFFFFFFFFu - block;
}

// Key bytes 01 02 03 04 become the word 0x04030201. All 16 bytes read here are key bytes, since
// KeySizeFits accepts only 128 bits for TEA.
void TeaKeyWords(const KeyContext& k, uint32_t words[4]) {
  for (int i = 0; i < 4; ++i) words[i] = crypto_detail::LoadLe32(k.abKey + 4 * i);
}

}  // namespace

CQVCrypto::CQVCrypto() : m_iAesSchedule(-1) {}

CQVCrypto::~CQVCrypto() = default;

// Of these lengths, KeySizeFits takes 128 for all three ciphers, 256 for Blowfish and AES, 40, 64
// and 160 for Blowfish alone, and 32 for none.
DWORD CQVCrypto::CryptoGetKeyBits(int iKeyType) {
  switch (iKeyType) {
    case CRYPTO_KEY_CRC32:
      return 32;
    case CRYPTO_KEY_CRC64:
      return 64;
    case CRYPTO_KEY_MD5:
      return 128;
    case CRYPTO_KEY_SHA1:
      return 160;
    case CRYPTO_KEY_SHA256:
      return 256;
    case CRYPTO_KEY_CRC40:
      return 40;
    default:
      return 0;
  }
}

void* CQVCrypto::CryptoCreate(int iCryptoType, const BYTE* key, DWORD bits) {
  if (!key) {
    m_error.SetError(ERROR_BAD_ARGUMENTS);
    return nullptr;
  }
  if (!KeySizeFits(iCryptoType, bits)) {
    m_error.SetError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // The nothrow form turns a failed allocation into null, so it is reported through m_error like
  // the other failures instead of as an exception.
  auto* k = new (std::nothrow) KeyContext();
  if (!k) {
    m_error.SetError(ERROR_OUTOFMEMORY);
    return nullptr;
  }
  k->dwTag = kCryptoKeyContextTag;
  k->cbKey = bits / 8;
  memcpy(k->abKey, key, k->cbKey);
  k->iCryptoType = iCryptoType;
  k->cbBlock = BlockSizeOf(iCryptoType);
  // The Blowfish schedule serves both directions, so it is expanded once here and only read
  // afterwards. TEA needs no schedule: its key words are loaded from abKey on each call.
  if (iCryptoType == CRYPTO_CIPHER_BLOWFISH) {
    crypto_detail::BlowfishExpandKey(k->abKey, k->cbKey, &k->u.blowfish);
  }
  // AES schedules are computed by each encryption or decryption call.
  m_error.SetError(ERROR_SUCCESS);
  return k;
}

DWORD CQVCrypto::CryptoGetPaddedSize(void* context, DWORD length) {
  const KeyContext* k = AsKeyContext(context);
  if (!k || k->cbBlock == 0) {
    m_error.SetError(ERROR_BAD_ARGUMENTS);
    return 0;
  }
  if (!FitsPadded(length, k->cbBlock)) {
    m_error.SetError(ERROR_BAD_ARGUMENTS);
    return 0;
  }
  // An empty input also returns 0, so m_error is what tells it from a refusal.
  m_error.SetError(ERROR_SUCCESS);
  // For 20 bytes and a 16-byte block, whole is 16 and the result 32; a length of 32 is returned
  // unchanged.
  const DWORD whole = length - length % k->cbBlock;
  return whole == length ? length : whole + k->cbBlock;
}

int CQVCrypto::CryptoEncrypt(void* context, const BYTE* in, BYTE* out,
                             DWORD length) {
  KeyContext* k = AsKeyContext(context);
  if (!k || ((!in || !out) && length != 0)) {
    m_error.SetError(ERROR_BAD_ARGUMENTS);
    return 0;
  }
  if (BlockSizeOf(k->iCryptoType) == 0) {
    m_error.SetError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  if (!FitsPadded(length, k->cbBlock)) {
    m_error.SetError(ERROR_BAD_ARGUMENTS);
    return 0;
  }
  // Whole blocks are enciphered in place in `out`; the tail goes through a
  // zeroed block so that the padding is zeros whatever `out` held.
  const DWORD block = k->cbBlock;
  const DWORD tail = length % block;
  const DWORD whole = length - tail;
  // Only whole blocks are copied, and nothing when the caller enciphers in place. The length test
  // keeps null buffers, allowed for zero bytes, away from memmove.
  if (length != 0 && out != in) memmove(out, in, whole);
  if (tail != 0) {
    // Sized for the largest block, AES's 16 bytes; the 8-byte ciphers use the first half. With AES
    // and 20 bytes, the last 4 are followed by 12 zeros and out receives 32 bytes.
    BYTE last[16] = {};
    memcpy(last, in + whole, tail);
    memcpy(out + whole, last, block);
  }
  const DWORD padded = whole + (tail ? block : 0);
  switch (k->iCryptoType) {
    case CRYPTO_CIPHER_TEA: {
      uint32_t words[4];
      TeaKeyWords(*k, words);
      ForEachWordPair(out, padded, [&words](uint32_t* l, uint32_t* r) {
        crypto_detail::TeaEncrypt(words, l, r);
      });
      // The words are a second copy of the key, on the stack, which CryptoDestroy cannot reach.
      Wipe(words, sizeof words);
      break;
    }
    case CRYPTO_CIPHER_BLOWFISH: {
      const auto& schedule = k->u.blowfish;
      ForEachWordPair(out, padded, [&schedule](uint32_t* l, uint32_t* r) {
        crypto_detail::BlowfishEncrypt(schedule, l, r);
      });
      break;
    }
    case CRYPTO_CIPHER_AES: {
      // Encryption and decryption schedules share this one array, so each call must expand its own
      // before use; that lets a context alternate between the two directions.
      auto& aes = k->u.aes;
      aes.nRounds = crypto_detail::AesExpandEncryptKey(k->abKey, k->cbKey,
                                                       aes.adwRoundKeys);
      m_iAesSchedule = 1;
      crypto_detail::AesEncryptBlocks(aes.adwRoundKeys, aes.nRounds, out, out,
                                      padded / 16);
      break;
    }
  }
  m_error.SetError(ERROR_SUCCESS);
  return 1;
}

// The zero padding stays in the buffer, and its size is recorded nowhere: a caller that needs the
// exact length must keep it separately.
int CQVCrypto::CryptoDecrypt(void* context, BYTE* buffer, DWORD length) {
  KeyContext* k = AsKeyContext(context);
  if (!k || (!buffer && length != 0)) {
    m_error.SetError(ERROR_BAD_ARGUMENTS);
    return 0;
  }
  if (BlockSizeOf(k->iCryptoType) == 0) {
    m_error.SetError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  if (length % k->cbBlock != 0) {
    m_error.SetError(ERROR_BAD_ARGUMENTS);
    return 0;
  }
  switch (k->iCryptoType) {
    case CRYPTO_CIPHER_TEA: {
      uint32_t words[4];
      TeaKeyWords(*k, words);
      ForEachWordPair(buffer, length, [&words](uint32_t* l, uint32_t* r) {
        crypto_detail::TeaDecrypt(words, l, r);
      });
      Wipe(words, sizeof words);
      break;
    }
    case CRYPTO_CIPHER_BLOWFISH: {
      const auto& schedule = k->u.blowfish;
      ForEachWordPair(buffer, length, [&schedule](uint32_t* l, uint32_t* r) {
        crypto_detail::BlowfishDecrypt(schedule, l, r);
      });
      break;
    }
    case CRYPTO_CIPHER_AES: {
      auto& aes = k->u.aes;
      aes.nRounds = crypto_detail::AesExpandDecryptKey(k->abKey, k->cbKey,
                                                       aes.adwRoundKeys);
      m_iAesSchedule = 0;
      crypto_detail::AesDecryptBlocks(aes.adwRoundKeys, aes.nRounds, buffer,
                                      buffer, length / 16);
      break;
    }
  }
  m_error.SetError(ERROR_SUCCESS);
  return 1;
}

int CQVCrypto::CryptoDestroy(void* context) {
  KeyContext* k = AsKeyContext(context);
  if (!k) {
    m_error.SetError(ERROR_BAD_ARGUMENTS);
    return 0;
  }
  // Key, schedule and tag alike: nothing of the key outlives the context.
  Wipe(k, sizeof *k);
  // This must stay between the wipe and the delete: the pointer passed is into the context and is
  // valid only during the call.
  if (crypto_testing::g_key_release_observer) {
    crypto_testing::g_key_release_observer(k->abKey, sizeof k->abKey);
  }
  delete k;
  m_error.SetError(ERROR_SUCCESS);
  return 1;
}

}  // namespace qvlib
