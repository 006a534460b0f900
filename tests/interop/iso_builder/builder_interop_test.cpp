// Images of the builder read by independent tools: isoinfo lists both
// trees, xorriso reports the boot entry, bsdtar extracts every byte.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <winapi/clock.h>

#include "iso/qviso.h"
#include "test_support.h"

namespace zztest {
namespace {

// Looks in the same three directories as Tool, so once this returns true Tool gives an absolute
// path. Each test calls it first and skips when the program is absent.
bool HaveTool(const char* name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    if (access((std::string(dir) + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string Tool(const char* name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    const std::string path = std::string(dir) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  // The bare name is returned only when no directory holds an executable of that name; the tests
  // have skipped by then.
  return name;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Names isoinfo -l prints after the extent column ("[   23 02]  NAME").
std::set<std::string> IsoinfoNames(const std::string& listing) {
  // A set merges equal names from different folders, so a count of 1 below means the name is
  // listed at least once, not exactly once.
  std::set<std::string> names;
  for (std::string line : Lines(listing)) {
    // Folder headings and blank lines lack the bracket and are dropped. The offset of 3 steps over
    // the bracket and its two spaces, and the padding after the name is trimmed so that names
    // compare exactly.
    const size_t bracket = line.find("]  ");
    if (bracket == std::string::npos) continue;
    std::string name = line.substr(bracket + 3);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name != "." && name != "..") names.insert(name);
  }
  return names;
}

// SetUp lays out the sources below src, Build turns them into image.iso, and Run hands that image
// to an outside tool. A test must call Build before it reads the image.
class BuilderInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Noon UTC on 1 March 2024; TearDown puts the real clock back.
    winapi::clock::UseVirtualTime(winapi::clock::FromUnixSeconds(1709294400));
    // Ten folders below the root, deeper than the eight levels plain ISO 9660 allows.
    MakeDirs(dir_.File("src/sub/a/b/c/d/e/f/g/h/i"));
    MakeDirs(dir_.File("src/emptydir"));
    files_ = {
        {"hello.txt", "hello world\n"},
        {"README", "no dot here"},
        {"abcdefghijklmnopqrstuvwxyz0123456789.data", std::string(70000, 'q')},
        {std::string(103, 'n') + ".txt", "107 characters"},
        {"Grüße.txt", "umlauts"},
        {"empty.txt", ""},
        {".hidden", "dot file"},
        {"sub/a/b/c/d/e/f/g/h/i/deep.bin", std::string(5000, 'd')},
    };
    for (const auto& [path, bytes] : files_) WriteFileBytes(dir_.File("src/" + path), bytes);
    std::string boot(2048, '\0');
    // The usual 55 AA signature closes the first 512 bytes. The whole image is 2048 bytes, which
    // is four such sectors.
    boot[510] = '\x55';
    boot[511] = '\xAA';
    WriteFileBytes(dir_.File("boot.img"), boot);
  }
  void TearDown() override { winapi::clock::UseRealTime(); }

  // Builds src into image.iso (bootable when asked).
  void Build(bool bootable) {
    qviso::IQVIso* builder = qviso::CreateIsoBuilder(1, nullptr, nullptr);
    ASSERT_NE(builder, nullptr);
    // The contents of src land in the root of the image, not src itself: src/hello.txt is later
    // extracted as out/hello.txt.
    ASSERT_EQ(builder->AddPath(dir_.WinPath("src"), L"\\"), S_OK);
    ASSERT_EQ(builder->RegisterVolumeName(L"INTEROP"), S_OK);
    ASSERT_EQ(builder->BuildIso(dir_.WinPath("image.iso"),
                                bootable ? dir_.WinPath("boot.img") : L""),
              S_OK);
    builder->Release();
  }
  ProcessResult Run(const std::vector<std::string>& argv) {
    // A UTF-8 locale lets the tools handle names beyond ASCII, such as the one with umlauts.
    return RunProcess(argv, {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
  }

  TempDir dir_;
  // Paths relative to src with their bytes: SetUp writes the files from this list and the
  // extraction test compares against it.
  std::vector<std::pair<std::string, std::string>> files_;
};

TEST_F(BuilderInteropTest, IsoinfoListsBothTrees) {
  if (!HaveTool("isoinfo")) GTEST_SKIP() << "isoinfo missing";
  Build(false);
  const std::string image = dir_.File("image.iso");
  ProcessResult primary = Run({Tool("isoinfo"), "-l", "-i", image});
  ASSERT_EQ(primary.exit_code, 0) << primary.err;
  std::set<std::string> iso = IsoinfoNames(primary.out);
  // The primary tree holds mapped names: upper case, and a dot added to README, which has no
  // extension.
  for (const char* name : {"HELLO.TXT", "README.", "EMPTY.TXT", "SUB", "EMPTYDIR", "DEEP.BIN"}) {
    EXPECT_EQ(iso.count(name), 1u) << name << "\n" << primary.out;
  }
  for (const std::string& name : iso) {
    EXPECT_LE(name.size(), 31u) << name;
    // A semicolon would mean that a version suffix such as ;1 had been written.
    EXPECT_EQ(name.find(';'), std::string::npos) << name;
  }
  // isoinfo knows no UTF-8 output; the names here fit Latin-1.
  ProcessResult joliet = Run({Tool("isoinfo"), "-J", "-j", "iso8859-1", "-l", "-i", image});
  ASSERT_EQ(joliet.exit_code, 0) << joliet.err;
  std::set<std::string> names = IsoinfoNames(joliet.out);
  // The umlaut name is spelled in Latin-1 bytes. Its literal is split because the e that follows
  // is a hex digit and would otherwise join the escape.
  for (const char* name : {"hello.txt", "README", "abcdefghijklmnopqrstuvwxyz0123456789.data",
                           "Gr\xFC\xDF" "e.txt", "empty.txt", ".hidden", "emptydir", "deep.bin"}) {
    EXPECT_EQ(names.count(name), 1u) << name << "\n" << joliet.out;
  }
  EXPECT_EQ(names.count(std::string(103, 'n') + ".txt"), 1u) << joliet.out;
  // The name goes to the Joliet descriptor; the primary one stays blank.
  ProcessResult volume = Run({Tool("isoinfo"), "-d", "-i", image});
  // The newline in the searched text is what demands a blank name; any name after the colon would
  // break the match.
  EXPECT_NE(volume.out.find("Volume id: \n"), std::string::npos) << volume.out;
  EXPECT_NE(volume.out.find("Joliet with UCS level 3 found"), std::string::npos) << volume.out;
}

TEST_F(BuilderInteropTest, XorrisoReportsTheBootEntry) {
  if (!HaveTool("xorriso")) GTEST_SKIP() << "xorriso missing";
  Build(true);
  ProcessResult r = Run({Tool("xorriso"), "-indev", dir_.File("image.iso"),
                         "-report_el_torito", "plain"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // Both streams are joined, so a complaint or the report is found whichever one it was printed
  // to.
  const std::string all = r.out + r.err;
  for (const char* bad : {"SORRY", "FAILURE", "FATAL", "ERROR"}) {
    EXPECT_EQ(all.find(bad), std::string::npos) << bad << "\n" << all;
  }
  // Without this flag an image with no boot entry would pass, since the checks in the loop would
  // never run.
  bool found = false;
  for (const std::string& line : Lines(all)) {
    if (line.rfind("El Torito boot img :", 0) != 0) continue;
    found = true;
    // The prefix is 20 characters long, so reading starts right after the colon and the first
    // field is the entry number.
    std::istringstream fields(line.substr(20));
    std::string number, platform, bootable, emulation, segment, hdpt, size;
    fields >> number >> platform >> bootable >> emulation >> segment >> hdpt >> size;
    EXPECT_EQ(platform, "BIOS") << line;
    EXPECT_EQ(bootable, "y") << line;
    EXPECT_EQ(emulation, "none") << line;
    EXPECT_EQ(segment, "0x07c0") << line;
    // The load size counts 512-byte sectors: 2048 / 512 = 4.
    EXPECT_EQ(size, "4") << line;
  }
  EXPECT_TRUE(found) << all;
}

TEST_F(BuilderInteropTest, BsdtarExtractsEveryFileByteForByte) {
  if (!HaveTool("bsdtar")) GTEST_SKIP() << "bsdtar missing";
  Build(true);
  // bsdtar changes into this folder before extracting, so it must exist already.
  MakeDirs(dir_.File("out"));
  ProcessResult r = Run({Tool("bsdtar"), "-xf", dir_.File("image.iso"), "-C", dir_.File("out")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const auto& [path, bytes] : files_) {
    // libarchive reads no more than 103 characters of a Joliet name (the
    // limit of mkisofs' long names); isoinfo shows the whole 107 above.
    if (path.size() > 103) continue;
    // Joliet names are the files' own, with no forced dot.
    const std::string& extracted = path;
    ASSERT_TRUE(FileExists(dir_.File("out/" + extracted))) << extracted;
    EXPECT_EQ(ReadFileBytes(dir_.File("out/" + extracted)), bytes) << extracted;
  }
  // The empty folder is not in the file list, so the loop above does not cover it.
  EXPECT_TRUE(ListDir(dir_.File("out/emptydir")).empty());
}

}  // namespace
}  // namespace zztest
