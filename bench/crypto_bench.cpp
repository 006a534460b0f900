// Throughput of the ciphers (ECB) and digests over 64 MiB held in memory.
// crypto_bench.sh runs this next to OpenSSL and md5sum/sha256sum and prints
// the ratios.
#include <benchmark/benchmark.h>

#include <vector>

#include "xml/qvcrypto.h"
#include "xml/qvcrypto_algorithms.h"

namespace {

constexpr DWORD kSize = 64u << 20;

std::vector<BYTE>& Data() {
  static std::vector<BYTE>* data = [] {
    auto* d = new std::vector<BYTE>(kSize);
    uint32_t x = 2463534242u;
    for (BYTE& b : *d) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<BYTE>(x);
    }
    return d;
  }();
  return *data;
}

// `size` bytes from the start of the data: 64 MiB streams through memory,
// 16 KiB stays in the first-level cache as OpenSSL's largest block does.
void Cipher(benchmark::State& state, int cipher, DWORD bits, bool decrypt = false,
            DWORD size = kSize) {
  qvlib::CQVCrypto crypto;
  const BYTE key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  void* context = crypto.CryptoCreate(cipher, key, bits);
  std::vector<BYTE>& data = Data();
  for (auto _ : state) {
    // In place, as the document layer does; enciphering again is as costly.
    if (decrypt) {
      crypto.CryptoDecrypt(context, data.data(), size);
    } else {
      crypto.CryptoEncrypt(context, data.data(), data.data(), size);
    }
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  crypto.CryptoDestroy(context);
}

// The table code on a processor that has AES instructions, to show what
// they bring in the same run.
void AesOnTables(benchmark::State& state, DWORD size) {
  using qvlib::crypto_detail::AesEngine;
  const AesEngine before =
      qvlib::crypto_detail::SetAesEngineForTesting(AesEngine::kPortable);
  Cipher(state, qvlib::CRYPTO_CIPHER_AES, 128, false, size);
  qvlib::crypto_detail::SetAesEngineForTesting(before);
}

void Digest(benchmark::State& state, int algorithm) {
  qvlib::CQVCrypto crypto;
  const std::vector<BYTE>& data = Data();
  BYTE out[qvlib::kCryptoMaxDigestSize];
  for (auto _ : state) {
    void* h = crypto.CryptoHashCreate(algorithm, data.data(), kSize);
    crypto.CryptoHashFinal(h, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

void BM_BlowfishEcb(benchmark::State& s) { Cipher(s, qvlib::CRYPTO_CIPHER_BLOWFISH, 128); }
void BM_Aes128Ecb(benchmark::State& s) { Cipher(s, qvlib::CRYPTO_CIPHER_AES, 128); }
void BM_Aes128Ecb16K(benchmark::State& s) {
  Cipher(s, qvlib::CRYPTO_CIPHER_AES, 128, false, 16u << 10);
}
void BM_Aes128EcbDecrypt(benchmark::State& s) {
  Cipher(s, qvlib::CRYPTO_CIPHER_AES, 128, true);
}
void BM_Aes256Ecb(benchmark::State& s) { Cipher(s, qvlib::CRYPTO_CIPHER_AES, 256); }
void BM_Aes128EcbTables(benchmark::State& s) { AesOnTables(s, kSize); }
void BM_TeaEcb(benchmark::State& s) { Cipher(s, qvlib::CRYPTO_CIPHER_TEA, 128); }
void BM_Md5(benchmark::State& s) { Digest(s, qvlib::CRYPTO_KEY_MD5); }
void BM_Sha1(benchmark::State& s) { Digest(s, qvlib::CRYPTO_KEY_SHA1); }
void BM_Sha256(benchmark::State& s) { Digest(s, qvlib::CRYPTO_KEY_SHA256); }
void BM_Crc32(benchmark::State& s) { Digest(s, qvlib::CRYPTO_KEY_CRC32); }

BENCHMARK(BM_BlowfishEcb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aes128Ecb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aes128Ecb16K)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Aes128EcbDecrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aes256Ecb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aes128EcbTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeaEcb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
