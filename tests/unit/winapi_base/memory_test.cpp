// Memory probes, LocalAlloc and the process heap.
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <windows.h>
#include <winapi/memory.h>

namespace {

// Two adjacent pages whose protections the test chooses.
class TwoPages : public testing::Test {
 protected:
  // Maps both pages as one private region and fills them with 0x5A, so a test can tell afterwards
  // whether a probe left a byte changed.
  void SetUp() override {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    base_ = static_cast<unsigned char*>(p);
    memset(base_, 0x5A, 2 * page_);
  }
  void TearDown() override { munmap(base_, 2 * page_); }

  // The page argument is an index, 0 or 1, into the mapping. A failed ASSERT here leaves only this
  // helper, not the test that called it.
  void Protect(int page, int protection) {
    ASSERT_EQ(mprotect(base_ + page * page_, page_, protection), 0);
  }

  size_t page_ = 0;
  unsigned char* base_ = nullptr;
};

TEST_F(TwoPages, ReadOnlyPageIsReadableButNotWritable) {
  Protect(1, PROT_READ);
  EXPECT_TRUE(winapi::IsReadableMemory(base_, 2 * page_));
  EXPECT_TRUE(winapi::IsWritableMemory(base_, page_));
  // One byte past the first page is enough to fail, because the range has to be writable up to its
  // last byte.
  EXPECT_FALSE(winapi::IsWritableMemory(base_, page_ + 1));  // reaches page 2
  EXPECT_FALSE(winapi::IsWritableMemory(base_ + page_ + 100, 1));
  // Probing leaves the content as it was.
  for (size_t i : {size_t{0}, page_ - 1, page_, 2 * page_ - 1}) EXPECT_EQ(base_[i], 0x5A);
  // The probe drained its pipe after the failure: the next answer is right.
  EXPECT_TRUE(winapi::IsWritableMemory(base_ + 10, 4));
  // The Win32 form answers the other way round, and a count of 0 is never bad.
  EXPECT_FALSE(IsBadWritePtr(base_, page_));
  // The range starts on the last writable byte and its second byte lies on the read-only page.
  EXPECT_TRUE(IsBadWritePtr(base_ + page_ - 1, 2));
  EXPECT_TRUE(IsBadWritePtr(nullptr, 1));
  EXPECT_FALSE(IsBadWritePtr(nullptr, 0));
}

TEST_F(TwoPages, InaccessiblePageIsNeither) {
  Protect(0, PROT_NONE);
  EXPECT_FALSE(winapi::IsReadableMemory(base_, 1));
  EXPECT_FALSE(winapi::IsWritableMemory(base_, 1));
  // Here the bad byte comes first and the good one last, so looking at the end of the range alone
  // would give the wrong answer.
  EXPECT_FALSE(winapi::IsReadableMemory(base_ + page_ - 1, 2));
  EXPECT_TRUE(winapi::IsReadableMemory(base_ + page_, page_));
  EXPECT_TRUE(winapi::IsWritableMemory(base_ + page_, page_));
}

TEST(MemoryProbe, NullSizeZeroAndWrapAround) {
  char local[8] = {};
  EXPECT_FALSE(winapi::IsReadableMemory(nullptr, 1));
  // Null is refused even for a size of 0, while a real address with size 0 is accepted.
  // IsBadWritePtr differs: it calls null with count 0 good.
  EXPECT_FALSE(winapi::IsWritableMemory(nullptr, 0));
  EXPECT_TRUE(winapi::IsReadableMemory(local, 0));
  EXPECT_TRUE(winapi::IsWritableMemory(local, sizeof local));
  // Adding SIZE_MAX to the address wraps around, so the computed end would lie below the start.
  EXPECT_FALSE(winapi::IsReadableMemory(local, SIZE_MAX));
  static const char constant[] = "read only data";
  EXPECT_TRUE(winapi::IsReadableMemory(constant, sizeof constant));
}

TEST(LocalMemory, ZeroInitAndFree) {
  unsigned char* block = static_cast<unsigned char*>(LocalAlloc(LPTR, 64));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
  EXPECT_EQ(LocalFree(block), nullptr);
  // A request for 0 bytes still yields a block of its own, which has to be freed like any other.
  HLOCAL empty = LocalAlloc(LMEM_FIXED, 0);
  EXPECT_NE(empty, nullptr);
  LocalFree(empty);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST(ProcessHeap, ReallocationZeroesOnlyTheGrownPart) {
  HANDLE heap = GetProcessHeap();
  ASSERT_NE(heap, nullptr);
  unsigned char* block = static_cast<unsigned char*>(HeapAlloc(heap, 0, 4));
  ASSERT_NE(block, nullptr);
  memcpy(block, "abcd", 4);
  EXPECT_EQ(HeapSize(heap, 0, block), 4u);
  // The block may move, so the returned pointer replaces the old one. The flag covers bytes 4 to
  // 4095 only; the first four keep their content.
  block = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 4096));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(memcmp(block, "abcd", 4), 0);
  // ASSERT stops at the first wrong byte instead of reporting up to 4092 of them.
  for (int i = 4; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
  EXPECT_EQ(HeapSize(heap, 0, block), 4096u);
  EXPECT_TRUE(HeapFree(heap, 0, block));
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  unsigned char* zeroed = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 32));
  for (int i = 0; i < 32; ++i) EXPECT_EQ(zeroed[i], 0);
  HeapFree(heap, 0, zeroed);
  // A handle that did not come from GetProcessHeap gets null rather than memory from the process
  // heap.
  EXPECT_EQ(HeapAlloc(reinterpret_cast<HANDLE>(0x1234), 0, 8), nullptr);
}

}  // namespace
