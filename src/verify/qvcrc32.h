// The block CRC behind the verifier's check values: CRC-32/BZIP2
// (polynomial 0x04C11DB7, most significant bit first, register preset to
// 0xFFFFFFFF, result complemented).
//
// Several kernels compute the same value; Crc32Bzip2 takes the fastest one
// the processor offers, chosen once per process. The others stay reachable
// so that tests can hold every kernel against the plain byte loop on the
// machine they run on. All functions are pure and safe from any thread.
#ifndef ZARAZOD_SRC_VERIFY_QVCRC32_H_
#define ZARAZOD_SRC_VERIFY_QVCRC32_H_

#include <stddef.h>
#include <stdint.h>

namespace qvlib {
namespace crc32 {

constexpr uint32_t kPolynomial = 0x04C11DB7;

// The 256-entry table of the byte loop, built once (entry 1 is the
// polynomial).
const uint32_t* ByteTable();

// CRC-32/BZIP2 of `size` bytes (0 for none), by the fastest kernel.
uint32_t Crc32Bzip2(const void* data, size_t size);

// The kernels. `crc` is the running register (preset 0xFFFFFFFF for a new
// block, not complemented), and the register after the bytes comes back.
uint32_t UpdateByteLoop(uint32_t crc, const uint8_t* data, size_t size);
uint32_t UpdateSlicing8(uint32_t crc, const uint8_t* data, size_t size);
// Carry-less multiplication: only where FoldingAvailable() says so.
uint32_t UpdateFolding(uint32_t crc, const uint8_t* data, size_t size);

// The processor can run UpdateFolding (PCLMULQDQ with SSSE3 and SSE4.1).
bool FoldingAvailable();
// "folding" or "slicing-by-8": the kernel Crc32Bzip2 uses, for benchmarks
// and logs.
const char* KernelName();

}  // namespace crc32
}  // namespace qvlib

#endif  // ZARAZOD_SRC_VERIFY_QVCRC32_H_
