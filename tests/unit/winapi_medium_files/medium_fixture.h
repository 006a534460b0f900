// Emulated drives holding images made by the image engine, for tests that
// read media by drive letter.
#ifndef ZARAZOD_TESTS_UNIT_WINAPI_MEDIUM_FILES_MEDIUM_FIXTURE_H_
#define ZARAZOD_TESTS_UNIT_WINAPI_MEDIUM_FILES_MEDIUM_FIXTURE_H_

#include <gtest/gtest.h>
#include <iso9660/image.h>
#include <iso9660/image_file_writer.h>
#include <iso9660/reader.h>
#include <iso9660/tree.h>
#include <winapi/optical/drive_description.h>
#include <winapi/optical/machine.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mediumtest {

// Files by path ('/' between names); a path ending in '/' is a directory.
using Files = std::map<std::string, std::string>;

constexpr int64_t kRecordedAt = 1700000000;  // 2023-11-14 22:13:20 UTC

// Writes an ISO 9660 + Joliet image of `files` to `image_path`. Names that
// begin with '.' are recorded hidden.
inline void WriteImage(const Files& files, const std::string& image_path) {
  iso9660::Tree tree;
  iso9660::Timestamp when;
  when.unix_seconds = kRecordedAt;
  for (const auto& [path, bytes] : files) {
    const size_t slash = path.rfind('/', path.size() - 2);
    const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
    iso9660::Status status;
    iso9660::Node* dir = tree.MakeDirectories(parent, when, &status);
    ASSERT_NE(nullptr, dir) << status.ToString();
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    iso9660::Node* node = nullptr;
    if (!name.empty() && name.back() == '/') {
      name.pop_back();
      node = dir->Find(name) ? dir->Find(name) : dir->AddDirectory(name, when, &status);
    } else {
      node = dir->AddFile(name, std::make_shared<iso9660::MemorySource>(bytes),
                          when, &status);
    }
    ASSERT_NE(nullptr, node) << path << ": " << status.ToString();
    if (name[0] == '.') node->set_hidden(true);
  }
  iso9660::ImageOptions options;
  options.joliet.volume_id = "TESTDISC";
  options.joliet.max_length = 107;
  options.iso.omit_version = true;
  iso9660::Status status;
  auto image = iso9660::Image::Create(tree, options, &status);
  ASSERT_TRUE(image) << status.ToString();
  status = iso9660::WriteImageFile(*image, image_path, iso9660::WriteFileOptions());
  ASSERT_TRUE(status.ok()) << status.ToString();
}

// The first sector of the file or directory at `path` in the image.
inline uint32_t ExtentOf(const std::string& image_path, const std::string& path) {
  iso9660::Status status;
  auto reader = iso9660::Reader::OpenFile(image_path, iso9660::ReaderOptions(), &status);
  EXPECT_TRUE(reader) << status.ToString();
  if (!reader) return 0;
  iso9660::Entry entry;
  status = reader->Lookup(path, false, &entry);
  EXPECT_TRUE(status.ok()) << path << ": " << status.ToString();
  return entry.extent;
}

// A closed DVD-R in drive `letter` whose data is `image_path`.
inline winapi::optical::DriveDescription DiscDrive(const std::string& image_path,
                                                    wchar_t letter = L'E') {
  winapi::optical::DriveDescription d;
  d.letter = letter;
  d.medium = winapi::optical::kProfileDvdDashRecordable;
  d.state = winapi::optical::MediumState::kClosed;
  d.image = image_path;
  return d;
}

// Installs the drives for the test's lifetime.
class ScopedDrives {
 public:
  explicit ScopedDrives(const std::vector<winapi::optical::DriveDescription>& drives) {
    winapi::optical::DrivesFileError error;
    installed_ = winapi::optical::Machine::Get().Install(drives, &error);
    EXPECT_TRUE(installed_);
  }
  ~ScopedDrives() { winapi::optical::Machine::Get().Clear(); }
  ScopedDrives(const ScopedDrives&) = delete;
  ScopedDrives& operator=(const ScopedDrives&) = delete;
  std::shared_ptr<winapi::optical::Drive> drive(wchar_t letter = L'E') const {
    return winapi::optical::Machine::Get().FindByLetter(letter);
  }

 private:
  bool installed_ = false;
};

}  // namespace mediumtest

#endif  // ZARAZOD_TESTS_UNIT_WINAPI_MEDIUM_FILES_MEDIUM_FIXTURE_H_
