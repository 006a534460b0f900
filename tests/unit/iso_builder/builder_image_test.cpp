// What the builder's request makes of a tree: names in both trees, volume
// identifiers and times, records dated by their files, deep trees kept.
#include <fcntl.h>
#include <sys/stat.h>

#include <map>

#include <iso9660/reader.h>

#include "builder_fixture.h"

namespace zztest {
namespace {

// Every entry of one tree by its path.
std::map<std::string, iso9660::Entry> Entries(const std::string& image, bool joliet,
                                              iso9660::VolumeInfo* volume = nullptr) {
  // Opens the image file through the tree asked for and collects what Walk reports. The keys have
  // no leading slash, as in "files/README".
  iso9660::ReaderOptions options;
  options.prefer_joliet = joliet;
  iso9660::Status status;
  auto reader = iso9660::Reader::OpenFile(image, options, &status);
  // ASSERT can't be used in a function that returns a value, so a failed open is recorded here and
  // an empty map returned.
  EXPECT_TRUE(reader) << status.ToString();
  std::map<std::string, iso9660::Entry> out;
  if (!reader) return out;
  // The choice of tree is only a preference in the options, so this checks that the reader really
  // took it.
  EXPECT_EQ(reader->volume().joliet, joliet);
  if (volume) *volume = reader->volume();
  status = reader->Walk(reader->root(), [&](const std::string& path, const iso9660::Entry& e) {
    out[path] = e;
    return true;
  });
  EXPECT_TRUE(status.ok()) << status.ToString();
  return out;
}

// Builds one image from a folder of awkward names before each test; the tests then read it through
// one tree each.
class BuilderImageTest : public BuilderTest {
 protected:
  void SetUp() override {
    // Has to come first: it sets the virtual clock and creates the src folder that the files below
    // go into.
    BuilderTest::SetUp();
    MakeDirs(dir_.File("src/emptydir"));
    WriteFileBytes(dir_.File("src/abcdefghijklmnopqrstuvwxyz0123456789.txt"), "long");
    WriteFileBytes(dir_.File("src/README"), "no dot");
    WriteFileBytes(dir_.File("src/" + long_name_ + ".txt"), "joliet");
    // The primary tree has no plus sign, so this name and the next both tend towards A_B.TXT and
    // have to be told apart.
    WriteFileBytes(dir_.File("src/a+b.txt"), "plus");
    WriteFileBytes(dir_.File("src/a_b.txt"), "underscore");
    WriteFileBytes(dir_.File("src/Grüße ü.txt"), "umlauts");
    WriteFileBytes(dir_.File("src/empty.txt"), "");
    WriteFileBytes(dir_.File("src/.hidden"), "hidden");
    std::string deep = "src";
    // Gives src/d1/d2 and so on down to d10, deeper than the eight levels plain ISO 9660 allows.
    for (int i = 1; i <= 10; ++i) deep += "/d" + std::to_string(i);
    MakeDirs(dir_.File(deep));
    WriteFileBytes(dir_.File(deep + "/deep.txt"), "deep");
    // A known last-write time for one file.
    struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    // The second of the two times is the modification time. It differs from the build time, so a
    // record dated by the clock would be noticed.
    utimensat(AT_FDCWD, dir_.File("src/README").c_str(), times, 0);

    Recorder recorder;
    qviso::IQVIso* builder = NewBuilder(&recorder);
    WriteFileBytes(dir_.File("top.txt"), "top");
    builder->AddPath(Win("src"), L"\\files");
    builder->AddPath(Win("top.txt"), L"\\");
    // Exactly 16 characters, all that the 32-byte Joliet volume field holds at two bytes each.
    builder->RegisterVolumeName(L"My Disc Name 16c");
    ASSERT_EQ(builder->BuildIso(Win("image.iso"), L""), S_OK);
    builder->Release();
  }
  // 104 characters and ".txt": 108 in all, one more than Joliet keeps.
  const std::string long_name_ = std::string(104, 'j');
};

TEST_F(BuilderImageTest, PrimaryTreeHasShortNamesWithoutVersions) {
  iso9660::VolumeInfo volume;
  auto entries = Entries(dir_.File("image.iso"), false, &volume);
  // The registered name appears only in the Joliet descriptor; the primary one stays blank.
  EXPECT_EQ(volume.primary_volume_id, "");
  // The fixture stopped real time, so the volume times can be compared exactly.
  EXPECT_EQ(volume.creation_time.unix_seconds, kBuildUnixSeconds);
  EXPECT_EQ(volume.modification_time.unix_seconds, kBuildUnixSeconds);
  std::vector<std::string> files;
  for (const auto& [path, entry] : entries) {
    const std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_LE(name.size(), 31u) << path;
    EXPECT_EQ(name.find(';'), std::string::npos) << path;
    for (char c : name) {
      EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.')
          << path;
    }
    if (!entry.is_directory) {
      // A file name has a dot even without an extension, so README becomes "README.". Folders are
      // exempt, like EMPTYDIR.
      EXPECT_NE(name.find('.'), std::string::npos) << path;
      files.push_back(path);
    }
  }
  // Must stop the test when the entry is missing, as the [] below would quietly insert an empty
  // one.
  ASSERT_EQ(entries.count("FILES/README."), 1u);
  EXPECT_EQ(entries["FILES/README."].mtime.unix_seconds, 1600000000);
  EXPECT_EQ(entries.count("FILES/EMPTYDIR"), 1u);
  EXPECT_EQ(entries["FILES/EMPTY.TXT"].size, 0u);
  EXPECT_TRUE(entries.count("FILES/D1/D2/D3/D4/D5/D6/D7/D8/D9/D10/DEEP.TXT"));
  // Both clashing names and every other file are there, under names of
  // their own.
  EXPECT_EQ(files.size(), 10u);
}

TEST_F(BuilderImageTest, JolietTreeKeepsLongNonAsciiAndDotlessNames) {
  iso9660::VolumeInfo volume;
  auto entries = Entries(dir_.File("image.iso"), true, &volume);
  EXPECT_EQ(volume.volume_id, "My Disc Name 16c");
  for (const char* path : {"top.txt", "files/abcdefghijklmnopqrstuvwxyz0123456789.txt",
                           "files/README",
                           "files/a+b.txt", "files/a_b.txt", "files/Grüße ü.txt",
                           "files/empty.txt", "files/.hidden", "files/emptydir",
                           "files/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/deep.txt"}) {
    EXPECT_EQ(entries.count(path), 1u) << path;
  }
  // The test sets no attribute on this file; the leading dot alone makes it hidden.
  EXPECT_TRUE(entries["files/.hidden"].hidden);
  EXPECT_TRUE(entries["files/emptydir"].is_directory);
  // The long name is cut to 107 characters, keeping its extension.
  const std::string cut = "files/" + long_name_.substr(0, 103) + ".txt";
  // 103 letters and the four of ".txt" make 107, so one letter is lost from the stem.
  ASSERT_EQ(entries.count(cut), 1u);
  // Six bytes is the length of "joliet", so the shortened name still leads to its own data.
  EXPECT_EQ(entries[cut].size, 6u);
}

}  // namespace
}  // namespace zztest
