// The sector map and the on-disc records, checked byte by byte where the
// independent readers would not notice a fault.
#include <gtest/gtest.h>

#include <string.h>

#include "iso9660/image.h"
#include "iso_fixture.h"

namespace {

// The pointer goes into the caller's string, which must outlive it and contain sector n. Widening
// n before the multiplication keeps the byte offset from wrapping at 32 bits.
const uint8_t* Sector(const std::string& bytes, uint32_t n) {
  return reinterpret_cast<const uint8_t*>(bytes.data()) + size_t{n} * 2048;
}
uint32_t Le32(const uint8_t* p) {
  // The high byte is made unsigned before the shift: as a promoted int, a value of 0x80 or more
  // would be shifted into the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
uint16_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// Huge files without disk space: each byte is a function of its offset.
class Generated final : public iso9660::DataSource {
 public:
  explicit Generated(uint64_t size) : size_(size) {}
  uint64_t size() const override { return size_; }
  // The value depends on the absolute offset, so reads of different sizes and starts agree: offset
  // 8 gives 56 >> 3 = 7. The end is not checked against size_, so callers stay within size().
  iso9660::Status ReadAt(uint64_t offset, void* buffer, size_t length) override {
    for (size_t i = 0; i < length; ++i) {
      static_cast<char*>(buffer)[i] = static_cast<char>(((offset + i) * 7) >> 3);
    }
    return iso9660::Status();
  }

 private:
  uint64_t size_;
};

TEST(LayoutTest, DescriptorSetAndBootCatalog) {
  iso9660::Tree tree;
  isotest::AddBytes(tree.root(), "boot.img", isotest::Pattern(5000, 1));
  auto options = isotest::BuilderOptions();
  options.volume_id = "";
  options.boot.enabled = true;
  // Names a file already in the tree, so its data serves both the directory entry and the boot
  // entry.
  options.boot.tree_path = "/boot.img";
  auto image = isotest::Layout(tree, options);
  const std::string bytes = isotest::AllBytes(image);

  for (uint32_t s = 0; s < 16; ++s) {
    const uint8_t* p = Sector(bytes, s);
    // Comparing the sector with itself shifted by one byte shows that all its bytes are equal, and
    // the first one being 0 makes them all 0.
    EXPECT_TRUE(p[0] == 0 && memcmp(p, p + 1, 2047) == 0) << "system area " << s;
  }
  // With boot enabled the descriptors run: 16 primary, 17 boot record, 18 Joliet, 19 terminator.
  // Without boot there is no sector for the boot record and Joliet moves to 17, which the path
  // table test relies on.
  const uint8_t* pvd = Sector(bytes, 16);
  EXPECT_EQ(pvd[0], 1);
  EXPECT_EQ(memcmp(pvd + 1, "CD001", 5), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pvd + 40), 32),
            std::string(32, ' '));  // blank primary volume identifier
  // The volume size is recorded twice, little-endian at 80 and big-endian at 84, and both copies
  // must agree.
  EXPECT_EQ(Le32(pvd + 80), image->sector_count());
  EXPECT_EQ(Be32(pvd + 84), image->sector_count());
  // Sixteen digits, down to hundredths of a second, then one binary byte for the offset from GMT,
  // here zero. The terminating byte is added apart because the string literal's own would not be
  // counted.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pvd + 813), 17),
            std::string("2023111422132000") + '\0');
  // A date that is not set is sixteen '0' characters, not zero bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pvd + 847), 16),
            std::string(16, '0'));

  const uint8_t* br = Sector(bytes, 17);
  EXPECT_EQ(br[0], 0);
  EXPECT_EQ(memcmp(br + 7, "EL TORITO SPECIFICATION", 23), 0);
  const uint8_t* svd = Sector(bytes, 18);
  EXPECT_EQ(svd[0], 2);
  // This escape sequence is what marks a supplementary descriptor as Joliet.
  EXPECT_EQ(memcmp(svd + 88, "%/E", 3), 0);
  // The name is big-endian, two bytes a character. Its eight characters take 16 bytes and the last
  // pair is the first padding space. The length is explicit because the literal contains zero
  // bytes.
  EXPECT_EQ(memcmp(svd + 40, "\0V\0o\0l\0 \0N\0a\0m\0e\0 ", 18), 0);
  EXPECT_EQ(Sector(bytes, 19)[0], 255);

  // The boot record holds the catalog's sector as a little-endian number at byte 0x47.
  const uint8_t* catalog = Sector(bytes, Le32(br + 0x47));
  uint16_t sum = 0;
  // The sixteen words of the catalog's first entry must add up to zero modulo 65536, so a change
  // to one of its bytes needs a new checksum. The cast does the wrapping.
  for (int i = 0; i < 32; i += 2) sum = static_cast<uint16_t>(sum + Le16(catalog + i));
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(catalog[0x1E], 0x55);
  EXPECT_EQ(catalog[0x1F], 0xAA);
  // The default entry follows the 32-byte validation entry. It is bootable (0x88), without
  // emulation (0), and loads four 512-byte sectors, which is one 2048-byte sector of the disc.
  const uint8_t* entry = catalog + 32;
  EXPECT_EQ(entry[0], 0x88);
  EXPECT_EQ(entry[1], 0);
  EXPECT_EQ(Le16(entry + 2), 0x07C0);
  EXPECT_EQ(Le16(entry + 6), 4);
  // The boot image shares the tree file's extent.
  EXPECT_EQ(memcmp(Sector(bytes, Le32(entry + 8)), isotest::Pattern(5000, 1).data(), 5000), 0);
  auto reader = isotest::ReaderOf(bytes);
  EXPECT_TRUE(reader->volume().has_boot_record);
  iso9660::Entry boot;
  // The builder options record "boot.img" without a final dot in the Joliet tree; the lookup finds
  // it although the path ends in one.
  ASSERT_TRUE(reader->Lookup("boot.img.", false, &boot).ok());
  EXPECT_EQ(boot.extent, Le32(entry + 8));
}

TEST(LayoutTest, StandaloneBootImageIsNotListed) {
  iso9660::Tree tree;
  isotest::AddBytes(tree.root(), "a.txt", "a");
  auto options = isotest::BuilderOptions();
  options.boot.enabled = true;
  options.boot.image = std::make_shared<iso9660::MemorySource>("BOOT");
  const std::string bytes = isotest::AllBytes(isotest::Layout(tree, options));
  const uint8_t* catalog = Sector(bytes, Le32(Sector(bytes, 17) + 0x47));
  // Byte 40 is byte 8 of the default entry at 32: the sector where the boot image starts.
  EXPECT_EQ(memcmp(Sector(bytes, Le32(catalog + 40)), "BOOT", 4), 0);
  auto reader = isotest::ReaderOf(bytes);
  EXPECT_EQ(isotest::Names(reader.get(), "/"), std::vector<std::string>{"a.txt"});

  // Boot stays enabled but now has neither an image nor a tree path, so there is nothing to boot
  // and Create refuses.
  options.boot.image = nullptr;
  iso9660::Status status;
  EXPECT_EQ(iso9660::Image::Create(tree, options, &status), nullptr);
  EXPECT_EQ(status.code(), iso9660::StatusCode::kInvalidArgument);
  options.boot.tree_path = "/missing.bin";
  EXPECT_EQ(iso9660::Image::Create(tree, options, &status), nullptr);
}

// Both path tables of both trees list the same directories, in the same
// order, with the locations the directory records give.
TEST(LayoutTest, PathTablesAgreeWithDirectories) {
  iso9660::Tree tree;
  iso9660::Node* b = tree.MakeDirectories("b/sub", isotest::At(0));
  ASSERT_NE(b, nullptr);
  tree.MakeDirectories("a", isotest::At(0));
  isotest::AddBytes(b, "f.txt", "f");
  auto options = isotest::BuilderOptions();
  const std::string bytes = isotest::AllBytes(isotest::Layout(tree, options));
  // No boot record here, so 16 is the primary descriptor and 17 the Joliet one.
  for (uint32_t vd : {16u, 17u}) {
    const uint8_t* d = Sector(bytes, vd);
    // The descriptor gives one size for both tables, then the little-endian table's sector at 140
    // and the big-endian one's at 148, each in its table's own byte order.
    const uint32_t size = Le32(d + 132);
    const uint8_t* l = Sector(bytes, Le32(d + 140));
    const uint8_t* m = Sector(bytes, Be32(d + 148));
    std::vector<uint32_t> locations;
    for (uint32_t pos = 0; pos < size;) {
      const uint8_t len = l[pos];
      EXPECT_EQ(m[pos], len);
      EXPECT_EQ(Le32(l + pos + 2), Be32(m + pos + 2));
      locations.push_back(Le32(l + pos + 2));
      // A record is 8 bytes, the identifier, and a padding byte if the identifier's length is odd.
      // The root's one-byte identifier gives 8 + 1 + 1 = 10.
      pos += 8 + len + (len & 1);
    }
    ASSERT_EQ(locations.size(), 4u);  // root, a, b, b/sub
    // The root's directory record sits inside the descriptor at 156, with its location 2 bytes in.
    EXPECT_EQ(locations[0], Le32(d + 156 + 2));
    // Lookups ignore case, so the same lower-case paths work in the primary tree, where the names
    // are upper case.
    auto reader = isotest::ReaderOf(bytes, vd == 17);
    iso9660::Entry e;
    ASSERT_TRUE(reader->Lookup("b/sub", true, &e).ok());
    EXPECT_EQ(e.extent, locations[3]);
    ASSERT_TRUE(reader->Lookup("a", true, &e).ok());
    EXPECT_EQ(e.extent, locations[1]);
  }
}

TEST(LayoutTest, FileSizeLimitIsFourGibibytes) {
  // A directory record has 32 bits for the file size: the first value is the largest that fits,
  // the second is one byte too many.
  for (uint64_t size : {0xFFFFFFFFull, 0x100000000ull}) {
    iso9660::Tree tree;
    tree.root()->AddFile("big.bin", std::make_shared<Generated>(size), isotest::At(0));
    iso9660::Status status;
    auto image = iso9660::Image::Create(tree, isotest::BuilderOptions(), &status);
    if (size == 0xFFFFFFFFull) {
      ASSERT_TRUE(status.ok()) << status.ToString();
      ASSERT_EQ(image->extents().size(), 1u);
      EXPECT_EQ(image->extents()[0].size, size);
      EXPECT_GT(image->size_bytes(), size);  // no 32-bit wrap
      iso9660::ImageStream stream(image);
      // Just the metadata is read into memory; the 4 GiB of file data is generated on demand and
      // never held whole.
      std::string meta(image->metadata_bytes(), '\0');
      ASSERT_TRUE(stream.Read(0, &meta[0], meta.size()).ok());
      auto reader = isotest::ReaderOf(meta + std::string(2048, '\0'));
      // The reader sees the size; the data lies beyond these bytes.
      iso9660::Entry e;
      ASSERT_TRUE(reader->Lookup("big.bin", false, &e).ok());
      EXPECT_EQ(e.size, size);
      // The tail of the file lies past 4 GiB in the image, then padding.
      const uint64_t tail = image->extents()[0].first_byte + size - 3;
      char bytes[4];
      ASSERT_TRUE(stream.Read(tail, bytes, 4).ok());
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bytes[i], static_cast<char>(((size - 3 + i) * 7) >> 3));
      }
      EXPECT_EQ(bytes[3], 0);
      EXPECT_EQ(image->size_bytes() % 2048, 0u);
      EXPECT_GE(image->size_bytes(), tail + 4);
    } else {
      EXPECT_EQ(image, nullptr);
      EXPECT_EQ(status.code(), iso9660::StatusCode::kTooLarge);
    }
  }
}

TEST(LayoutTest, SectorLimitAndFirstSector) {
  iso9660::Tree tree;
  isotest::AddBytes(tree.root(), "a.bin", isotest::Pattern(10000, 3));
  auto options = isotest::BuilderOptions();
  auto image = isotest::Layout(tree, options);
  // The limit is inclusive: one sector less than the image needs is refused, the exact count is
  // accepted.
  options.max_sectors = image->sector_count() - 1;
  iso9660::Status status;
  EXPECT_EQ(iso9660::Image::Create(tree, options, &status), nullptr);
  EXPECT_EQ(status.code(), iso9660::StatusCode::kNoSpace);
  options.max_sectors = image->sector_count();
  EXPECT_NE(iso9660::Image::Create(tree, options, &status), nullptr);

  // A later session: locations move, the bytes of the image do not grow.
  options.max_sectors = 0;
  // The zero limit set above restricts nothing. The offset goes into the recorded locations, while
  // the stream still begins with this image's own first sector.
  options.first_sector = 1000;
  auto later = isotest::Layout(tree, options);
  EXPECT_EQ(later->sector_count(), image->sector_count());
  const std::string bytes = isotest::AllBytes(later);
  // The recorded volume size counts from the start of the disc, so it includes the 1000 sectors
  // before this session.
  EXPECT_EQ(Le32(Sector(bytes, 16) + 80), 1000 + image->sector_count());
  iso9660::ReaderOptions ro;
  // Recorded locations are 1000 higher than positions in this buffer. The reader needs the same
  // offset to map them back; without it they would point past the data.
  ro.first_sector = 1000;
  iso9660::Status rs;
  auto reader = iso9660::Reader::Open(
      iso9660::MemorySectors(bytes.data(), bytes.size()), ro, &rs);
  ASSERT_TRUE(rs.ok()) << rs.ToString();
  EXPECT_EQ(isotest::FileBytes(reader.get(), "a.bin"), isotest::Pattern(10000, 3));
}

// Deeper than ISO 9660's eight levels, empty files and directories, and a
// directory whose records fill more than one sector: all kept whole.
TEST(LayoutTest, DeepTreesEmptyEntriesAndLargeDirectories) {
  iso9660::Tree tree;
  std::string deep;
  for (int i = 0; i < 12; ++i) deep += "/level" + std::to_string(i);
  iso9660::Node* bottom = tree.MakeDirectories(deep, isotest::At(0));
  isotest::AddBytes(bottom, "deep.txt", "bottom");
  isotest::AddBytes(tree.root(), "empty.txt", "");
  tree.root()->AddDirectory("emptydir", isotest::At(0));
  iso9660::Node* many = tree.root()->AddDirectory("many", isotest::At(0));
  // A name here has at least 34 characters, or 68 bytes in Joliet, so a record takes at least 102
  // bytes and 300 of them fill about 15 sectors.
  for (int i = 0; i < 300; ++i) {
    isotest::AddBytes(many, "file number " + std::to_string(i) + " with a long name.txt",
                      std::to_string(i));
  }
  const std::string bytes = isotest::AllBytes(isotest::Layout(tree, isotest::BuilderOptions()));
  for (bool joliet : {false, true}) {
    auto reader = isotest::ReaderOf(bytes, joliet);
    EXPECT_EQ(isotest::FileBytes(reader.get(), deep + "/deep.txt"), "bottom");
    iso9660::Entry e;
    ASSERT_TRUE(reader->Lookup("empty.txt", true, &e).ok());
    EXPECT_EQ(e.size, 0u);
    ASSERT_TRUE(reader->Lookup("emptydir", true, &e).ok());
    EXPECT_TRUE(e.is_directory);
    std::vector<iso9660::Entry> entries;
    // The entries for the directory itself and its parent are not listed, so an empty directory
    // gives an empty vector.
    ASSERT_TRUE(reader->List(e, &entries).ok());
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(isotest::Names(reader.get(), "many").size(), 300u);
  }
  auto reader = isotest::ReaderOf(bytes, true);
  // Checked through Joliet alone, since the primary tree cuts these names to 31 characters.
  EXPECT_EQ(isotest::FileBytes(reader.get(), "many/file number 299 with a long name.txt"), "299");
}

TEST(LayoutTest, RecordsCarryTimesAndHiddenFlag) {
  iso9660::Tree tree;
  iso9660::Node* f = isotest::AddBytes(tree.root(), ".hidden", "h");
  f->set_hidden(true);
  auto options = isotest::BuilderOptions();
  options.gmt_offset_minutes = 120;  // recorded in local time, read back in UTC
  const std::string bytes = isotest::AllBytes(isotest::Layout(tree, options));
  auto reader = isotest::ReaderOf(bytes);
  iso9660::Entry e;
  ASSERT_TRUE(reader->Lookup(".hidden", false, &e).ok());
  EXPECT_TRUE(e.hidden);
  // The time AddBytes gave the file comes back unchanged, so the reader must have taken the two
  // recorded hours off again.
  EXPECT_EQ(e.mtime.unix_seconds, 1577934245);
  EXPECT_EQ(reader->volume().creation_time.unix_seconds, 1700000000);
  EXPECT_EQ(reader->volume().volume_id, "Vol Name");
  EXPECT_EQ(reader->volume().primary_volume_id, "");

  // The offset is recorded in quarter hours: 120 minutes is 8 units, but 7 minutes cannot be
  // expressed.
  options.gmt_offset_minutes = 7;
  iso9660::Status status;
  EXPECT_EQ(iso9660::Image::Create(tree, options, &status), nullptr);
  EXPECT_EQ(status.code(), iso9660::StatusCode::kInvalidArgument);
}

}  // namespace
