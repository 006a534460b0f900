// Lazy image bytes: any range equals the same range of the whole image,
// and a source that changed after layout fails the read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "iso9660/image.h"
#include "iso9660/image_file_writer.h"
#include "iso_fixture.h"
#include "test_support.h"

namespace {

// Counts reads, to show that file data is read only when asked for.
class CountingSource final : public iso9660::DataSource {
 public:
  explicit CountingSource(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  // Nothing here clamps the range, so the caller has to keep offset + length within size().
  iso9660::Status ReadAt(uint64_t offset, void* buffer, size_t length) override {
    ++reads;
    memcpy(buffer, bytes_.data() + offset, length);
    return iso9660::Status();
  }
  // Goes up by one for each call, whatever its length, so the tests can tell one request from
  // several.
  int reads = 0;

 private:
  std::string bytes_;
};

// Compares random ranges from the stream with the same ranges cut from one full copy, then opens
// that copy as an image to show that the files are really in it.
TEST(ImageStreamTest, RandomRangesEqualTheWholeImage) {
  zztest::TempDir dir;
  iso9660::Tree tree;
  // Sizes around sector boundaries, from files on disk and in memory.
  const size_t sizes[] = {0, 1, 2047, 2048, 2049, 4096, 70000, 300001};
  // The index i gives both the file's name and the seed of its pattern, so the loop at the end can
  // make the expected bytes again without keeping them.
  for (size_t i = 0; i < sizeof sizes / sizeof *sizes; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    zztest::WriteFileBytes(dir.File(name), isotest::Pattern(sizes[i], static_cast<unsigned>(i)));
    // Odd indices go through a FileSource (1, 2048, 4096 and 300001 bytes), even ones through
    // memory (0, 2047, 2049 and 70000), so one image mixes both kinds of source.
    if (i % 2) {
      iso9660::Status status;
      tree.root()->AddFile(name, iso9660::FileSource::Open(dir.File(name), &status),
                           isotest::At(0));
      ASSERT_TRUE(status.ok());
    } else {
      isotest::AddBytes(tree.root(), name, isotest::Pattern(sizes[i], static_cast<unsigned>(i)));
    }
  }
  auto image = isotest::Layout(tree, isotest::BuilderOptions());
  const std::string whole = isotest::AllBytes(image);
  ASSERT_EQ(whole.size(), image->size_bytes());

  iso9660::ImageStream stream(image);
  // The fixed seed makes a failing range come up again on the next run.
  std::mt19937_64 random(7);
  for (int i = 0; i < 400; ++i) {
    const uint64_t offset = random() % whole.size();
    // The offset is below the size, so the divisor is at least 1 and the range stays inside the
    // image. One byte before the end the divisor is 1 and the length 0; far from the end the
    // length goes up to 8999.
    const size_t length = static_cast<size_t>(random() % std::min<uint64_t>(
                              whole.size() - offset, 9000)) + (i % 7 == 0 ? 0 : 0);
    // Filled with a value other than zero, so that bytes the read failed to write don't pass for
    // zero bytes of the image.
    std::string part(length, '\x55');
    ASSERT_TRUE(stream.Read(offset, &part[0], length).ok());
    ASSERT_EQ(part, whole.substr(offset, length)) << offset << "+" << length;
  }
  char byte;
  // The end of the image is a valid offset only for an empty read: one byte from there is refused,
  // no bytes succeed.
  EXPECT_EQ(stream.Read(whole.size(), &byte, 1).code(),
            iso9660::StatusCode::kInvalidArgument);
  EXPECT_TRUE(stream.Read(whole.size(), &byte, 0).ok());

  auto reader = isotest::ReaderOf(whole);
  for (size_t i = 0; i < sizeof sizes / sizeof *sizes; ++i) {
    EXPECT_EQ(isotest::FileBytes(reader.get(), "f" + std::to_string(i) + ".bin"),
              isotest::Pattern(sizes[i], static_cast<unsigned>(i)));
  }
}

TEST(ImageStreamTest, FileDataIsReadOnlyWhenItsSectorsAreAsked) {
  iso9660::Tree tree;
  // The test keeps its own reference to the source, to look at the counter after the tree and the
  // image have been given it.
  auto source = std::make_shared<CountingSource>(isotest::Pattern(100000, 9));
  tree.root()->AddFile("data.bin", source, isotest::At(0));
  auto image = isotest::Layout(tree, isotest::BuilderOptions());
  iso9660::ImageStream stream(image);
  std::string meta(image->metadata_bytes(), '\0');
  // Reads everything before the file data. The counter has run since the source was made, so zero
  // here also shows that the layout took no bytes from the source.
  ASSERT_TRUE(stream.Read(0, &meta[0], meta.size()).ok());
  EXPECT_EQ(source->reads, 0);
  // The read below uses extents()[0], so this must hold first.
  ASSERT_EQ(image->extents().size(), 1u);
  char buffer[10];
  // Offset 5000 is 904 bytes into the file's third sector (2 * 2048 = 4096), so the read begins
  // inside a sector and its ten bytes stay within it. One request to the source must be enough.
  ASSERT_TRUE(stream.Read(image->extents()[0].first_byte + 5000, buffer, 10).ok());
  EXPECT_EQ(source->reads, 1);
  EXPECT_EQ(std::string(buffer, 10), isotest::Pattern(100000, 9).substr(5000, 10));
}

// Each case lays out a 5000-byte file, changes it on disk and then reads the whole image. The
// change has to come between layout and read, since the layout fixes the size that the read holds
// the file to.
TEST(ImageStreamTest, ChangedOrVanishedSourceFailsTheRead) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. They return void,
    // which ASSERT_EQ needs; a failure in one leaves only the lambda, not the test.
    void (*change)(const std::string& path);
    iso9660::StatusCode expected;
  };
  // The grown file still has 5000 bytes to give, so a short read can't reveal that change as it
  // could for the shrunk one.
  const Case cases[] = {
      {"shrunk", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 100), 0); },
       iso9660::StatusCode::kSourceChanged},
      {"grown", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 9000), 0); },
       iso9660::StatusCode::kSourceChanged},
      {"vanished", [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()), 0); },
       iso9660::StatusCode::kSourceMissing},
  };
  for (const Case& c : cases) {
    zztest::TempDir dir;
    const std::string path = dir.File("a.bin");
    zztest::WriteFileBytes(path, isotest::Pattern(5000, 1));
    iso9660::Tree tree;
    ASSERT_TRUE(iso9660::Tree::AddPath(path, tree.root()).ok());
    auto image = isotest::Layout(tree, isotest::BuilderOptions());
    c.change(path);
    iso9660::ImageStream stream(image);
    std::string bytes(image->size_bytes(), '\0');
    const iso9660::Status status = stream.Read(0, &bytes[0], bytes.size());
    EXPECT_EQ(status.code(), c.expected) << c.what << ": " << status.ToString();
    // The message has to name the file, so that a user with many sources knows which one to look
    // at.
    EXPECT_NE(status.message().find(path), std::string::npos) << c.what;
  }
}

// The file grows after its first bytes were read: its last read notices.
TEST(ImageStreamTest, SourceGrowingDuringTheReadFails) {
  zztest::TempDir dir;
  const std::string path = dir.File("log.txt");
  zztest::WriteFileBytes(path, isotest::Pattern(10000, 2));
  iso9660::Tree tree;
  ASSERT_TRUE(iso9660::Tree::AddPath(path, tree.root()).ok());
  auto image = isotest::Layout(tree, isotest::BuilderOptions());
  iso9660::ImageStream stream(image);
  const uint64_t start = image->extents()[0].first_byte;
  std::string part(6000, '\0');
  // The first read takes 4000 of the 10000 bytes while the file is as it was laid out, and must
  // succeed.
  ASSERT_TRUE(stream.Read(start, &part[0], 4000).ok());
  zztest::WriteFileBytes(path, isotest::Pattern(20000, 2));
  // This read ends exactly at the laid-out end, 4000 + 6000 = 10000. The larger file can supply
  // all those bytes, so the failure has to come from noticing the change, not from missing data.
  EXPECT_EQ(stream.Read(start + 4000, &part[0], 6000).code(),
            iso9660::StatusCode::kSourceChanged);
}

// Directory records are written when their sectors are read, from what the
// image kept of the tree: after the tree is gone, a stream reading pieces
// that cross directories, and the image file written a few sectors a block,
// must both give the bytes a reader finds the whole tree in.
TEST(ImageStreamTest, DirectoriesReadInPiecesOutliveTheTree) {
  zztest::TempDir dir;
  // Declared outside the block below, so that the image outlives the tree it was laid out from.
  std::shared_ptr<const iso9660::Image> image;
  {
    iso9660::Tree tree;
    tree.root()->set_mtime(isotest::At(1600000000));
    // A folder of records over several sectors in both trees, small ones
    // around it, a hidden file and folder.
    iso9660::Node* many = tree.root()->AddDirectory("many", isotest::At(1500000000));
    // The names have at least 36 characters, which at two bytes each in the Joliet tree makes more
    // than 10000 bytes for the names alone, about five sectors.
    for (int i = 0; i < 150; ++i) {
      isotest::AddBytes(many, "a rather long file name number " + std::to_string(i) + ".txt",
                        std::to_string(i));
    }
    for (int d = 0; d < 5; ++d) {
      iso9660::Node* sub =
          tree.root()->AddDirectory("sub" + std::to_string(d), isotest::At(1400000000 + d));
      // Size, seed and folder time all depend on d, so a record mixed up with a neighbour's shows:
      // sub3 is dated 1400000003 and sub4 holds Pattern(3004, 4).
      isotest::AddBytes(sub, "x.bin", isotest::Pattern(3000 + d, d));
    }
    isotest::AddBytes(tree.root(), "hidden.txt", "h")->set_hidden(true);
    tree.root()->AddDirectory("secret", isotest::At(1300000000))->set_hidden(true);
    image = isotest::Layout(tree, isotest::BuilderOptions());
  }
  // Makes sure there is enough metadata for the random reads to cross sectors and directories.
  ASSERT_GT(image->metadata_bytes(), 20u * 2048);
  const std::string whole = isotest::AllBytes(image);

  iso9660::ImageStream stream(image);
  std::mt19937_64 random(11);
  for (int i = 0; i < 300; ++i) {
    // Mostly inside the metadata, where the directories lie.
    const uint64_t offset = random() % (image->metadata_bytes() + 4096);
    // At least one byte and at most 7000. A range can end about 11000 bytes past the metadata,
    // which the 15010 bytes of the five x.bin files alone more than cover, so no read runs off the
    // image.
    const size_t length = static_cast<size_t>(random() % 7000) + 1;
    std::string part(length, '\x55');
    ASSERT_TRUE(stream.Read(offset, &part[0], length).ok());
    ASSERT_EQ(part, whole.substr(offset, length)) << offset << "+" << length;
  }
  iso9660::WriteFileOptions options;
  // Three sectors are 6144 bytes, less than the records of "many" take in the Joliet tree, so that
  // directory is split between blocks.
  options.block_sectors = 3;
  ASSERT_TRUE(iso9660::WriteImageFile(*image, dir.File("out.iso"), options).ok());
  // Compared with == inside EXPECT_TRUE, so that a failure doesn't print two whole images.
  EXPECT_TRUE(zztest::ReadFileBytes(dir.File("out.iso")) == whole);

  // Both trees come from the same bytes, and each must give the names, times and hidden flags set
  // before the tree was destroyed.
  for (bool joliet : {true, false}) {
    SCOPED_TRACE(joliet);
    auto reader = isotest::ReaderOf(whole, joliet);
    EXPECT_EQ(isotest::Names(reader.get(), "/many").size(), 150u);
    iso9660::Entry e;
    ASSERT_TRUE(reader->Lookup("/many", true, &e).ok());
    EXPECT_EQ(e.mtime.unix_seconds, 1500000000);
    ASSERT_TRUE(reader->Lookup("/sub3", true, &e).ok());
    EXPECT_EQ(e.mtime.unix_seconds, 1400000003);
    ASSERT_TRUE(reader->Lookup("/secret", true, &e).ok());
    EXPECT_TRUE(e.hidden);
    ASSERT_TRUE(reader->Lookup("/hidden.txt", true, &e).ok());
    EXPECT_TRUE(e.hidden);
    EXPECT_EQ(isotest::FileBytes(reader.get(), "/sub4/x.bin"), isotest::Pattern(3004, 4));
  }
  auto reader = isotest::ReaderOf(whole);
  EXPECT_EQ(isotest::FileBytes(reader.get(), "/many/a rather long file name number 149.txt"),
            "149");
}

}  // namespace
