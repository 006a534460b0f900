// The file walk of CCRCHelper. The value is defined by 16 KiB reads; we read
// larger chunks and cut them into 16 KiB blocks, which gives the same sum
// for every file that reads without error. When a chunk fails, the chunk is
// read again block by block, so that the sum stops exactly where reading in
// 16 KiB steps would have stopped and the error line carries that read's
// code.
#include "verify/crchelper.h"

#include <memory>

#include <zarazod/qvlog.h>

#include "verify/qvcrc32.h"

namespace qvlib {
namespace {

// A multiple of the block size; large enough that the read calls cost
// little, small enough that the chunk is still in the cache when the CRC
// runs over it.
constexpr DWORD kChunkSize = 16 * CCRCHelper::kBlockSize;

// One per thread: a file check runs nothing else meanwhile, and a fresh
// buffer per file would cost page faults on every small file.
BYTE* ChunkBuffer() {
  thread_local std::unique_ptr<BYTE[]> buffer(new BYTE[kChunkSize]);
  return buffer.get();
}

DWORD SumOfBlocks(const BYTE* data, DWORD size) {
  DWORD sum = 0;
  while (size > 0) {
    const DWORD block = size < CCRCHelper::kBlockSize ? size : CCRCHelper::kBlockSize;
    sum += crc32::Crc32Bzip2(data, block);
    data += block;
    size -= block;
  }
  return sum;
}

void LogReadFailure(DWORD error) {
  CQVLog::GetInstance()->LogError(L"::ReadFile failed, LastError:0x%x",
                                  static_cast<unsigned>(error));
}

class ReadHandle {
 public:
  explicit ReadHandle(HANDLE handle) : handle_(handle) {}
  ~ReadHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  const HANDLE handle_;
};

enum class Outcome { kEnd, kMore, kFailed };

// Re-reads the chunk at `offset` in 16 KiB steps after a chunk read failed
// with `chunk_error`; adds what those steps add to `*sum`.
Outcome ReadChunkByBlocks(HANDLE file, ULONGLONG offset, DWORD chunk_error,
                          BYTE* buffer, DWORD* sum, bool log) {
  LARGE_INTEGER where;
  where.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file, where, NULL, FILE_BEGIN)) {
    SetLastError(chunk_error);
    if (log) LogReadFailure(chunk_error);
    return Outcome::kFailed;
  }
  for (DWORD done = 0; done < kChunkSize; done += CCRCHelper::kBlockSize) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, CCRCHelper::kBlockSize, &got, NULL)) {
      if (log) LogReadFailure(GetLastError());
      return Outcome::kFailed;
    }
    *sum += crc32::Crc32Bzip2(buffer, got);
    if (got < CCRCHelper::kBlockSize) return Outcome::kEnd;
  }
  return Outcome::kMore;
}

int FileCrc(const wchar_t* path, DWORD* crc, bool log) {
  *crc = CCRCHelper::kUnopenable;
  ReadHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL,
                              OPEN_EXISTING, 0, NULL));
  if (file.get() == INVALID_HANDLE_VALUE) return 0;

  BYTE* buffer = ChunkBuffer();
  DWORD sum = 0;
  ULONGLONG offset = 0;
  Outcome outcome = Outcome::kMore;
  while (outcome == Outcome::kMore) {
    DWORD got = 0;
    if (ReadFile(file.get(), buffer, kChunkSize, &got, NULL)) {
      sum += SumOfBlocks(buffer, got);
      outcome = got < kChunkSize ? Outcome::kEnd : Outcome::kMore;
    } else {
      outcome = ReadChunkByBlocks(file.get(), offset, GetLastError(), buffer,
                                  &sum, log);
    }
    offset += kChunkSize;
  }
  *crc = sum;
  return outcome == Outcome::kEnd ? 1 : 0;
}

}  // namespace

CCRCHelper::~CCRCHelper() = default;

void CCRCHelper::BuildTable(DWORD* table) {
  if (table == NULL) return;
  for (DWORD i = 0; i < 256; ++i) {
    DWORD r = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      r = (r & 0x80000000u) ? (r << 1) ^ crc32::kPolynomial : r << 1;
    }
    table[i] = r;
  }
}

DWORD CCRCHelper::GetFileCRC(const wchar_t* path) {
  DWORD crc = 0;
  GetFileCRCChecked(path, &crc);
  return crc;
}

int CCRCHelper::GetFileCRCChecked(const wchar_t* path, DWORD* crc) {
  return FileCrc(path, crc, true);
}

int CCRCHelper::GetFileCRCQuiet(const wchar_t* path, DWORD* crc) {
  return FileCrc(path, crc, false);
}

}  // namespace qvlib
