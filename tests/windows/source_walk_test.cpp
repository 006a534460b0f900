// The walk rules on Windows: a folder made on the build host with links (a
// file through a link, links back up to the walked folder and to the one
// above it) is walked by the kit and by the image engine. The link to a
// file is followed; the links back up are named and never entered. The one
// above the walk is no folder on the way down: only the folders above the
// link tell it.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "iso9660/source_policy.h"
#include "iso9660/tree.h"
#include "kit/directory_tree.h"
#include "test_support.h"

namespace {

std::string g_folder;  // the Windows path of the host's folder, UTF-8

std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

TEST(SourceWalkOnWindows, TheKitFollowsLinksAndNamesALinkBackUp) {
  DirectoryTree* tree = DirectoryTreeFromPathSpec(Wide(g_folder).c_str(), L"\\", DT_RECURSE);
  ASSERT_NE(tree, nullptr) << GetLastError();
  const DirectoryTreeEntry* linked = tree->root().Find(L"linked.txt");
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->size(), 6u);
  const DirectoryTreeEntry* sub = tree->root().Find(L"sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->children().empty());
  std::map<std::wstring, DWORD> skipped;
  for (const DirectoryTreeSkip& skip : tree->skipped()) skipped[skip.source] = skip.reason;
  const std::map<std::wstring, DWORD> expected = {
      {Wide(g_folder + "\\sub\\top"), DT_SKIP_LINK_LOOP},
      {Wide(g_folder + "\\sub\\up"), DT_SKIP_LINK_LOOP},
  };
  EXPECT_EQ(skipped, expected);
  DestroyDirectoryTree(tree);
}

TEST(SourceWalkOnWindows, TheEngineFollowsLinksAndNamesALinkBackUp) {
  iso9660::Tree tree;
  iso9660::ScanOptions options;
  std::vector<std::pair<std::string, iso9660::SourceKind>> left_out;  // by full path
  options.left_out = [&left_out](const std::string& path, iso9660::SourceKind kind) {
    left_out.emplace_back(path, kind);
  };
  const iso9660::Status status = tree.AddDirectoryContents(g_folder, tree.root(), options);
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_NE(tree.Lookup("linked.txt"), nullptr);
  EXPECT_NE(tree.Lookup("sub"), nullptr);
  EXPECT_EQ(tree.Lookup("sub/up"), nullptr);
  EXPECT_EQ(tree.Lookup("sub/top"), nullptr);
  std::map<std::string, iso9660::SourceKind> told;
  for (const auto& [path, kind] : left_out) told[path.substr(g_folder.size())] = kind;
  const std::map<std::string, iso9660::SourceKind> expected = {
      {"/sub/top", iso9660::SourceKind::kLinkLoop},
      {"/sub/up", iso9660::SourceKind::kLinkLoop},
  };
  EXPECT_EQ(told, expected);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  g_folder = argv[1];
  return RUN_ALL_TESTS();
}
