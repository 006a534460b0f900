// AES (FIPS-197) with 32-bit round tables. The tables are computed at
// compile time from the field arithmetic rather than typed in, so a wrong
// digit cannot hide in them; every object shares the one constant copy.
#include "xml/qvcrypto_algorithms.h"

namespace qvlib {
namespace crypto_detail {

namespace {

constexpr uint8_t XTime(uint8_t x) {
  return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b) {
    if (b & 1) product ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return product;
}

constexpr uint8_t Rotl8(uint8_t x, int n) {
  return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr uint32_t Rotr32(uint32_t x, int n) {
  return n == 0 ? x : (x >> n) | (x << (32 - n));
}

struct Tables {
  uint8_t sbox[256];
  uint8_t inverse_sbox[256];
  uint32_t forward[4][256];  // SubBytes + MixColumns, one row rotation each
  uint32_t inverse[4][256];  // InvSubBytes + InvMixColumns
  uint8_t round_constants[10];
};

constexpr Tables MakeTables() {
  Tables t{};
  // Walk the multiplicative group with generator 3 and its inverse 0xF6, so
  // p * q == 1 at every step: q is the inverse of p, then the affine map.
  uint8_t p = 1;
  uint8_t q = 1;
  do {
    p = static_cast<uint8_t>(p ^ XTime(p));  // p * 3
    q = static_cast<uint8_t>(q ^ (q << 1));  // q / 3 ...
    q = static_cast<uint8_t>(q ^ (q << 2));
    q = static_cast<uint8_t>(q ^ (q << 4));
    if (q & 0x80) q ^= 0x09;
    t.sbox[p] = static_cast<uint8_t>(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^
                                     Rotl8(q, 3) ^ Rotl8(q, 4) ^ 0x63);
  } while (p != 1);
  t.sbox[0] = 0x63;
  for (int i = 0; i < 256; ++i) t.inverse_sbox[t.sbox[i]] = static_cast<uint8_t>(i);

  for (int i = 0; i < 256; ++i) {
    const uint8_t s = t.sbox[i];
    const uint32_t f = uint32_t{GfMul(s, 2)} << 24 | uint32_t{s} << 16 |
                       uint32_t{s} << 8 | GfMul(s, 3);
    const uint8_t v = t.inverse_sbox[i];
    const uint32_t d = uint32_t{GfMul(v, 14)} << 24 | uint32_t{GfMul(v, 9)} << 16 |
                       uint32_t{GfMul(v, 13)} << 8 | GfMul(v, 11);
    for (int r = 0; r < 4; ++r) {
      t.forward[r][i] = Rotr32(f, 8 * r);
      t.inverse[r][i] = Rotr32(d, 8 * r);
    }
  }
  uint8_t rc = 1;
  for (uint8_t& c : t.round_constants) {
    c = rc;
    rc = XTime(rc);
  }
  return t;
}

constexpr Tables kTables = MakeTables();
static_assert(kTables.sbox[0x00] == 0x63 && kTables.sbox[0x53] == 0xED,
              "S-box differs from FIPS-197 figure 7");
static_assert(kTables.round_constants[9] == 0x36, "round constants");

uint32_t SubWord(uint32_t w) {
  const uint8_t* s = kTables.sbox;
  return uint32_t{s[w >> 24]} << 24 | uint32_t{s[(w >> 16) & 0xFF]} << 16 |
         uint32_t{s[(w >> 8) & 0xFF]} << 8 | s[w & 0xFF];
}

// FIPS-197 figure 11 for a key of kNk words. Every encryption call computes
// the schedule again, so the key length is a constant here: the loop then
// unrolls, the words stay in registers and no division by it is left.
template <int kNk>
int ExpandKey(const uint8_t* key, uint32_t* w) {
  constexpr int kRounds = kNk + 6;
  constexpr int kTotal = 4 * (kRounds + 1);
  for (int i = 0; i < kNk; ++i) w[i] = LoadBe32(key + 4 * i);
  for (int i = kNk; i < kTotal; ++i) {
    uint32_t temp = w[i - 1];
    if (i % kNk == 0) {
      temp = SubWord(Rotr32(temp, 24)) ^
             uint32_t{kTables.round_constants[i / kNk - 1]} << 24;
    } else if (kNk > 6 && i % kNk == 4) {
      temp = SubWord(temp);
    }
    w[i] = w[i - kNk] ^ temp;
  }
  return kRounds;
}

}  // namespace

int AesExpandEncryptKey(const uint8_t* key, size_t length, uint32_t* w) {
  switch (length) {
    case 16:
      return ExpandKey<4>(key, w);
    case 24:
      return ExpandKey<6>(key, w);
    case 32:
      return ExpandKey<8>(key, w);
    default:
      return 0;
  }
}

int AesExpandDecryptKey(const uint8_t* key, size_t length, uint32_t* w) {
  const int rounds = AesExpandEncryptKey(key, length, w);
  if (rounds == 0) return 0;
  // Reverse the order of the round keys ...
  for (int i = 0, j = 4 * rounds; i < j; i += 4, j -= 4) {
    for (int k = 0; k < 4; ++k) {
      const uint32_t t = w[i + k];
      w[i + k] = w[j + k];
      w[j + k] = t;
    }
  }
  // ... and give the inner ones InvMixColumns, which the equivalent inverse
  // cipher applies before AddRoundKey instead of after.
  const uint8_t* s = kTables.sbox;
  const auto& d = kTables.inverse;
  for (int i = 4; i < 4 * rounds; ++i) {
    const uint32_t x = w[i];
    w[i] = d[0][s[x >> 24]] ^ d[1][s[(x >> 16) & 0xFF]] ^
           d[2][s[(x >> 8) & 0xFF]] ^ d[3][s[x & 0xFF]];
  }
  return rounds;
}

void AesEncryptBlock(const uint32_t* rk, int rounds, const uint8_t in[16],
                     uint8_t out[16]) {
  const auto& te = kTables.forward;
  uint32_t s0 = LoadBe32(in) ^ rk[0];
  uint32_t s1 = LoadBe32(in + 4) ^ rk[1];
  uint32_t s2 = LoadBe32(in + 8) ^ rk[2];
  uint32_t s3 = LoadBe32(in + 12) ^ rk[3];
  for (int r = 1; r < rounds; ++r) {
    rk += 4;
    const uint32_t t0 = te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xFF] ^
                        te[2][(s2 >> 8) & 0xFF] ^ te[3][s3 & 0xFF] ^ rk[0];
    const uint32_t t1 = te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xFF] ^
                        te[2][(s3 >> 8) & 0xFF] ^ te[3][s0 & 0xFF] ^ rk[1];
    const uint32_t t2 = te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xFF] ^
                        te[2][(s0 >> 8) & 0xFF] ^ te[3][s1 & 0xFF] ^ rk[2];
    const uint32_t t3 = te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xFF] ^
                        te[2][(s1 >> 8) & 0xFF] ^ te[3][s2 & 0xFF] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  const uint8_t* s = kTables.sbox;
  auto last = [s](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return uint32_t{s[a >> 24]} << 24 | uint32_t{s[(b >> 16) & 0xFF]} << 16 |
           uint32_t{s[(c >> 8) & 0xFF]} << 8 | s[d & 0xFF];
  };
  StoreBe32(out, last(s0, s1, s2, s3) ^ rk[0]);
  StoreBe32(out + 4, last(s1, s2, s3, s0) ^ rk[1]);
  StoreBe32(out + 8, last(s2, s3, s0, s1) ^ rk[2]);
  StoreBe32(out + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

void AesDecryptBlock(const uint32_t* rk, int rounds, const uint8_t in[16],
                     uint8_t out[16]) {
  const auto& td = kTables.inverse;
  uint32_t s0 = LoadBe32(in) ^ rk[0];
  uint32_t s1 = LoadBe32(in + 4) ^ rk[1];
  uint32_t s2 = LoadBe32(in + 8) ^ rk[2];
  uint32_t s3 = LoadBe32(in + 12) ^ rk[3];
  for (int r = 1; r < rounds; ++r) {
    rk += 4;
    const uint32_t t0 = td[0][s0 >> 24] ^ td[1][(s3 >> 16) & 0xFF] ^
                        td[2][(s2 >> 8) & 0xFF] ^ td[3][s1 & 0xFF] ^ rk[0];
    const uint32_t t1 = td[0][s1 >> 24] ^ td[1][(s0 >> 16) & 0xFF] ^
                        td[2][(s3 >> 8) & 0xFF] ^ td[3][s2 & 0xFF] ^ rk[1];
    const uint32_t t2 = td[0][s2 >> 24] ^ td[1][(s1 >> 16) & 0xFF] ^
                        td[2][(s0 >> 8) & 0xFF] ^ td[3][s3 & 0xFF] ^ rk[2];
    const uint32_t t3 = td[0][s3 >> 24] ^ td[1][(s2 >> 16) & 0xFF] ^
                        td[2][(s1 >> 8) & 0xFF] ^ td[3][s0 & 0xFF] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  const uint8_t* v = kTables.inverse_sbox;
  auto last = [v](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return uint32_t{v[a >> 24]} << 24 | uint32_t{v[(b >> 16) & 0xFF]} << 16 |
           uint32_t{v[(c >> 8) & 0xFF]} << 8 | v[d & 0xFF];
  };
  StoreBe32(out, last(s0, s3, s2, s1) ^ rk[0]);
  StoreBe32(out + 4, last(s1, s0, s3, s2) ^ rk[1]);
  StoreBe32(out + 8, last(s2, s1, s0, s3) ^ rk[2]);
  StoreBe32(out + 12, last(s3, s2, s1, s0) ^ rk[3]);
}

}  // namespace crypto_detail
}  // namespace qvlib
