// Random folders on disk (names of every length and script, some holding
// what neither Windows nor Joliet can), made into images by both burn methods (the image
// builder over the mastering kit, and the file-system image that on-the-fly
// burns stream), read back by the engine's reader and by xorriso: each must
// show the folder exactly, name for name and byte for byte.
#include <gtest/gtest.h>

#include <imapi2fs.h>
#include <objbase.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <iso9660/reader.h>
#include <winapi/clock.h>
#include <winapi/com_ptr.h>

#include "iso/random_tree.h"
#include "iso/read_tree.h"
#include "iso/qviso.h"
#include "test_support.h"

namespace zztest {
namespace {

namespace fs = std::filesystem;

std::string Tool(const char* name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    const std::string path = std::string(dir) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::string();
}

isotest::TreeMap WriteRandomTree(uint64_t seed, bool unmappable, const std::string& root) {
  MakeDirs(root);
  isotest::Draw draw(seed);
  isotest::RandomShape shape;
  shape.unmappable = unmappable;
  shape.max_file_bytes = 3000;
  shape.max_folders = 25;
  auto in = [&root](const std::string& parent, const std::string& name) {
    return root + "/" + (parent.empty() ? name : parent + "/" + name);
  };
  return isotest::RandomTree(
      &draw, shape,
      [&](const std::string& parent, const std::string& name) { MakeDirs(in(parent, name)); },
      [&](const std::string& parent, const std::string& name, const std::string& bytes) {
        WriteFileBytes(in(parent, name), bytes);
      });
}

// What a reader extracted below `root`, in the form random_tree.h uses.
isotest::TreeMap TreeOnDisk(const std::string& root) {
  isotest::TreeMap tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    tree[entry.is_directory() ? relative + "/" : relative] =
        entry.is_directory() ? "" : ReadFileBytes(entry.path().string());
  }
  return tree;
}

class RandomTreesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winapi::clock::UseVirtualTime(winapi::clock::FromUnixSeconds(1766059200));
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  }
  void TearDown() override {
    CoUninitialize();
    winapi::clock::UseRealTime();
    // xorriso extracts read-only folders; the temporary folder must go.
    RunProcess({"/bin/chmod", "-R", "u+rwx", dir_.path()});
  }

  // The image builder's image of `source`, as the image burn method makes it.
  std::string BuildWithBuilder(const std::string& source, const std::string& image) {
    qviso::IQVIso* builder = qviso::CreateIsoBuilder(1, nullptr, nullptr);
    EXPECT_NE(builder, nullptr);
    if (builder == nullptr) return "";
    EXPECT_EQ(builder->AddPath(dir_.WinPath(source), L"\\"), S_OK);
    EXPECT_EQ(builder->RegisterVolumeName(L"RANDOM"), S_OK);
    EXPECT_EQ(builder->BuildIso(dir_.WinPath(image), L""), S_OK);
    builder->Release();
    return dir_.File(image);
  }

  // The file-system image's stream, as an on-the-fly burn reads it.
  std::string BuildOnTheFly(const std::string& source, const std::string& image) {
    winapi::ComPtr<IFileSystemImage> fsi;
    EXPECT_EQ(CoCreateInstance(CLSID_MsftFileSystemImage, nullptr, CLSCTX_ALL,
                               IID_IFileSystemImage, fsi.GetVoidAddressOf()),
              S_OK);
    winapi::ComPtr<IFsiDirectoryItem> root;
    EXPECT_EQ(fsi->get_Root(root.GetAddressOf()), S_OK);
    BSTR path = SysAllocString(dir_.WinPath(source).c_str());
    EXPECT_EQ(root->AddTree(path, VARIANT_FALSE), S_OK);
    SysFreeString(path);
    winapi::ComPtr<IFileSystemImageResult> result;
    EXPECT_EQ(fsi->CreateResultImage(result.GetAddressOf()), S_OK);
    winapi::ComPtr<IStream> stream;
    if (result) {
      EXPECT_EQ(result->get_ImageStream(stream.GetAddressOf()), S_OK);
    }
    std::string bytes;
    std::vector<char> buffer(1 << 20);
    for (ULONG got = 1; stream && got != 0;) {
      got = 0;
      if (FAILED(stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got))) break;
      bytes.append(buffer.data(), got);
    }
    WriteFileBytes(dir_.File(image), bytes);
    return dir_.File(image);
  }

  TempDir dir_;
};

TEST_F(RandomTreesTest, BothMethodsReadBackExactlyByEngineAndXorriso) {
  const std::string xorriso = Tool("xorriso");
  for (uint64_t seed = 1; seed <= 9; ++seed) {
    // The last seeds hold names Joliet cannot (and Windows must not) hold:
    // they reach the library through the port's private-use names and land
    // on the disc under the engine's mapping.
    const bool unmappable = seed > 6;
    const std::string source = "src" + std::to_string(seed);
    const isotest::TreeMap written = WriteRandomTree(seed, unmappable, dir_.File(source));
    iso9660::JolietOptions disc_names;
    disc_names.max_length = 107;
    const isotest::TreeMap expected = isotest::JolietView(written, disc_names);
    const std::string images[] = {BuildWithBuilder(source, source + "-image.iso"),
                                  BuildOnTheFly(source, source + "-fly.iso")};
    for (const std::string& image : images) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + image);
      iso9660::Status status;
      auto reader = iso9660::Reader::OpenFile(image, iso9660::ReaderOptions(), &status);
      ASSERT_TRUE(reader) << status.ToString();
      isotest::TreeMap seen;
      std::string error;
      ASSERT_TRUE(isotest::ReadTree(reader.get(), &seen, &error)) << error;
      EXPECT_EQ(isotest::FirstDifference(expected, seen), "");

      if (xorriso.empty()) continue;
      const std::string out = image + ".out";
      const ProcessResult run =
          RunProcess({xorriso, "-osirrox", "on", "-indev", image, "-extract", "/", out},
                     {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
      ASSERT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(isotest::FirstDifference(expected, TreeOnDisk(out)), "");
    }
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace zztest
