// Hex helpers and the word-order adaptation of the published vectors.
#ifndef ZARAZOD_TESTS_UNIT_XML_CRYPTO_CRYPTO_TEST_UTIL_H_
#define ZARAZOD_TESTS_UNIT_XML_CRYPTO_CRYPTO_TEST_UTIL_H_

#include <windows.h>

#include <string>
#include <vector>

namespace qvlib {
namespace crypto_test {

using Bytes = std::vector<BYTE>;

inline Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<BYTE>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

inline std::string ToHex(const BYTE* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}
inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

// Published TEA and Blowfish vectors write a block as two big-endian words;
// our blocks hold them little-endian, so each 4-byte group is reversed.
inline Bytes WordSwapped(const std::string& hex) {
  Bytes b = FromHex(hex);
  for (size_t i = 0; i + 4 <= b.size(); i += 4) {
    std::swap(b[i], b[i + 3]);
    std::swap(b[i + 1], b[i + 2]);
  }
  return b;
}

inline Bytes AsBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

}  // namespace crypto_test
}  // namespace qvlib

#endif  // ZARAZOD_TESTS_UNIT_XML_CRYPTO_CRYPTO_TEST_UTIL_H_
