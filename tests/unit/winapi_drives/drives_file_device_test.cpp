// Sections that bind a letter to a libburn address instead of describing
// an emulated drive.
#include <winapi/optical/drives_file.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace winapi {
namespace optical {
namespace {

// Feeds short drive sections to ParseDrivesText as strings and checks the device address, or the
// exact error, that comes back. kFile gives the folder that relative stdio: paths are anchored at
// and the prefix of the expected messages, so changing it means changing the literals in both
// tables. The cases share no output: each parses into a new vector.
const std::string kFile = "/work/cfg/drives.ini";

TEST(DrivesFileDeviceTest, AddressesAreKeptOrAnchoredAtTheFilesFolder) {
  const struct {
    const char* value;
    const char* address;
  } cases[] = {
      {"/dev/sr0", "/dev/sr0"},
      {"stdio:/srv/disc.iso", "stdio:/srv/disc.iso"},
      {"stdio:disc.iso", "stdio:/work/cfg/disc.iso"},
      {"\"stdio:C:\\srv\\my disc.iso\"", "stdio:/srv/my disc.iso"},
      {"stdio:/dev/full", "stdio:/dev/full"},
  };
  for (const auto& c : cases) {
    std::vector<DriveDescription> out;
    DrivesFileError error;
    // The value goes in raw. In the quoted case the quotes and C: go and the backslashes turn,
    // leaving stdio:/srv/my disc.iso. A failed parse must stop here, since out[0] is read below.
    ASSERT_TRUE(ParseDrivesText(std::string("[G]\ndevice = ") + c.value + "\n",
                                kFile, &out, &error))
        << c.value << ": " << zztest::Utf8(error.message);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].device, c.address) << c.value;
    EXPECT_EQ(out[0].letter, L'G');
  }
}

TEST(DrivesFileDeviceTest, EmulatedSectionsHaveNoDevice) {
  std::vector<DriveDescription> out;
  // The error pointer may be null when the parse succeeds.
  ASSERT_TRUE(ParseDrivesText("[E]\n[F]\ndevice = /dev/sr1\n", kFile, &out,
                              nullptr));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[0].device.empty());
  EXPECT_EQ(out[1].device, "/dev/sr1");
}

TEST(DrivesFileDeviceTest, MalformedOrMixedSectionsAreRefused) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"[G]\ndevice = sr0\n",
       "/work/cfg/drives.ini:2: device: 'sr0' is neither /dev/... nor stdio:FILE"},
      {"[G]\ndevice = /dev/\n",
       "/work/cfg/drives.ini:2: device: '/dev/' is neither /dev/... nor stdio:FILE"},
      {"[G]\ndevice = stdio:\n",
       "/work/cfg/drives.ini:2: device: 'stdio:' does not name a file after stdio:"},
      {"[G]\ndevice = stdio:D:\\x.iso\n",
       "/work/cfg/drives.ini:2: device: 'stdio:D:\\x.iso' does not name a file "
       "after stdio:"},
      {"[G]\ndevice = /dev/sr0\nmedium = 0x11\n",
       "/work/cfg/drives.ini:3: medium: not for a section with a device"},
      {"[G]\nimage = g.iso\ndevice = /dev/sr0\n",
       "/work/cfg/drives.ini:2: image: not for a section with a device"},
      {"[G]\ndevice = /dev/sr0\ndevice = /dev/sr1\n",
       "/work/cfg/drives.ini:3: device: given twice in the section"},
  };
  for (const auto& c : cases) {
    std::vector<DriveDescription> out;
    DrivesFileError error;
    EXPECT_FALSE(ParseDrivesText(c.text, kFile, &out, &error)) << c.text;
    EXPECT_EQ(error.code, static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(zztest::Utf8(error.message), c.message) << c.text;
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
}  // namespace optical
}  // namespace winapi
