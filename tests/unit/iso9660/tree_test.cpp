// The caller's tree: the refusals callers map to their own errors, and
// scans of real folders that must end (links back to an ancestor).
#include "iso9660/tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "iso_fixture.h"
#include "test_support.h"

namespace {

using iso9660::StatusCode;

TEST(TreeTest, RefusesTakenAndInvalidNames) {
  iso9660::Tree tree;
  iso9660::Node* file = isotest::AddBytes(tree.root(), "a.txt", "a");
  struct Case {
    iso9660::Node* into;
    std::string name;
    StatusCode expected;
  };
  const Case cases[] = {
      {tree.root(), "a.txt", StatusCode::kExists},
      {tree.root(), "A.TXT", StatusCode::kOk},  // names are case-sensitive here
      {tree.root(), "", StatusCode::kInvalidArgument},
      {tree.root(), ".", StatusCode::kInvalidArgument},
      {tree.root(), "..", StatusCode::kInvalidArgument},
      {tree.root(), "x/y", StatusCode::kInvalidArgument},
      {tree.root(), std::string("n\0ul", 4), StatusCode::kInvalidArgument},
      {file, "child", StatusCode::kNotADirectory},
  };
  for (const Case& c : cases) {
    iso9660::Status status;
    iso9660::Node* added = c.into->AddDirectory(c.name, isotest::At(0), &status);
    EXPECT_EQ(status.code(), c.expected) << c.name;
    EXPECT_EQ(added != nullptr, c.expected == StatusCode::kOk) << c.name;
  }
  iso9660::Status status;
  EXPECT_EQ(tree.MakeDirectories("a.txt/sub", isotest::At(0), &status), nullptr);
  EXPECT_EQ(status.code(), StatusCode::kNotADirectory);
  EXPECT_EQ(tree.root()->AddFile("nosource", nullptr, isotest::At(0), &status), nullptr);
  EXPECT_EQ(status.code(), StatusCode::kInvalidArgument);
  iso9660::Node* made = tree.MakeDirectories("\\x\\y", isotest::At(0));
  EXPECT_EQ(made, tree.Lookup("/x/y"));
  EXPECT_EQ(tree.Lookup("x/y")->Path(), "/x/y");
  EXPECT_TRUE(tree.root()->Remove("a.txt"));
  EXPECT_EQ(tree.root()->Find("a.txt"), nullptr);
  EXPECT_NE(isotest::AddBytes(tree.root(), "a.txt", "again"), nullptr);
}

TEST(TreeTest, ScansFollowLinksButNotLoops) {
  zztest::TempDir dir;
  zztest::MakeDirs(dir.File("src/sub"));
  zztest::WriteFileBytes(dir.File("src/sub/f.txt"), "f");
  zztest::WriteFileBytes(dir.File("target.txt"), "linked");
  ASSERT_EQ(symlink(dir.File("target.txt").c_str(), dir.File("src/link.txt").c_str()), 0);
  ASSERT_EQ(symlink(dir.File("nowhere").c_str(), dir.File("src/dangling").c_str()), 0);

  iso9660::Tree tree;
  ASSERT_TRUE(iso9660::Tree::AddDirectoryContents(dir.File("src"), tree.root()).ok());
  ASSERT_NE(tree.Lookup("link.txt"), nullptr);
  EXPECT_EQ(tree.Lookup("link.txt")->size(), 6u);
  EXPECT_EQ(tree.Lookup("dangling"), nullptr);

  iso9660::ScanOptions no_links;
  no_links.follow_symlinks = false;
  iso9660::Tree plain;
  ASSERT_TRUE(iso9660::Tree::AddDirectoryContents(dir.File("src"), plain.root(), no_links).ok());
  EXPECT_EQ(plain.Lookup("link.txt"), nullptr);

  // A link back up would recurse without end.
  ASSERT_EQ(symlink(dir.File("src").c_str(), dir.File("src/sub/up").c_str()), 0);
  iso9660::Tree looped;
  EXPECT_EQ(iso9660::Tree::AddDirectoryContents(dir.File("src"), looped.root()).code(),
            StatusCode::kInvalidArgument);
  // Merging a folder into a tree that has a file of one of its names fails.
  iso9660::Tree clash;
  isotest::AddBytes(clash.root(), "sub", "a file");
  EXPECT_EQ(iso9660::Tree::AddDirectoryContents(dir.File("src"), clash.root(), no_links).code(),
            StatusCode::kExists);
}

}  // namespace
