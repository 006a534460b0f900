// The image engine on Windows file calls: a folder made with Windows calls
// (one name outside the basic plane, so surrogate pairs must survive the
// listing) is scanned, written as an image file and read back. The image is
// left at the path given on the command line for a reader on the build
// host.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "iso9660/image.h"
#include "iso9660/image_file_writer.h"
#include "iso9660/reader.h"
#include "iso9660/tree.h"

namespace {

std::string g_image_path = "image.iso";

std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

class ImageFileOnWindows : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    wchar_t name[MAX_PATH];
    ASSERT_NE(GetTempFileNameW(temp, L"zzi", 0, name), 0u);
    DeleteFileW(name);
    const int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    root_.assign(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, -1, &root_[0], n, nullptr, nullptr);
    ASSERT_TRUE(CreateDirectoryW(Wide(root_).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Wide(root_ + "\\sub").c_str(), nullptr));
    WriteWholeFile(root_ + "\\small.txt", "hello\r\n");
    WriteWholeFile(root_ + "\\sub\\big.bin", Pattern(3 * 1024 * 1024 + 17));
    WriteWholeFile(root_ + "\\sub\\clef \xF0\x9D\x84\x9E.txt", "music");
  }

  void TearDown() override {
    for (const char* name : {"\\small.txt", "\\sub\\big.bin", "\\sub\\clef \xF0\x9D\x84\x9E.txt"}) {
      DeleteFileW(Wide(root_ + name).c_str());
    }
    RemoveDirectoryW(Wide(root_ + "\\sub").c_str());
    RemoveDirectoryW(Wide(root_).c_str());
    DeleteFileW(Wide(g_image_path + ".gone").c_str());
  }

  std::string root_;
};

TEST_F(ImageFileOnWindows, ScansWritesAndReadsBack) {
  iso9660::Tree tree;
  iso9660::Status status = iso9660::Tree::AddDirectoryContents(root_, tree.root());
  ASSERT_TRUE(status.ok()) << status.ToString();
  // The listing turned the surrogate pair back into the one character.
  EXPECT_NE(tree.Lookup("sub/clef \xF0\x9D\x84\x9E.txt"), nullptr);

  iso9660::ImageOptions options;
  options.joliet.enabled = true;
  options.joliet.volume_id = "WINE TEST";
  auto image = iso9660::Image::Create(tree, options, &status);
  ASSERT_TRUE(status.ok()) << status.ToString();
  status = iso9660::WriteImageFile(*image, g_image_path, iso9660::WriteFileOptions());
  ASSERT_TRUE(status.ok()) << status.ToString();
  // Without overwrite an existing image is refused and left alone.
  iso9660::WriteFileOptions keep;
  keep.overwrite = false;
  EXPECT_EQ(iso9660::WriteImageFile(*image, g_image_path, keep).code(),
            iso9660::StatusCode::kExists);

  iso9660::ReaderOptions read_options;
  read_options.prefer_joliet = true;
  auto reader = iso9660::Reader::OpenFile(g_image_path, read_options, &status);
  ASSERT_TRUE(status.ok()) << status.ToString();
  struct Expected {
    std::string path;
    std::string bytes;
  } expected[] = {
      {"small.txt", "hello\r\n"},
      {"sub/big.bin", Pattern(3 * 1024 * 1024 + 17)},
      // Joliet holds no character outside the basic plane: one '_' for the
      // clef, where a pair split on the way would have left two marks.
      {"sub/clef _.txt", "music"},
  };
  for (const Expected& e : expected) {
    iso9660::Entry entry;
    status = reader->Lookup(e.path, false, &entry);
    ASSERT_TRUE(status.ok()) << e.path << ": " << status.ToString();
    std::string bytes(static_cast<size_t>(entry.size), '\0');
    size_t read = 0;
    status = reader->ReadFile(entry, 0, &bytes[0], bytes.size(), &read);
    ASSERT_TRUE(status.ok()) << status.ToString();
    EXPECT_EQ(read, e.bytes.size());
    EXPECT_TRUE(bytes == e.bytes) << e.path;
  }
}

TEST_F(ImageFileOnWindows, MissingSourcesAreNamed) {
  iso9660::Tree tree;
  iso9660::Status status =
      iso9660::Tree::AddDirectoryContents(root_ + "\\no such folder", tree.root());
  EXPECT_EQ(status.code(), iso9660::StatusCode::kNotFound) << status.ToString();
  status = iso9660::Tree::AddPath(root_ + "\\small.txt", tree.root());
  ASSERT_TRUE(status.ok()) << status.ToString();
  // The file goes away before the image is written: the writer says so.
  ASSERT_TRUE(DeleteFileW(Wide(root_ + "\\small.txt").c_str()));
  auto image = iso9660::Image::Create(tree, iso9660::ImageOptions(), &status);
  ASSERT_TRUE(status.ok()) << status.ToString();
  status = iso9660::WriteImageFile(*image, g_image_path + ".gone", iso9660::WriteFileOptions());
  EXPECT_EQ(status.code(), iso9660::StatusCode::kSourceMissing) << status.ToString();
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc > 1) g_image_path = argv[1];
  return RUN_ALL_TESTS();
}
