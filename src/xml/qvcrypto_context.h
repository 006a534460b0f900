// The layouts behind CQVCrypto's opaque context pointers. Internal.
#ifndef ZARAZOD_SRC_XML_QVCRYPTO_CONTEXT_H_
#define ZARAZOD_SRC_XML_QVCRYPTO_CONTEXT_H_

#include <windows.h>

#include "xml/qvcrypto_algorithms.h"

namespace qvlib {
namespace crypto_detail {

// Blowfish keys are the longest: 448 bits.
constexpr DWORD kMaxKeyBytes = 56;

struct KeyContext {
  DWORD dwTag;  // kCryptoKeyContextTag while alive
  BYTE abKey[kMaxKeyBytes];
  DWORD cbKey;
  int iCryptoType;
  DWORD cbBlock;
  union {
    BlowfishSchedule blowfish;  // P-array, then the four S-boxes
    struct {
      uint32_t adwRoundKeys[kAesMaxRoundKeyWords];
      int nRounds;  // of the schedule computed last
    } aes;
  } u;
};

// Both kinds of context start with their tag, so that one kind handed to
// the other's operations is always told apart, whatever its key bytes.
struct HashContext {
  DWORD dwTag;  // kCryptoHashContextTag while alive
  int iAlgorithm;
  uint64_t qwLength;  // bytes fed so far
  BYTE abBlock[64];   // the partial input block
  union {
    uint32_t adwState[8];  // MD5 4 words, SHA-1 5, SHA-256 8
    uint64_t qwCrc;        // CRC-32 in the low half, CRC-64 whole
  } u;
};

}  // namespace crypto_detail
}  // namespace qvlib

#endif  // ZARAZOD_SRC_XML_QVCRYPTO_CONTEXT_H_
