// DirectoryTree from source/destination pairs, and merging.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include <kit/directory_tree.h>

#include "test_support.h"

namespace zztest {
namespace {

// "name" for files, "name/" for folders, depth-first in the tree's order.
void Flatten(const DirectoryTreeEntry& folder, const std::string& prefix,
             std::vector<std::string>* out) {
  for (const auto& child : folder.children()) {
    const std::string path = prefix + Utf8(child->name());
    out->push_back(child->directory() ? path + "/" : path);
    if (child->directory()) Flatten(*child, path + "/", out);
  }
}

std::vector<std::string> Listing(const DirectoryTree& tree) {
  std::vector<std::string> out;
  Flatten(tree.root(), "", &out);
  return out;
}

class DirectoryTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(dir_.File("src/sub/deeper"));
    MakeDirs(dir_.File("src/empty"));
    WriteFileBytes(dir_.File("src/b.txt"), "bb");
    WriteFileBytes(dir_.File("src/A.txt"), "a");
    WriteFileBytes(dir_.File("src/.hidden"), "h");
    WriteFileBytes(dir_.File("src/sub/c.txt"), "ccc");
    WriteFileBytes(dir_.File("src/sub/deeper/d.txt"), "");
  }
  DirectoryTree* FromSource(const std::string& source, const wchar_t* destination, DWORD flags) {
    return DirectoryTreeFromPathSpec(dir_.WinPath(source).c_str(), destination, flags);
  }
  TempDir dir_;
};

TEST_F(DirectoryTreeTest, PairsPlaceSourcesBelowTheDestination) {
  const DWORD all = DT_RECURSE | DT_HIDDEN | DT_SYSTEM;
  struct Case {
    const char* source;
    const wchar_t* destination;
    DWORD flags;
    std::vector<std::string> listing;
  };
  const Case cases[] = {
      {"src", L"\\out\\", all,
       {"out/", "out/.hidden", "out/A.txt", "out/b.txt", "out/empty/", "out/sub/",
        "out/sub/c.txt", "out/sub/deeper/", "out/sub/deeper/d.txt"}},
      // Without recursion a folder gives its files only.
      {"src", L"\\", DT_HIDDEN, {".hidden", "A.txt", "b.txt"}},
      // Hidden files stay out unless asked for.
      {"src", L"\\", DT_RECURSE, {"A.txt", "b.txt", "empty/", "sub/", "sub/c.txt", "sub/deeper/",
                                  "sub/deeper/d.txt"}},
      {"src/sub/c.txt", L"\\x\\y", all, {"x/", "x/y/", "x/y/c.txt"}},
      {"src/sub/c.txt", L"", all, {"c.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    DirectoryTree* tree = FromSource(c.source, c.destination, c.flags);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Listing(*tree), c.listing);
    DestroyDirectoryTree(tree);
  }
}

// System and archive bits live in the port's stored attributes, which some
// file systems cannot keep.
TEST_F(DirectoryTreeTest, AttributeFlagsFilterFiles) {
  MakeDirs(dir_.File("attr"));
  WriteFileBytes(dir_.File("attr/system.txt"), "s");
  WriteFileBytes(dir_.File("attr/saved.txt"), "a");
  WriteFileBytes(dir_.File("attr/plain.txt"), "p");
  if (!SetFileAttributesW(dir_.WinPath("attr/system.txt").c_str(),
                          FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE) ||
      !SetFileAttributesW(dir_.WinPath("attr/saved.txt").c_str(), FILE_ATTRIBUTE_NORMAL)) {
    GTEST_SKIP() << "no stored attributes here";
  }
  struct Case {
    DWORD flags;
    std::vector<std::string> listing;
  };
  const Case cases[] = {
      {DT_HIDDEN | DT_SYSTEM, {"plain.txt", "saved.txt", "system.txt"}},
      {DT_HIDDEN, {"plain.txt", "saved.txt"}},
      {DT_HIDDEN | DT_SYSTEM | DT_ARCHIVE_ONLY, {"plain.txt", "system.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    DirectoryTree* tree = FromSource("attr", L"\\", c.flags);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Listing(*tree), c.listing);
    DestroyDirectoryTree(tree);
  }
}

TEST_F(DirectoryTreeTest, EntriesCarrySizeTimeAndSource) {
  DirectoryTree* tree = FromSource("src/sub", L"\\", DT_RECURSE);
  ASSERT_NE(tree, nullptr);
  const DirectoryTreeEntry* c = tree->root().Find(L"C.TXT");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->size(), 3u);
  EXPECT_EQ(c->SourcePath(), dir_.File("src/sub/c.txt"));
  EXPECT_NE(c->last_write().dwHighDateTime, 0u);
  EXPECT_EQ(tree->CountEntries(), 3u);
  DestroyDirectoryTree(tree);
}

// A folder's contents go into its own place on the disc: that folder keeps
// the source folder's time; the folders above it are made for the burn.
TEST_F(DirectoryTreeTest, AFoldersOwnPlaceKeepsItsTime) {
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001-09-09
  ASSERT_EQ(0, utimensat(AT_FDCWD, dir_.File("src/sub").c_str(), times, 0));
  DirectoryTree* tree = FromSource("src/sub", L"\\Backup\\Sub", DT_RECURSE);
  ASSERT_NE(tree, nullptr);
  const DirectoryTreeEntry* backup = tree->root().Find(L"Backup");
  ASSERT_NE(backup, nullptr);
  const DirectoryTreeEntry* sub = backup->Find(L"Sub");
  ASSERT_NE(sub, nullptr);
  // FILETIME counts 100 ns from 1601.
  const uint64_t source_ticks = (1000000000ull + 11644473600ull) * 10000000ull;
  auto ticks = [](const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  EXPECT_EQ(source_ticks, ticks(sub->last_write()));
  EXPECT_NE(source_ticks, ticks(backup->last_write()));
  DestroyDirectoryTree(tree);
}

TEST_F(DirectoryTreeTest, MirrorPlacesASourceAtItsOwnPath) {
  DirectoryTree* tree = FromSource("src/sub/c.txt", nullptr, DT_MIRROR_PATH);
  ASSERT_NE(tree, nullptr);
  std::vector<std::string> listing = Listing(*tree);
  ASSERT_FALSE(listing.empty());
  const std::string expected = dir_.File("src/sub/c.txt").substr(1);
  EXPECT_EQ(listing.back(), expected);
  DestroyDirectoryTree(tree);
  // The root is a destination like any other.
  tree = FromSource("src/sub/c.txt", L"\\", DT_MIRROR_PATH);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(Listing(*tree), std::vector<std::string>{"c.txt"});
  DestroyDirectoryTree(tree);
}

TEST_F(DirectoryTreeTest, MissingSourceGivesNoTree) {
  SetLastError(0);
  EXPECT_EQ(FromSource("src/none", L"\\", DT_RECURSE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(DirectoryTreeFromPathSpec(nullptr, L"\\", 0), nullptr);
}

TEST_F(DirectoryTreeTest, ADestinationNameNoFileSystemHoldsGivesNoTree) {
  const std::wstring destination = L"\\" + std::wstring(70000, L'x');
  SetLastError(0);
  EXPECT_EQ(FromSource("src", destination.c_str(), DT_RECURSE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

// Links are followed; what a disc cannot hold is left out and recorded
// with its reason, and a link back up is never entered (nor kept as an
// empty folder, which verification would then walk without end).
TEST_F(DirectoryTreeTest, SpecialEntriesAndLinkLoopsAreLeftOutAndNamed) {
  ASSERT_EQ(symlink(dir_.File("src").c_str(), dir_.File("src/sub/loop").c_str()), 0);
  ASSERT_EQ(symlink(".", dir_.File("src/self").c_str()), 0);
  ASSERT_EQ(symlink("..", dir_.File("src/sub/up").c_str()), 0);
  ASSERT_EQ(symlink(dir_.File("gone").c_str(), dir_.File("src/dangling").c_str()), 0);
  ASSERT_EQ(symlink("sub/c.txt", dir_.File("src/linked.txt").c_str()), 0);
  ASSERT_EQ(mkfifo(dir_.File("src/fifo").c_str(), 0644), 0);
  // As /etc/mtab is: its size says 0, its reading gives the mount table.
  ASSERT_EQ(symlink("/proc/self/mounts", dir_.File("src/mtab").c_str()), 0);
  DirectoryTree* tree = FromSource("src", L"\\", DT_RECURSE | DT_HIDDEN);
  ASSERT_NE(tree, nullptr);
  std::vector<std::string> listing = Listing(*tree);
  for (const char* gone : {"sub/loop/", "sub/up/", "self/", "dangling", "fifo", "mtab"}) {
    EXPECT_EQ(std::count(listing.begin(), listing.end(), gone), 0) << gone;
  }
  EXPECT_EQ(std::count(listing.begin(), listing.end(), "linked.txt"), 1);
  std::map<std::wstring, DWORD> skipped;
  for (const DirectoryTreeSkip& skip : tree->skipped()) skipped[skip.source] = skip.reason;
  const std::map<std::wstring, DWORD> expected = {
      {dir_.WinPath("src/dangling"), DT_SKIP_DANGLING_LINK},
      {dir_.WinPath("src/fifo"), DT_SKIP_FIFO},
      {dir_.WinPath("src/mtab"), DT_SKIP_KERNEL_FILE},
      {dir_.WinPath("src/self"), DT_SKIP_LINK_LOOP},
      {dir_.WinPath("src/sub/loop"), DT_SKIP_LINK_LOOP},
      {dir_.WinPath("src/sub/up"), DT_SKIP_LINK_LOOP},
  };
  EXPECT_EQ(skipped, expected);
  EXPECT_STREQ(DirectoryTreeSkipText(DT_SKIP_FIFO), L"a FIFO");
  // Merging keeps what each tree left out.
  DirectoryTree into;
  ASSERT_TRUE(MergeDirectoryTree(&into, tree));
  EXPECT_EQ(into.skipped().size(), expected.size());
  DestroyDirectoryTree(tree);
}

// A source given by itself follows the rule of entries inside a folder: a
// link to nothing or a FIFO is an empty tree that names it, never a
// missing source that fails the burn.
TEST_F(DirectoryTreeTest, ASpecialSourceOfItsOwnIsLeftOutAndNamed) {
  ASSERT_EQ(symlink(dir_.File("gone").c_str(), dir_.File("dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(dir_.File("fifo").c_str(), 0644), 0);
  for (const auto& [name, reason] : std::map<std::string, DWORD>{
           {"dangling", DT_SKIP_DANGLING_LINK}, {"fifo", DT_SKIP_FIFO}}) {
    DirectoryTree* tree = FromSource(name, L"\\", DT_RECURSE);
    ASSERT_NE(tree, nullptr) << name;
    EXPECT_TRUE(tree->root().children().empty()) << name;
    ASSERT_EQ(tree->skipped().size(), 1u) << name;
    EXPECT_EQ(tree->skipped()[0].source, dir_.WinPath(name));
    EXPECT_EQ(tree->skipped()[0].reason, reason) << name;
    DestroyDirectoryTree(tree);
  }
}

TEST_F(DirectoryTreeTest, MergeJoinsFoldersAndLaterFilesReplaceEarlierOnes) {
  MakeDirs(dir_.File("two/SUB"));
  WriteFileBytes(dir_.File("two/SUB/new.txt"), "n");
  WriteFileBytes(dir_.File("two/b.txt"), "replaced");
  DirectoryTree into;
  DirectoryTree* one = FromSource("src", L"\\", DT_RECURSE);
  DirectoryTree* two = FromSource("two", L"\\", DT_RECURSE);
  ASSERT_TRUE(MergeDirectoryTree(&into, one));
  ASSERT_TRUE(MergeDirectoryTree(&into, two));
  EXPECT_EQ(Listing(into),
            (std::vector<std::string>{"A.txt", "b.txt", "empty/", "sub/", "sub/c.txt",
                                      "sub/deeper/", "sub/deeper/d.txt", "sub/new.txt"}));
  EXPECT_EQ(into.root().Find(L"b.txt")->size(), 8u);
  EXPECT_TRUE(one->root().children().empty());
  EXPECT_FALSE(MergeDirectoryTree(nullptr, two));
  DestroyDirectoryTree(one);
  DestroyDirectoryTree(two);
  // The entries moved over still find their sources without the trees they
  // were listed in.
  const DirectoryTreeEntry* sub = into.root().Find(L"sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(into.root().Find(L"b.txt")->SourcePath(), dir_.File("two/b.txt"));
  EXPECT_EQ(sub->Find(L"c.txt")->SourcePath(), dir_.File("src/sub/c.txt"));
  EXPECT_EQ(sub->Find(L"new.txt")->SourcePath(), dir_.File("two/SUB/new.txt"));
}

// A later file of the same name in another case takes the earlier one's
// place with its own spelling and source, and the folder's order holds.
TEST_F(DirectoryTreeTest, AReplacingFileBringsItsOwnSpelling) {
  MakeDirs(dir_.File("two"));
  WriteFileBytes(dir_.File("two/A.TXT"), "later");
  WriteFileBytes(dir_.File("two/0.txt"), "");
  DirectoryTree into;
  for (const char* source : {"src", "two"}) {
    DirectoryTree* tree = FromSource(source, L"\\", DT_HIDDEN);
    ASSERT_NE(tree, nullptr);
    MergeDirectoryTree(&into, tree);
    DestroyDirectoryTree(tree);
  }
  EXPECT_EQ(Listing(into), (std::vector<std::string>{".hidden", "0.txt", "A.TXT", "b.txt"}));
  const DirectoryTreeEntry* a = into.root().Find(L"a.txt");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name(), L"A.TXT");
  EXPECT_EQ(a->SourcePath(), dir_.File("two/A.TXT"));
  EXPECT_EQ(a->size(), 5u);
}

// A name is held once, as the engine's bytes; a source name that is not
// UTF-8, one whose characters Windows forbids, and a destination typed with
// such a character keep their source and their wide spelling.
TEST_F(DirectoryTreeTest, NamesTheMappingChangesKeepTheirSources) {
  const std::string names[] = {"a:b.txt", "bad\xff.txt", "\xc3\xa9t\xc3\xa9.txt"};
  MakeDirs(dir_.File("odd"));
  for (const std::string& name : names) WriteFileBytes(dir_.File("odd/" + name), "x");
  DirectoryTree* tree = FromSource("odd", L"\\x:y", DT_RECURSE);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->root().children().size(), 1u);
  const DirectoryTreeEntry& typed = *tree->root().children()[0];
  EXPECT_EQ(typed.name(), L"x:y");
  EXPECT_EQ(typed.engine_name(), "x:y");
  EXPECT_EQ(typed.SourcePath(), "");
  const struct {
    std::wstring wide;
    std::string bytes;
  } expected[] = {
      {L"a\uF03Ab.txt", names[0]},
      {L"bad\xDCFF.txt", names[1]},
      {L"\u00E9t\u00E9.txt", names[2]},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.bytes);
    const DirectoryTreeEntry* entry = typed.Find(e.wide);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name(), e.wide);
    EXPECT_EQ(entry->engine_name(), e.bytes);
    EXPECT_EQ(entry->SourcePath(), dir_.File("odd/" + e.bytes));
  }
  // Case folds beyond ASCII too.
  EXPECT_NE(typed.Find(L"\u00C9T\u00C9.TXT"), nullptr);
  DestroyDirectoryTree(tree);
}

// A folder's entries given one source each, in and out of the kit's order
// (mixed case sorts apart from byte order), give the folder's walk.
TEST_F(DirectoryTreeTest, EntriesMergedOneByOneKeepTheKitsOrder) {
  const DWORD all = DT_RECURSE | DT_HIDDEN | DT_SYSTEM;
  MakeDirs(dir_.File("many"));
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) {
    names.push_back((i % 3 == 0 ? "Up" : "low") + std::to_string(i * 7 % 60) + ".txt");
    WriteFileBytes(dir_.File("many/" + names.back()), "x");
  }
  std::unique_ptr<DirectoryTree> walked(FromSource("many", L"\\", all));
  ASSERT_TRUE(walked);
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "as made");
    std::vector<std::string> order = names;
    if (reversed) std::reverse(order.begin(), order.end());
    DirectoryTree merged;
    for (const std::string& name : order) {
      std::unique_ptr<DirectoryTree> one(FromSource("many/" + name, L"\\", all));
      ASSERT_TRUE(one) << name;
      merged.Merge(one.get());
    }
    EXPECT_EQ(Listing(merged), Listing(*walked));
  }
}

}  // namespace
}  // namespace zztest
