// The caller's tree: the refusals callers map to their own errors, and
// scans of real folders that must end (links back to an ancestor).
#include "iso9660/tree.h"

#include <gtest/gtest.h>

#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>
#include <string>

#include "iso_fixture.h"
#include "test_support.h"

namespace {

using iso9660::StatusCode;

// Runs every refusal through AddDirectory on one tree, then covers MakeDirectories, a missing
// source and the reuse of a removed name.
TEST(TreeTest, RefusesTakenAndInvalidNames) {
  iso9660::Tree tree;
  iso9660::Node* file = isotest::AddBytes(tree.root(), "a.txt", "a");
  struct Case {
    iso9660::Node* into;
    std::string name;
    StatusCode expected;
  };
  // The name with a NUL is built with an explicit length, as a plain literal would end at the NUL
  // and arrive as the valid name "n".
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
    // The pointer and the status must agree: a node comes back exactly when the status is kOk.
    EXPECT_EQ(added != nullptr, c.expected == StatusCode::kOk) << c.name;
  }
  iso9660::Status status;
  // The first part of the path is an existing file, so there is no folder to go down into.
  EXPECT_EQ(tree.MakeDirectories("a.txt/sub", isotest::At(0), &status), nullptr);
  EXPECT_EQ(status.code(), StatusCode::kNotADirectory);
  EXPECT_EQ(tree.root()->AddFile("nosource", nullptr, isotest::At(0), &status), nullptr);
  EXPECT_EQ(status.code(), StatusCode::kInvalidArgument);
  // Backslashes separate parts just as slashes do, and missing parents are made on the way. Lookup
  // takes the path with or without the leading slash, while Path() gives it with one.
  iso9660::Node* made = tree.MakeDirectories("\\x\\y", isotest::At(0));
  EXPECT_EQ(made, tree.Lookup("/x/y"));
  EXPECT_EQ(tree.Lookup("x/y")->Path(), "/x/y");
  // Removal frees the name: the same name that got kExists above can be added again.
  EXPECT_TRUE(tree.root()->Remove("a.txt"));
  EXPECT_EQ(tree.root()->Find("a.txt"), nullptr);
  EXPECT_NE(isotest::AddBytes(tree.root(), "a.txt", "again"), nullptr);
}

// The index by name must keep finding every child through growth and
// after removals in the middle of its probe chains.
TEST(TreeTest, FindsEveryChildThroughGrowthAndRemovals) {
  iso9660::Tree tree;
  iso9660::Node* root = tree.root();
  const int kCount = 3000;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_NE(root->AddDirectory("d" + std::to_string(i), isotest::At(0)), nullptr) << i;
  }
  // Takes out d0, d3 and so on up to d2997, leaving gaps spread over the whole index.
  for (int i = 0; i < kCount; i += 3) ASSERT_TRUE(root->Remove("d" + std::to_string(i))) << i;
  // Removing a name that is already gone reports false.
  EXPECT_FALSE(root->Remove("d0"));
  for (int i = 0; i < kCount; ++i) {
    const std::string name = "d" + std::to_string(i);
    iso9660::Node* found = root->Find(name);
    if (i % 3 == 0) {
      EXPECT_EQ(found, nullptr) << name;
    } else {
      ASSERT_NE(found, nullptr) << name;
      // Finding some node isn't enough; an index entry that pointed to the wrong child would show
      // here.
      EXPECT_EQ(found->name(), name);
    }
  }
  // The removed count is rounded up because d0 is among them: (3000 + 2) / 3 = 1000, so 2000
  // children remain.
  EXPECT_EQ(root->children().size(), static_cast<size_t>(kCount - (kCount + 2) / 3));
  // A removed name can be taken again, while d1, which was never removed, must still be refused.
  EXPECT_NE(root->AddDirectory("d0", isotest::At(0)), nullptr);
  iso9660::Status status;
  EXPECT_EQ(root->AddDirectory("d1", isotest::At(0), &status), nullptr);
  EXPECT_EQ(status.code(), StatusCode::kExists);
  // A file answers the folder questions too, with no children and nothing found.
  EXPECT_TRUE(isotest::AddBytes(root, "f", "x")->children().empty());
  EXPECT_EQ(root->Find("f")->Find("anything"), nullptr);
}

// Scans the same source folder several times: with links followed, with links ignored, after loops
// and special files were added, and into a tree with a clashing name.
TEST(TreeTest, ScansFollowLinksAndLeaveOutWhatADiscCannotHold) {
  zztest::TempDir dir;
  zztest::MakeDirs(dir.File("src/sub"));
  zztest::WriteFileBytes(dir.File("src/sub/f.txt"), "f");
  zztest::WriteFileBytes(dir.File("target.txt"), "linked");
  ASSERT_EQ(symlink(dir.File("target.txt").c_str(), dir.File("src/link.txt").c_str()), 0);
  // symlink() doesn't check its target, so a link to nothing can be made.
  ASSERT_EQ(symlink(dir.File("nowhere").c_str(), dir.File("src/dangling").c_str()), 0);

  iso9660::Tree tree;
  // The contents of src go straight under the root, so the paths looked up below don't begin with
  // "src".
  ASSERT_TRUE(iso9660::Tree::AddDirectoryContents(dir.File("src"), tree.root()).ok());
  ASSERT_NE(tree.Lookup("link.txt"), nullptr);
  // Six is the length of "linked", the target's data, not that of the path stored in the link.
  EXPECT_EQ(tree.Lookup("link.txt")->size(), 6u);
  EXPECT_EQ(tree.Lookup("dangling"), nullptr);

  iso9660::ScanOptions no_links;
  no_links.follow_symlinks = false;
  iso9660::Tree plain;
  ASSERT_TRUE(iso9660::Tree::AddDirectoryContents(dir.File("src"), plain.root(), no_links).ok());
  EXPECT_EQ(plain.Lookup("link.txt"), nullptr);

  // Links back up, links to each other, and entries that cannot be opened
  // without blocking are left out, each told once with its kind; the scan
  // goes on with everything else.
  ASSERT_EQ(symlink(dir.File("src").c_str(), dir.File("src/sub/up").c_str()), 0);
  // The target is relative to the link's own folder, so this one leads to src itself, and
  // following it would never end.
  ASSERT_EQ(symlink(".", dir.File("src/self").c_str()), 0);
  // These two name each other, so neither ever resolves to a file.
  ASSERT_EQ(symlink("ping", dir.File("src/pong").c_str()), 0);
  ASSERT_EQ(symlink("pong", dir.File("src/ping").c_str()), 0);
  // Opening a FIFO for reading normally waits for a writer, and here none comes, so a scan that
  // opened it would hang.
  ASSERT_EQ(mkfifo(dir.File("src/fifo").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sock_path = dir.File("src/sock");
  // sun_path is a short fixed array. The strict comparison leaves room for the ending NUL, which
  // the copy below includes.
  ASSERT_LT(sock_path.size(), sizeof address.sun_path);
  memcpy(address.sun_path, sock_path.c_str(), sock_path.size() + 1);
  // Binding is what creates the socket's entry in the folder.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::map<std::string, iso9660::SourceKind> told;
  iso9660::ScanOptions telling;
  telling.left_out = [&told](const std::string& path, iso9660::SourceKind kind) {
    EXPECT_EQ(told.count(path), 0u) << path;
    // Keeps only the part below src, so ".../src/sub/up" is stored as "sub/up". The last "src/" is
    // searched for, as the temporary folder's own path could contain one.
    told[path.substr(path.rfind("src/") + 4)] = kind;
  };
  iso9660::Tree looped;
  ASSERT_TRUE(iso9660::Tree::AddDirectoryContents(dir.File("src"), looped.root(), telling).ok());
  close(sock);
  const std::map<std::string, iso9660::SourceKind> expected = {
      {"dangling", iso9660::SourceKind::kDanglingLink},
      {"fifo", iso9660::SourceKind::kFifo},
      {"ping", iso9660::SourceKind::kLinkLoop},
      {"pong", iso9660::SourceKind::kLinkLoop},
      {"self", iso9660::SourceKind::kLinkLoop},
      {"sock", iso9660::SourceKind::kSocket},
      {"sub/up", iso9660::SourceKind::kLinkLoop},
  };
  // Comparing whole maps also shows that nothing else was reported, such as the working link.txt.
  EXPECT_EQ(told, expected);
  EXPECT_NE(looped.Lookup("sub/f.txt"), nullptr);
  EXPECT_NE(looped.Lookup("link.txt"), nullptr);
  EXPECT_EQ(looped.Lookup("sub/up"), nullptr);
  // Merging a folder into a tree that has a file of one of its names fails.
  iso9660::Tree clash;
  // "sub" is a file in this tree but a folder in src, so the two can't be merged.
  isotest::AddBytes(clash.root(), "sub", "a file");
  EXPECT_EQ(iso9660::Tree::AddDirectoryContents(dir.File("src"), clash.root(), no_links).code(),
            StatusCode::kExists);
}

}  // namespace
