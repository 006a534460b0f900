// The file check value: every kernel against the plain byte loop, the
// published check values, files of every size around the block and chunk
// boundaries, and files that cannot be opened or fail while being read.
#include <string.h>

#include <gtest/gtest.h>
#include <windows.h>
#include <winapi/drives.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "process_log.h"
#include "test_support.h"
#include "verify/crchelper.h"
#include "verify/qvcrc32.h"

namespace {

using qvlib::CCRCHelper;
namespace crc32 = qvlib::crc32;

constexpr size_t kBlock = 16384;

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

// The check value exactly as the definition computes it: 16 KiB blocks, a
// byte loop over a table from BuildTable, an empty last block when the size
// is a multiple of 16 KiB.
DWORD ReferenceFileCrc(const std::string& bytes) {
  DWORD table[256];
  CCRCHelper::BuildTable(table);
  DWORD sum = 0;
  size_t offset = 0;
  for (;;) {
    const size_t n = std::min(kBlock, bytes.size() - offset);
    DWORD reg = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
      const BYTE b = static_cast<BYTE>(bytes[offset + i]);
      reg = (reg << 8) ^ table[(reg >> 24) ^ b];
    }
    sum += ~reg;
    offset += n;
    if (n < kBlock) return sum;
  }
}

TEST(Crc32Kernels, PublishedCheckValues) {
  EXPECT_EQ(0xFC891918u, crc32::Crc32Bzip2("123456789", 9));
  EXPECT_EQ(0x648CBB73u, crc32::Crc32Bzip2("abc", 3));
  EXPECT_EQ(0u, crc32::Crc32Bzip2("", 0));
  const std::string zeros(kBlock, '\0');
  EXPECT_EQ(0x614B2AD5u, crc32::Crc32Bzip2(zeros.data(), zeros.size()));
}

TEST(Crc32Kernels, TableFromBuildTable) {
  DWORD table[256];
  CCRCHelper::BuildTable(table);
  EXPECT_EQ(0u, table[0]);
  EXPECT_EQ(0x04C11DB7u, table[1]);
  EXPECT_EQ(0, memcmp(table, crc32::ByteTable(), sizeof table));
  CCRCHelper::BuildTable(nullptr);  // must not crash
}

// Lengths around the folding kernel's 16- and 64-byte steps, at every
// alignment, with preset and running registers.
TEST(Crc32Kernels, AllKernelsAgreeWithTheByteLoop) {
  const std::string data = RandomBytes(70000, 1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  std::vector<size_t> lengths = {0,   1,   3,   4,   7,    8,    15,   16,
                                 17,  31,  48,  63,  64,   65,   79,   80,
                                 127, 128, 129, 191, 255,  256,  257,  1000,
                                 4095, 16383, 16384, 16385, 65536 + 13};
  for (uint32_t preset : {0xFFFFFFFFu, 0u, 0x12345678u}) {
    for (size_t length : lengths) {
      for (size_t align = 0; align < 8; ++align) {
        const uint8_t* p = bytes + align;
        const uint32_t expected = crc32::UpdateByteLoop(preset, p, length);
        ASSERT_EQ(expected, crc32::UpdateSlicing8(preset, p, length))
            << "slicing, length " << length << " align " << align;
        if (crc32::FoldingAvailable()) {
          ASSERT_EQ(expected, crc32::UpdateFolding(preset, p, length))
              << "folding, length " << length << " align " << align;
        }
      }
    }
  }
  // Zeros and ones stress the folding constants differently from noise.
  for (char fill : {'\0', '\xff'}) {
    const std::string same(5000, fill);
    const auto* p = reinterpret_cast<const uint8_t*>(same.data());
    EXPECT_EQ(crc32::UpdateByteLoop(~0u, p, same.size()),
              crc32::UpdateFolding(~0u, p, same.size()));
  }
}

TEST(Crc32Kernels, KernelNameMatchesTheProcessor) {
  EXPECT_STREQ(crc32::FoldingAvailable() ? "folding" : "slicing-by-8",
               crc32::KernelName());
}

class FileCrcTest : public ::testing::Test {
 protected:
  std::wstring Write(const std::string& name, const std::string& bytes) {
    zztest::WriteFileBytes(dir_.File(name), bytes);
    return dir_.WinPath(name);
  }
  zztest::TempDir dir_;
};

TEST_F(FileCrcTest, PublishedFileValues) {
  EXPECT_EQ(0u, CCRCHelper::GetFileCRC(Write("empty", "").c_str()));
  EXPECT_EQ(0x648CBB73u, CCRCHelper::GetFileCRC(Write("abc", "abc").c_str()));
  EXPECT_EQ(0xFC891918u,
            CCRCHelper::GetFileCRC(Write("digits", "123456789").c_str()));
  EXPECT_EQ(0x614B2AD5u, CCRCHelper::GetFileCRC(
                             Write("zeros", std::string(kBlock, '\0')).c_str()));
}

// Sizes one below, at and one above multiples of 16 KiB, the first five and
// those around 1 and 2 MiB, where larger reads would end.
TEST_F(FileCrcTest, SizesAroundEveryBlockBoundary) {
  const std::string data = RandomBytes(2 * 1048576 + 2 * kBlock, 2);
  std::vector<size_t> sizes;
  for (size_t k = 1; k <= 5; ++k) {
    for (size_t s : {k * kBlock - 1, k * kBlock, k * kBlock + 1}) sizes.push_back(s);
  }
  for (size_t base : {size_t{1048576}, size_t{2 * 1048576}}) {
    for (size_t s : {base - kBlock, base - 1, base, base + 1, base + kBlock}) {
      sizes.push_back(s);
    }
  }
  for (size_t size : sizes) {
    const std::string bytes = data.substr(0, size);
    DWORD crc = 0;
    EXPECT_EQ(1, CCRCHelper::GetFileCRCChecked(Write("f", bytes).c_str(), &crc));
    EXPECT_EQ(ReferenceFileCrc(bytes), crc) << "size " << size;
  }
}

TEST_F(FileCrcTest, UnopenableFilesGiveAllOnesWithoutALogLine) {
  zztest::ProcessLogCapture log;
  const std::wstring locked = Write("locked", "data");
  HANDLE holder = CreateFileW(locked.c_str(), GENERIC_READ, 0, NULL,
                              OPEN_EXISTING, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  zztest::MakeDirs(dir_.File("folder"));
  for (const std::wstring& path :
       {dir_.WinPath("missing"), locked, dir_.WinPath("folder")}) {
    DWORD crc = 0;
    EXPECT_EQ(0xFFFFFFFFu, CCRCHelper::GetFileCRC(path.c_str()));
    EXPECT_EQ(0, CCRCHelper::GetFileCRCChecked(path.c_str(), &crc));
    EXPECT_EQ(0xFFFFFFFFu, crc);
  }
  CloseHandle(holder);
  EXPECT_EQ(0, log.CountContaining(L"ReadFile failed"));
}

// A drive whose only file fails every read that touches bytes from
// `bad_offset` on, the way a scratched disc fails a sector.
class FailingFile final : public winapi::RandomAccessFile {
 public:
  FailingFile(const winapi::EntryInfo& info, const std::string* data,
              ULONGLONG bad_offset)
      : RandomAccessFile(info), data_(data), bad_offset_(bad_offset) {}
  DWORD ReadAt(ULONGLONG offset, void* buffer, DWORD size, DWORD* read) override {
    *read = 0;
    if (offset >= data_->size()) return ERROR_SUCCESS;
    const DWORD n = static_cast<DWORD>(std::min<ULONGLONG>(size, data_->size() - offset));
    if (offset + n > bad_offset_) return ERROR_CRC;
    memcpy(buffer, data_->data() + offset, n);
    *read = n;
    return ERROR_SUCCESS;
  }

 private:
  const std::string* data_;
  const ULONGLONG bad_offset_;
};

class FailingVolume final : public winapi::Volume {
 public:
  FailingVolume(std::string data, ULONGLONG bad_offset)
      : data_(std::move(data)), bad_offset_(bad_offset) {}
  UINT DriveType() const override { return DRIVE_CDROM; }
  DWORD GetInformation(const winapi::VolumePath& path,
                       winapi::EntryInfo* info) override {
    *info = winapi::EntryInfo();
    info->attributes = FILE_ATTRIBUTE_READONLY;
    if (path.empty()) {
      info->attributes |= FILE_ATTRIBUTE_DIRECTORY;
      return ERROR_SUCCESS;
    }
    if (path.size() != 1 || path[0] != L"f") return ERROR_FILE_NOT_FOUND;
    info->size = data_.size();
    return ERROR_SUCCESS;
  }
  DWORD List(const winapi::VolumePath&,
             std::vector<winapi::DirectoryEntry>* entries) override {
    entries->clear();
    return ERROR_SUCCESS;
  }
  DWORD OpenForReading(const winapi::VolumePath&, const winapi::EntryInfo& info,
                       std::shared_ptr<winapi::FileObject>* file) override {
    *file = std::make_shared<FailingFile>(info, &data_, bad_offset_);
    return ERROR_SUCCESS;
  }

 private:
  const std::string data_;
  const ULONGLONG bad_offset_;
};

// The sum stops at the 16 KiB block that holds the first bad byte, wherever
// it lies in the larger reads, with one error line per computation.
TEST(FileCrcReadErrors, SumStopsAtTheFailingBlock) {
  const std::string data = RandomBytes(3 * 1048576 + 5000, 3);
  for (ULONGLONG bad : {ULONGLONG{0}, ULONGLONG{kBlock * 3 + 7},
                        ULONGLONG{1048576}, ULONGLONG{1048576 + kBlock},
                        ULONGLONG{3 * 1048576 + 4999}}) {
    zztest::ProcessLogCapture log;
    ASSERT_EQ(ERROR_SUCCESS,
              winapi::MountVolume(L'Q', std::make_shared<FailingVolume>(data, bad)));
    const size_t good_blocks = bad / kBlock;
    DWORD expected = 0;
    for (size_t b = 0; b < good_blocks; ++b) {
      expected += crc32::Crc32Bzip2(data.data() + b * kBlock, kBlock);
    }
    DWORD crc = 0;
    EXPECT_EQ(0, CCRCHelper::GetFileCRCChecked(L"Q:\\f", &crc));
    EXPECT_EQ(expected, crc) << "bad byte " << bad;
    EXPECT_EQ(expected, CCRCHelper::GetFileCRC(L"Q:\\f"));
    EXPECT_EQ(2, log.CountContaining(L"::ReadFile failed, LastError:0x17"));
    winapi::UnmountVolume(L'Q');
  }
}

}  // namespace
