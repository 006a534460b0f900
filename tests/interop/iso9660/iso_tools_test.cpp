// Images of the engine as independent readers see them: isoinfo lists both
// trees, xorriso reads the boot catalog and finds nothing to complain
// about, bsdtar extracts every file as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "iso9660/image.h"
#include "iso9660/image_file_writer.h"
#include "iso9660/tree.h"
#include "test_support.h"

namespace {

std::string FindTool(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    const std::string path = dir + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

#define REQUIRE_TOOL(var, name)                               \
  const std::string var = FindTool(name);                     \
  if (var.empty()) GTEST_SKIP() << name << " is not installed"

const std::string kLongIso = "a_name_of_forty_characters_for_the_iso.txt";
const std::string kLongJoliet = std::string(103, 'j') + ".txt";  // 107

// The sources: long, clashing, non-ASCII, empty, hidden, deep, and a file
// of several megabytes; plus a boot image.
class ImageOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    src_ = dir_.File("src");
    zztest::MakeDirs(src_ + "/deep/1/2/3/4/5/6/7/8/9/10");
    zztest::MakeDirs(src_ + "/empty dir");
    Put("deep/1/2/3/4/5/6/7/8/9/10/bottom.txt", "deep down");
    Put(kLongIso, "long iso");
    Put(kLongJoliet, "long joliet");
    Put("Ünïcödé ファイル.txt", "unicode");
    Put("clash a.txt", "one");
    Put("clash_a.txt", "two");
    Put("README", "no dot");
    Put("empty.bin", "");
    Put(".hidden", "hidden");
    std::string big(5 * 1024 * 1024 + 3, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + (i >> 12));
    Put("big.bin", big);
    zztest::WriteFileBytes(dir_.File("boot.img"), std::string(2048, '\xB0'));
  }

  void Put(const std::string& rel, const std::string& bytes) {
    zztest::WriteFileBytes(src_ + "/" + rel, bytes);
    files_.push_back(rel);
  }

  // The boot image is a file of the tree, or (standalone) one that no
  // directory lists.
  enum Boot { kNoBoot, kTreeBoot, kStandaloneBoot };

  std::string Build(Boot boot) {
    iso9660::Tree tree;
    iso9660::Status status = iso9660::Tree::AddDirectoryContents(src_, tree.root());
    EXPECT_TRUE(status.ok()) << status.ToString();
    iso9660::ImageOptions options;
    options.iso.max_length = 31;
    options.iso.omit_version = true;
    options.iso.force_dot = true;
    options.joliet.max_length = 107;
    options.joliet.volume_id = "Backup 2026";
    options.creation_time = {1766000000, 0};
    options.modification_time = options.creation_time;
    if (boot == kTreeBoot) {
      iso9660::Node* dir = tree.MakeDirectories("boot", {0, 0});
      EXPECT_TRUE(iso9660::Tree::AddPath(dir_.File("boot.img"), dir).ok());
      options.boot.enabled = true;
      options.boot.tree_path = "/boot/boot.img";
    } else if (boot == kStandaloneBoot) {
      options.boot.enabled = true;
      options.boot.image = iso9660::FileSource::Open(dir_.File("boot.img"), &status);
    }
    auto image = iso9660::Image::Create(tree, options, &status);
    EXPECT_TRUE(status.ok()) << status.ToString();
    const std::string path = dir_.File("image" + std::to_string(boot) + ".iso");
    status = iso9660::WriteImageFile(*image, path, {});
    EXPECT_TRUE(status.ok()) << status.ToString();
    return path;
  }

  zztest::TempDir dir_;
  std::string src_;
  std::vector<std::string> files_;
};

bool HasLine(const std::string& text, const std::string& needle) {
  return text.find(needle) != std::string::npos;
}

TEST_F(ImageOnDisk, IsoinfoListsBothTrees) {
  REQUIRE_TOOL(isoinfo, "isoinfo");
  const std::string iso = Build(kNoBoot);
  const auto primary = zztest::RunProcess({isoinfo, "-i", iso, "-l"});
  ASSERT_EQ(primary.exit_code, 0) << primary.err;
  for (const char* name : {"A_NAME_OF_FORTY_CHARACTERS_.TXT", "README.", "EMPTY.BIN",
                           "CLASH_A.TXT", "CLASH_A1.TXT", "BOTTOM.TXT", "EMPTY_DIR"}) {
    EXPECT_TRUE(HasLine(primary.out, name)) << name << "\n" << primary.out;
  }
  EXPECT_FALSE(HasLine(primary.out, ";1")) << primary.out;

  const auto joliet = zztest::RunProcess({isoinfo, "-i", iso, "-J", "-l"});
  ASSERT_EQ(joliet.exit_code, 0) << joliet.err;
  // isoinfo prints Joliet names in Latin-1, '_' for what Latin-1 lacks.
  for (const std::string& name :
       {kLongIso, kLongJoliet, std::string("\xDCn\xEF" "c\xF6" "d\xE9 ____.txt"),
        std::string("README "),
        std::string("clash a.txt"), std::string("clash_a.txt"), std::string(".hidden"),
        std::string("bottom.txt"), std::string("empty dir")}) {
    EXPECT_TRUE(HasLine(joliet.out, name)) << name << "\n" << joliet.out;
  }
  const auto pvd = zztest::RunProcess({isoinfo, "-i", iso, "-d"});
  EXPECT_TRUE(HasLine(pvd.out, "Joliet with UCS level 3")) << pvd.out;
}

TEST_F(ImageOnDisk, XorrisoReportsTheBootEntryAndNoErrors) {
  REQUIRE_TOOL(xorriso, "xorriso");
 for (Boot boot : {kTreeBoot, kStandaloneBoot}) {
  SCOPED_TRACE(boot);
  const std::string iso = Build(boot);
  const auto run = zztest::RunProcess(
      {xorriso, "-abort_on", "NEVER", "-return_with", "SORRY", "0", "-indev", iso,
       "-report_el_torito", "plain", "-toc", "-find", "/", "-exec", "report_damage"});
  const std::string all = run.out + run.err;
  EXPECT_EQ(run.exit_code, 0) << all;
  for (const char* bad : {"FAILURE", "SORRY", "ERROR"}) {
    EXPECT_FALSE(HasLine(all, bad)) << bad << "\n" << all;
  }
  // A boot image that no directory lists has no size a reader could know:
  // libisofs says so, and that is all it may say.
  std::istringstream warnings(all);
  for (std::string line; std::getline(warnings, line);) {
    if (!HasLine(line, "WARNING")) continue;
    EXPECT_TRUE(boot == kStandaloneBoot && HasLine(line, "hidden El-Torito image")) << line;
  }
  // "El Torito boot img :   1  BIOS  y   none  0x07c0  0x00      4  <lba>"
  std::istringstream lines(all);
  std::string line;
  bool found = false;
  while (std::getline(lines, line)) {
    if (!HasLine(line, "El Torito boot img")) continue;
    found = true;
    EXPECT_TRUE(HasLine(line, "none")) << line;
    EXPECT_TRUE(HasLine(line, "0x07c0")) << line;
    std::istringstream fields(line.substr(line.find("0x07c0")));
    std::string segment, system_type;
    int load_size = 0;
    fields >> segment >> system_type >> load_size;
    EXPECT_EQ(load_size, 4) << line;
  }
  EXPECT_TRUE(found) << all;
 }
}

TEST_F(ImageOnDisk, BsdtarExtractsEveryFileByteForByte) {
  REQUIRE_TOOL(bsdtar, "bsdtar");
  const std::string iso = Build(kNoBoot);
  const std::string out = dir_.File("out");
  zztest::MakeDirs(out);
  const auto run = zztest::RunProcess({bsdtar, "-xf", iso, "-C", out});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  for (const std::string& rel : files_) {
    // Joliet names are the files' own: README stays README.
    std::string on_disc = out + "/" + rel;
    // libarchive keeps 103 characters of a Joliet name, not the 107 the
    // image carries (isoinfo above sees them all).
    if (rel == kLongJoliet) on_disc = out + "/" + rel.substr(0, 103);
    ASSERT_TRUE(zztest::FileExists(on_disc)) << on_disc;
    EXPECT_TRUE(zztest::ReadFileBytes(on_disc) == zztest::ReadFileBytes(src_ + "/" + rel))
        << rel;
  }
  struct stat st;
  EXPECT_EQ(stat((out + "/empty dir").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
