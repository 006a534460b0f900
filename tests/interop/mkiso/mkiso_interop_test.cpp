// mkiso's image against a burn of the same sources through an image file,
// as the engine's reader and xorriso read both: the same bytes, the same
// tree, and the sources' own bytes in every file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "iso9660/reader.h"
#include "test_support.h"

namespace zztest {
namespace {

// Every file of the image as TreeOf gives a folder, as the engine's reader
// sees it.
std::map<std::string, std::string> EngineTree(const std::string& image) {
  std::map<std::string, std::string> tree;
  iso9660::Status status;
  std::unique_ptr<iso9660::Reader> reader =
      iso9660::Reader::OpenFile(image, iso9660::ReaderOptions(), &status);
  EXPECT_TRUE(reader) << image;
  if (!reader) return tree;
  status = reader->Walk(reader->root(), [&](const std::string& path, const iso9660::Entry& entry) {
    if (entry.is_directory) {
      tree[path + "/"] = "";
      return true;
    }
    std::string bytes(entry.size, '\0');
    size_t read = 0;
    EXPECT_TRUE(reader->ReadFile(entry, 0, bytes.data(), bytes.size(), &read).ok()) << path;
    EXPECT_EQ(read, bytes.size()) << path;
    tree[path] = bytes;
    return true;
  });
  EXPECT_TRUE(status.ok());
  return tree;
}

// The paths whose bytes differ, or that only one side has.
std::vector<std::string> Differences(const std::map<std::string, std::string>& got,
                                     const std::map<std::string, std::string>& want) {
  std::vector<std::string> differ;
  for (const auto& [path, bytes] : got) {
    auto it = want.find(path);
    if (it == want.end() || it->second != bytes) differ.push_back(path);
  }
  for (const auto& [path, bytes] : want) {
    if (got.count(path) == 0) differ.push_back(path + " (missing)");
  }
  return differ;
}

class MkisoInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = CopyExecutable(ZZ_ZARAZOD_PATH, dir_.path());
    WriteFileBytes(dir_.File("QV_LOG.INI"), "[log]\nloglevel=1\n");
  }

  ProcessResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tool_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv,
                      {"TMPDIR=" + dir_.path(), "ZARAZOD_DRIVES=",
                       "ZARAZOD_CLOCK=virtual:2024-01-05T09:30:12"},
                      dir_.path());
  }

  TempDir dir_;
  std::string tool_;
};

TEST_F(MkisoInteropTest, MkisoWritesTheImageABurnWrites) {
  const std::string xorriso = "/usr/bin/xorriso";
  if (access(xorriso.c_str(), X_OK) != 0) GTEST_SKIP() << "xorriso missing";
  // Names of both kinds the two trees differ in (long, mixed case, not
  // ASCII), several sectors of data, an empty file and an empty folder.
  MakeDirs(dir_.File("src/Été 2024/Deeper"));
  MakeDirs(dir_.File("src/empty folder"));
  WriteFileBytes(dir_.File("src/Été 2024/Plage à l'aube.txt"), "sea and fog\n");
  std::string data(5 * 2048 + 77, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 2048);
  WriteFileBytes(dir_.File("src/Été 2024/Deeper/Data.BIN"), data);
  WriteFileBytes(dir_.File("src/A file name well past the sixty-four characters of a short Joliet name.txt"),
                 "long\n");
  WriteFileBytes(dir_.File("src/Empty.txt"), "");
  MakeDirs(dir_.File("out"));

  ProcessResult made = Run({"mkiso", "--volume", "Holiday 2024", "out/photos.iso", "src/"});
  ASSERT_EQ(0, made.exit_code) << made.out << made.err;
  ProcessResult burned = Run({"--emulate", "bd-r:disc.iso", "burn", "--volume", "Holiday 2024", "src/"});
  ASSERT_EQ(0, burned.exit_code) << burned.out << burned.err;

  const std::string image = dir_.File("out/photos.iso");
  EXPECT_TRUE(ReadFileBytes(image) == ReadFileBytes(dir_.File("disc.iso")))
      << "mkiso's image and the burned medium differ";
  const std::map<std::string, std::string> sources = TreeOf(dir_.File("src"));
  using Paths = std::vector<std::string>;
  EXPECT_EQ(Differences(EngineTree(image), sources), Paths{});
  EXPECT_EQ(Differences(EngineTree(dir_.File("disc.iso")), sources), Paths{});

  ProcessResult extracted = RunProcess(
      {xorriso, "-osirrox", "on", "-indev", image, "-extract", "/", dir_.File("by-xorriso")});
  ASSERT_EQ(0, extracted.exit_code) << extracted.err;
  EXPECT_EQ(Differences(TreeOf(dir_.File("by-xorriso")), sources), Paths{});
}

}  // namespace
}  // namespace zztest
