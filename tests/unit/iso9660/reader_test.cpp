// Reading images back: lookups as the drive-letter layer makes them, media
// faults passed through, and damaged images refused without a crash.
#include "iso9660/reader.h"

#include <gtest/gtest.h>

#include <string.h>

#include <functional>

#include "iso_fixture.h"
#include "test_support.h"

namespace {

// Writes a number in the both-endian form of ISO 9660: little-endian in the first four bytes,
// big-endian in the next four. 2048 becomes 00 08 00 00 00 00 08 00. Setting both halves means the
// damage is seen whichever half a reader uses.
void PutBoth32(std::string* bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    (*bytes)[at + i] = static_cast<char>(v >> (8 * i));
    (*bytes)[at + 7 - i] = static_cast<char>(v >> (8 * i));
  }
}
uint32_t Le32(const std::string& b, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(b.data()) + at;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}

// Root: A.TXT (two sectors of data), D/ holding F.TXT.
std::string SmallImage() {
  iso9660::Tree tree;
  // 3000 bytes fill one sector and 952 bytes of the next; the media fault test needs that second
  // sector.
  isotest::AddBytes(tree.root(), "a.txt", isotest::Pattern(3000, 4));
  iso9660::Node* d = tree.root()->AddDirectory("d", isotest::At(0));
  isotest::AddBytes(d, "f.txt", "inner");
  return isotest::AllBytes(isotest::Layout(tree, isotest::BuilderOptions()));
}

// Fails every read that touches one sector, as an unreadable disc does.
class FaultySectors final : public iso9660::SectorSource {
 public:
  FaultySectors(const std::string& bytes, uint64_t bad)
      : inner_(iso9660::MemorySectors(bytes.data(), bytes.size())), bad_(bad) {}
  uint64_t sector_count() const override { return inner_->sector_count(); }
  iso9660::Status ReadSectors(uint64_t first, uint32_t count, void* buffer) override {
    // True when the bad sector lies in the half-open range being read: a read of 2 sectors from 20
    // covers 20 and 21, not 22. The whole read then fails and the buffer is left alone, even if
    // its other sectors are good.
    if (first <= bad_ && bad_ < first + count) {
      return iso9660::Status(iso9660::StatusCode::kMediaError, "CRC error", 0);
    }
    return inner_->ReadSectors(first, count, buffer);
  }

 private:
  std::unique_ptr<iso9660::SectorSource> inner_;
  uint64_t bad_;
};

TEST(ReaderTest, LookupsMatchAsWindowsDoes) {
  iso9660::Tree tree;
  iso9660::Node* docs = tree.root()->AddDirectory("Documents", isotest::At(0));
  isotest::AddBytes(docs, "README", "no dot");
  isotest::AddBytes(docs, "Straße.txt", "sharp s");
  isotest::AddBytes(docs, "ÉCOLE.txt", "accent");
  // As discs written before Joliet names kept their own form: README is
  // recorded "README.", and a lookup must still find it.
  iso9660::ImageOptions options = isotest::BuilderOptions();
  options.joliet.force_dot = true;
  auto reader = isotest::ReaderOf(isotest::AllBytes(isotest::Layout(tree, options)));
  ASSERT_TRUE(reader->volume().joliet);
  struct Case {
    const char* path;
    bool case_insensitive;
    iso9660::StatusCode expected;
  };
  // Both slashes separate parts, a final dot makes no difference, and ".." at the root stays at
  // the root. A file in the middle of a path gives kNotADirectory, while an unknown name gives
  // kNotFound. Ignoring case covers accented letters too, as the école row shows.
  const Case cases[] = {
      {"Documents/README", false, iso9660::StatusCode::kOk},   // recorded "README."
      {"\\Documents\\README.", false, iso9660::StatusCode::kOk},
      {"documents/readme", true, iso9660::StatusCode::kOk},
      {"documents/readme", false, iso9660::StatusCode::kNotFound},
      {"DOCUMENTS/école.TXT", true, iso9660::StatusCode::kOk},
      {"Documents/../Documents/./Straße.txt", false, iso9660::StatusCode::kOk},
      {"../../Documents/README", false, iso9660::StatusCode::kOk},
      {"Documents/README/x", false, iso9660::StatusCode::kNotADirectory},
      {"Documents/missing", true, iso9660::StatusCode::kNotFound},
  };
  for (const Case& c : cases) {
    iso9660::Entry e;
    EXPECT_EQ(reader->Lookup(c.path, c.case_insensitive, &e).code(), c.expected) << c.path;
  }
  iso9660::Entry root;
  ASSERT_TRUE(reader->Lookup("/", false, &root).ok());
  EXPECT_TRUE(root.is_directory);
  EXPECT_EQ(isotest::FileBytes(reader.get(), "documents/straße.txt"), "sharp s");
}

TEST(ReaderTest, ReadsAtEveryOffsetAndStopsAtTheEnd) {
  const std::string bytes = SmallImage();
  auto reader = isotest::ReaderOf(bytes);
  iso9660::Entry a;
  ASSERT_TRUE(reader->Lookup("a.txt", false, &a).ok());
  const std::string expected = isotest::Pattern(3000, 4);
  // The offsets sit on both sides of the sector boundary at 2048, on the last byte, exactly at the
  // end, and beyond it. Reading at or past the end succeeds with zero bytes.
  for (uint64_t offset : {0u, 1u, 2047u, 2048u, 2049u, 2999u, 3000u, 5000u}) {
    char buffer[4096];
    size_t got = 0;
    ASSERT_TRUE(reader->ReadFile(a, offset, buffer, sizeof buffer, &got).ok());
    // The check on the offset is needed because substr throws when the start lies past the
    // string's end.
    EXPECT_EQ(std::string(buffer, got), offset < 3000 ? expected.substr(offset) : "") << offset;
  }
  iso9660::Entry d;
  ASSERT_TRUE(reader->Lookup("d", false, &d).ok());
  size_t got;
  char c;
  EXPECT_EQ(reader->ReadFile(d, 0, &c, 1, &got).code(), iso9660::StatusCode::kIsADirectory);
}

TEST(ReaderTest, MediaFaultsSurfaceWithTheSourceStatus) {
  const std::string bytes = SmallImage();
  // A reader over undamaged bytes finds where a.txt starts, so that the next one can fail on its
  // second sector. The entry can be used with both readers because they read the same image.
  auto probe = isotest::ReaderOf(bytes);
  iso9660::Entry a;
  ASSERT_TRUE(probe->Lookup("a.txt", false, &a).ok());
  iso9660::Status status;
  auto reader = iso9660::Reader::Open(std::make_shared<FaultySectors>(bytes, a.extent + 1),
                                      {}, &status);
  ASSERT_TRUE(status.ok());
  char buffer[3000];
  // A value no read here would give, so the zero checked below must have been written by ReadFile.
  size_t got = 99;
  EXPECT_TRUE(reader->ReadFile(a, 0, buffer, 2048, &got).ok());  // first sector fine
  status = reader->ReadFile(a, 0, buffer, sizeof buffer, &got);
  EXPECT_EQ(status.code(), iso9660::StatusCode::kMediaError);
  // The first sector could be read, but a failed read reports no partial count.
  EXPECT_EQ(got, 0u);
  // A fault in the descriptors fails the open itself.
  EXPECT_EQ(iso9660::Reader::Open(std::make_shared<FaultySectors>(bytes, 16), {}, &status),
            nullptr);
  EXPECT_EQ(status.code(), iso9660::StatusCode::kMediaError);
}

// Every damage must give a clear error from the first operation that
// meets it, with the primary tree read (its records are simplest to aim at).
TEST(ReaderTest, DamagedImagesGiveClearErrors) {
  // Offsets are worked out once on the good image. Each case then damages its own copy, so the
  // cases do not affect one another.
  const std::string good = SmallImage();
  const size_t pvd = 16 * 2048;
  const uint32_t root_sector = Le32(good, pvd + 156 + 2);
  const size_t root = size_t{root_sector} * 2048;
  // The directory starts with the records for itself and its parent. Each has a one-byte
  // identifier and takes 34 bytes, so the first real entry is at 68.
  const size_t first = root + 68;                       // A.TXT
  // A record's first byte is its length. The cast keeps a length above 127 from turning negative
  // where char is signed.
  const size_t second = first + static_cast<uint8_t>(good[first]);  // D
  struct Case {
    const char* what;
    std::function<void(std::string*)> damage;
    iso9660::StatusCode expected;
  };
  // Offsets in the descriptor: 80 volume size, 128 block size, 156 root record. Within a record, 2
  // is the location, 10 the size and 32 the identifier's length. The block size bytes 0 and 2 make
  // 0x0200, which is 512.
  const Case cases[] = {
      {"empty file", [](std::string* b) { b->clear(); }, iso9660::StatusCode::kCorrupt},
      {"no descriptor", [&](std::string* b) { (*b)[pvd + 1] = 'X'; }, iso9660::StatusCode::kCorrupt},
      {"block size 512", [&](std::string* b) { (*b)[pvd + 128] = 0; (*b)[pvd + 129] = 2; },
       iso9660::StatusCode::kUnsupported},
      {"truncated", [&](std::string* b) { b->resize(root); }, iso9660::StatusCode::kCorrupt},
      {"root far away", [&](std::string* b) { PutBoth32(b, pvd + 156 + 2, 0xFFFFFFF0u); },
       iso9660::StatusCode::kCorrupt},
      {"root huge", [&](std::string* b) { PutBoth32(b, pvd + 156 + 10, 0xFFFFFFFFu); },
       iso9660::StatusCode::kCorrupt},
      {"volume size zero", [&](std::string* b) { PutBoth32(b, pvd + 80, 0); },
       iso9660::StatusCode::kCorrupt},
      {"short record", [&](std::string* b) { (*b)[first] = 10; }, iso9660::StatusCode::kCorrupt},
      {"name past record", [&](std::string* b) { (*b)[first + 32] = 120; },
       iso9660::StatusCode::kCorrupt},
      {"record past sector", [&](std::string* b) { (*b)[second] = static_cast<char>(250); (*b)[root + 2047] = 0; },
       iso9660::StatusCode::kOk},  // ends within the sector: still a record
      {"file extent out of range", [&](std::string* b) { PutBoth32(b, first + 2, 0x7FFFFFFFu); },
       iso9660::StatusCode::kCorrupt},
      {"file size absurd", [&](std::string* b) { PutBoth32(b, first + 10, 0xFFFFFFFFu); },
       iso9660::StatusCode::kCorrupt},
      {"directory loop", [&](std::string* b) {
         // Gives D the root's own location and size, so going into D leads back to the root and to
         // D again. Without a check the walk would not end.
         PutBoth32(b, second + 2, root_sector);
         PutBoth32(b, second + 10, 2048);
       }, iso9660::StatusCode::kCorrupt},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(&bytes);
    iso9660::ReaderOptions options;
    options.prefer_joliet = false;
    iso9660::Status status;
    // Damage to the descriptors or root can fail here with a null reader, and status then already
    // holds the error. Otherwise the walk below has to find it.
    auto reader = iso9660::Reader::Open(
        iso9660::MemorySectors(bytes.data(), bytes.size()), options, &status);
    if (reader) {
      iso9660::Status read;
      // Returning false ends the walk at the first file that cannot be read. The read status is
      // kept in its own variable, since the walk's status tells of the directories.
      status = reader->Walk(reader->root(), [&](const std::string&, const iso9660::Entry& e) {
        if (e.is_directory) return true;
        std::string data(4096, '\0');
        size_t got;
        read = reader->ReadFile(e, 0, &data[0], data.size(), &got);
        return read.ok();
      });
      // An error from the walk itself goes first; the file read's status counts when the walk
      // reported none. With no files read it is still the default, which is ok.
      if (status.ok()) status = read;
    }
    EXPECT_EQ(status.code(), c.expected) << c.what << ": " << status.ToString();
    if (c.expected != iso9660::StatusCode::kOk) {
      EXPECT_FALSE(status.message().empty()) << c.what;
    }
  }
}

TEST(ReaderTest, RoundTripOfADirectoryOnDisk) {
  zztest::TempDir dir;
  zztest::MakeDirs(dir.File("src/photos/2024"));
  zztest::WriteFileBytes(dir.File("src/photos/2024/img one.jpg"), isotest::Pattern(123457, 5));
  zztest::WriteFileBytes(dir.File("src/.profile"), "hidden");
  zztest::WriteFileBytes(dir.File("src/notes"), "no extension");
  iso9660::Tree tree;
  iso9660::Node* backup = tree.MakeDirectories("Backup", isotest::At(0));
  // AddPath adds the directory itself, so the files end up under Backup/src. AddDirectoryContents,
  // used further down, adds just what is inside it.
  ASSERT_TRUE(iso9660::Tree::AddPath(dir.File("src"), backup).ok());
  const std::string bytes = isotest::AllBytes(isotest::Layout(tree, isotest::BuilderOptions()));
  auto reader = isotest::ReaderOf(bytes);
  std::vector<std::string> files;
  // Paths come without a leading slash and include the directories above. Returning true keeps the
  // walk going.
  ASSERT_TRUE(reader->Walk(reader->root(), [&](const std::string& path, const iso9660::Entry& e) {
    if (!e.is_directory) files.push_back(path);
    return true;
  }).ok());
  // Sorted so that the check does not depend on the order of the walk.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Backup/src/.profile", "Backup/src/notes",
                                             "Backup/src/photos/2024/img one.jpg"}));
  EXPECT_EQ(isotest::FileBytes(reader.get(), "Backup/src/photos/2024/img one.jpg"),
            zztest::ReadFileBytes(dir.File("src/photos/2024/img one.jpg")));
  EXPECT_EQ(isotest::FileBytes(reader.get(), "Backup/src/notes"), "no extension");
  iso9660::Entry hidden;
  ASSERT_TRUE(reader->Lookup("Backup/src/.profile", false, &hidden).ok());
  // Nothing here sets the flag by hand: the scan marks the file hidden because of its leading dot,
  // and the flag survives the trip through the image.
  EXPECT_TRUE(hidden.hidden);

  iso9660::ScanOptions no_hidden;
  // The same folder scanned again without hidden files: the dot file is left out and the ordinary
  // one beside it stays.
  no_hidden.include_hidden = false;
  iso9660::Tree visible;
  ASSERT_TRUE(iso9660::Tree::AddDirectoryContents(dir.File("src"), visible.root(), no_hidden).ok());
  EXPECT_EQ(visible.root()->Find(".profile"), nullptr);
  EXPECT_NE(visible.root()->Find("notes"), nullptr);
  EXPECT_EQ(iso9660::Tree::AddPath(dir.File("missing"), visible.root()).code(),
            iso9660::StatusCode::kNotFound);
}

}  // namespace
