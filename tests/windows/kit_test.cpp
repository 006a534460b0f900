// The mastering kit on Windows: a folder is listed with the system's calls
// (stored attributes filter it, a name outside the basic plane keeps its
// surrogate pair, mirroring follows the Windows path) and built into an
// image, which is left at the path given on the command line for a reader
// on the build host.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "kit/cdfs_build.h"
#include "kit/directory_tree.h"
#include "kit/msgvec.h"
#include "test_support.h"

namespace {

std::string g_image_path = "kit-image.iso";

const wchar_t kClef[] = L"clef \xD834\xDD1E.txt";

class KitOnWindows : public testing::Test {
 protected:
  void SetUp() override {
    zztest::MakeDirs(dir_.File("src/sub"));
    zztest::WriteFileBytes(dir_.File("src/small.txt"), "hello\r\n");
    zztest::WriteFileBytes(dir_.File("src/sub/big.bin"), std::string(3 * 1024 * 1024 + 17, 'x'));
    zztest::WriteFileBytes(dir_.File("src/sub/") + zztest::Utf8(kClef), "music");
    zztest::WriteFileBytes(dir_.File("src/secret.txt"), "hidden");
    ASSERT_TRUE(SetFileAttributesW(dir_.WinPath("src/secret.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
  }

  zztest::TempDir dir_;
};

TEST_F(KitOnWindows, ListsTheFolderWithTheSystemsCalls) {
  DirectoryTree* tree =
      DirectoryTreeFromPathSpec(dir_.WinPath("src").c_str(), L"\\", DT_RECURSE);
  ASSERT_NE(tree, nullptr) << GetLastError();
  const DirectoryTreeEntry& root = tree->root();
  // The hidden file is left out without DT_HIDDEN; names are found
  // whatever their case.
  EXPECT_EQ(root.Find(L"secret.txt"), nullptr);
  const DirectoryTreeEntry* small = root.Find(L"SMALL.TXT");
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->size(), 7u);
  const DirectoryTreeEntry* sub = root.Find(L"sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->directory());
  const DirectoryTreeEntry* clef = sub->Find(kClef);
  ASSERT_NE(clef, nullptr);
  EXPECT_EQ(clef->name(), kClef);
  EXPECT_EQ(clef->size(), 5u);
  DestroyDirectoryTree(tree);

  // Mirrored, the source sits at its own path below the drive.
  tree = DirectoryTreeFromPathSpec(dir_.WinPath("src/small.txt").c_str(), nullptr,
                                   DT_MIRROR_PATH);
  ASSERT_NE(tree, nullptr);
  const DirectoryTreeEntry* at = &tree->root();
  const std::wstring folder = dir_.WinPath();
  size_t start = folder.find(L'\\') + 1;
  while (start < folder.size()) {
    size_t end = folder.find(L'\\', start);
    if (end == std::wstring::npos) end = folder.size();
    at = at->Find(folder.substr(start, end - start));
    ASSERT_NE(at, nullptr) << zztest::Utf8(folder.substr(start, end - start));
    start = end + 1;
  }
  at = at->Find(L"src");
  ASSERT_NE(at, nullptr);
  EXPECT_NE(at->Find(L"small.txt"), nullptr);
  DestroyDirectoryTree(tree);

  EXPECT_EQ(DirectoryTreeFromPathSpec(dir_.WinPath("none").c_str(), L"\\", 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(KitOnWindows, BuildsAnImageOfTheFolder) {
  DirectoryTree* tree =
      DirectoryTreeFromPathSpec(dir_.WinPath("src").c_str(), L"\\", DT_RECURSE);
  ASSERT_NE(tree, nullptr);
  CDFS_SETTINGS settings;
  wcscpy(settings.jolietVolumeId, L"KIT ON WINDOWS");
  const std::wstring target = zztest::ToWindowsPath(g_image_path);
  try {
    EXPECT_TRUE(CDFSBuildImageFile(target.c_str(), tree, &settings, 0, FALSE, TRUE, FALSE));
  } catch (MSGVEC* record) {
    ADD_FAILURE() << "kit error " << record->code;
    KitFreeMsgVec(record);
  }
  DestroyDirectoryTree(tree);
  EXPECT_TRUE(zztest::FileExists(g_image_path));
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc > 1) g_image_path = argv[1];
  return RUN_ALL_TESTS();
}
