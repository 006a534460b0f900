/*
 * Writes laid-out images to disk with WriteImageFile and checks the target file, the progress
 * calls and the status codes. Each test builds a Tree, turns it into an Image through
 * isotest::Layout, and passes that image to the writer with a target inside a TempDir. Expected
 * content comes from isotest::AllBytes, which reads the same image through an ImageStream, so the
 * file is compared with the stream and not with stored bytes. Source files on disk must keep their
 * size from Layout until the write ends, which the last test breaks on purpose.
 */
#include "iso9660/image_file_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "iso_fixture.h"
#include "test_support.h"

namespace {

// Filled by the progress callback: the size in sectors of each reported block, and the running
// total as of the latest call.
struct Written {
  std::vector<uint32_t> blocks;
  uint64_t last_done = 0;
};

// A tree with a file large enough for the kernel-copy path, one of zeros
// (left as holes), small files sharing blocks, and an empty one.
void FillTree(const zztest::TempDir& dir, iso9660::Tree* tree) {
  zztest::MakeDirs(dir.File("src/sub"));
  // 3 MiB and 17 bytes end inside a sector, so the last of its 1537 sectors holds 17 bytes of data
  // and the rest is padding.
  zztest::WriteFileBytes(dir.File("src/big.bin"), isotest::Pattern(3 * 1024 * 1024 + 17, 1));
  zztest::WriteFileBytes(dir.File("src/sub/small.txt"), "small");
  zztest::WriteFileBytes(dir.File("src/sub/empty"), "");
  zztest::WriteFileBytes(dir.File("src/mid.bin"), isotest::Pattern(300000, 2));
  zztest::WriteFileBytes(dir.File("src/zeros.bin"), std::string(5 << 20, '\0'));
  ASSERT_TRUE(iso9660::Tree::AddDirectoryContents(dir.File("src"), tree->root()).ok());
}

// Small blocks take file data through the block buffer, large ones through
// the kernel copy; both must give the stream's bytes.
TEST(ImageFileWriterTest, WritesTheStreamBytesWithProgressPerBlock) {
 // With 2048-byte sectors these blocks are 204800 bytes and 2 MiB.
 for (uint32_t block_sectors : {100u, 1024u}) {
  SCOPED_TRACE(block_sectors);
  zztest::TempDir dir;
  iso9660::Tree tree;
  FillTree(dir, &tree);
  auto image = isotest::Layout(tree, isotest::BuilderOptions());
  Written written;
  iso9660::WriteFileOptions options;
  options.block_sectors = block_sectors;
  const iso9660::Status status = iso9660::WriteImageFile(
      *image, dir.File("out.iso"), options,
      [&](uint32_t block, uint64_t done, uint64_t total) {
        EXPECT_EQ(total, image->sector_count());
        written.blocks.push_back(block);
        // The total already counts the block being reported: with 100-sector blocks the first call
        // has done == 100, the second 200.
        EXPECT_EQ(done, written.last_done + block);
        written.last_done = done;
        return true;
      });
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ(written.last_done, image->sector_count());
  // The last block may be short, so it is left out. Writing i + 1 < size() also holds for an empty
  // vector, where size() - 1 would wrap.
  for (size_t i = 0; i + 1 < written.blocks.size(); ++i) {
    EXPECT_EQ(written.blocks[i], block_sectors);
  }
  const std::string file = zztest::ReadFileBytes(dir.File("out.iso"));
  EXPECT_TRUE(file == isotest::AllBytes(image)) << "image file differs from the stream";
  auto reader = isotest::ReaderOf(file);
  EXPECT_EQ(isotest::FileBytes(reader.get(), "big.bin"), isotest::Pattern(3 * 1024 * 1024 + 17, 1));
  EXPECT_EQ(isotest::FileBytes(reader.get(), "sub/small.txt"), "small");
 }
}

TEST(ImageFileWriterTest, StopsWhenTheCallbackSaysSo) {
  zztest::TempDir dir;
  iso9660::Tree tree;
  FillTree(dir, &tree);
  auto image = isotest::Layout(tree, isotest::BuilderOptions());
  int calls = 0;
  const iso9660::Status status = iso9660::WriteImageFile(
      *image, dir.File("out.iso"), {}, [&](uint32_t, uint64_t, uint64_t) {
        // The first call returns true and the second false. A count of exactly 2 then shows that
        // the writer made no further call after being told to stop.
        return ++calls < 2;
      });
  EXPECT_EQ(status.code(), iso9660::StatusCode::kAborted);
  EXPECT_EQ(calls, 2);
}

TEST(ImageFileWriterTest, ExistingTargetIsReplacedOrRefused) {
  zztest::TempDir dir;
  iso9660::Tree tree;
  isotest::AddBytes(tree.root(), "a.txt", "a");
  auto image = isotest::Layout(tree, isotest::BuilderOptions());
  const std::string target = dir.File("out.iso");
  // Bytes of the old file left past the end of the new image would make the comparison with the
  // stream fail.
  zztest::WriteFileBytes(target, std::string(10 << 20, 'x'));  // longer than the image
  iso9660::WriteFileOptions options;
  options.overwrite = false;
  EXPECT_EQ(iso9660::WriteImageFile(*image, target, options).code(),
            iso9660::StatusCode::kExists);
  EXPECT_EQ(zztest::ReadFileBytes(target).size(), 10u << 20);
  options.overwrite = true;
  ASSERT_TRUE(iso9660::WriteImageFile(*image, target, options).ok());
  EXPECT_TRUE(zztest::ReadFileBytes(target) == isotest::AllBytes(image));
  // Overwriting is still allowed here, so the missing parent directory is what gives the error.
  EXPECT_EQ(iso9660::WriteImageFile(*image, dir.File("no/such/dir.iso"), options).code(),
            iso9660::StatusCode::kNotFound);
}

TEST(ImageFileWriterTest, SourceChangedDuringWriteFails) {
  zztest::TempDir dir;
  iso9660::Tree tree;
  FillTree(dir, &tree);
  auto image = isotest::Layout(tree, isotest::BuilderOptions());
  // Layout has already fixed the file's size at 3145745 bytes, so the writer runs out of source
  // data after 1000.
  ASSERT_EQ(truncate(dir.File("src/big.bin").c_str(), 1000), 0);
  const iso9660::Status status =
      iso9660::WriteImageFile(*image, dir.File("out.iso"), {});
  EXPECT_EQ(status.code(), iso9660::StatusCode::kSourceChanged) << status.ToString();
}

}  // namespace
