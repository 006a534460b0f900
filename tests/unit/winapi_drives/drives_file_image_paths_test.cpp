// Image paths in the drives file: which spellings name a drive, and that a
// path the reader gives back reads as itself when written into the file.
#include <winapi/optical/drives_file.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace winapi {
namespace optical {
namespace {

const std::string kFile = "/work/cfg/drives.ini";

struct PathCase {
  const char* value;
  const char* image;  // null: refused
};

TEST(DrivesFileImagePathTest, OnlyALetterBeforeAColonNamesADrive) {
  const PathCase cases[] = {
      {"C:\\:x", "/:x"},
      {"/:x", "/:x"},  // once refused as drive "/"
      {"\"/:x\"", "/:x"},
      {"::x", "/work/cfg/::x"},
      {"1:x", "/work/cfg/1:x"},
      {"c:/d/e.iso", "/d/e.iso"},
      {"D:\\e.iso", nullptr},
      {"C:e.iso", nullptr},
      {"C:", nullptr},
      {"a:", nullptr},
      {"dir/", nullptr},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<DriveDescription> drives;
    DrivesFileError error;
    const bool ok = ParseDrivesText(std::string("[E]\nimage = ") + c.value + "\n",
                                    kFile, &drives, &error);
    if (c.image == nullptr) {
      EXPECT_FALSE(ok);
      continue;
    }
    ASSERT_TRUE(ok) << zztest::Utf8(error.message);
    EXPECT_EQ(c.image, drives[0].image);
    // The path as read, written back, reads the same.
    std::vector<DriveDescription> again;
    ASSERT_TRUE(ParseDrivesText("[E]\nimage = " + drives[0].image + "\n", kFile,
                                &again, &error))
        << zztest::Utf8(error.message);
    EXPECT_EQ(drives, again);
  }
}

}  // namespace
}  // namespace optical
}  // namespace winapi
