// The drives file: defaults, every key, and errors that name the file, the
// line and the key.
#include <winapi/optical/drives_file.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace winapi {
namespace optical {
namespace {

// Runs drives files through ParseDrivesText as strings, then through LoadDrivesFile from a
// temporary folder, and compares the descriptions or errors with literals. Good texts go through
// ParseOk, bad ones through a table that pins the whole message. kFile is both the folder for
// relative images and the start of those messages, so the literals with /work/cfg depend on it.
const std::string kFile = "/work/cfg/drives.ini";

// Uses EXPECT because a gtest ASSERT cannot return from a function with a result. A failed parse
// therefore still hands its vector back, and callers have to assert the size before they index it.
std::vector<DriveDescription> ParseOk(const std::string& text) {
  std::vector<DriveDescription> out;
  DrivesFileError error;
  EXPECT_TRUE(ParseDrivesText(text, kFile, &out, &error))
      << zztest::Utf8(error.message);
  return out;
}

TEST(DrivesFileTest, SectionWithoutKeysTakesEveryDefault) {
  // The lower-case letter is deliberate: [e] has to come out as L'E', and the default image name
  // follows the folded letter, E.iso.
  std::vector<DriveDescription> drives = ParseOk("[e]\n");
  ASSERT_EQ(drives.size(), 1u);
  const DriveDescription& d = drives[0];
  EXPECT_EQ(d.letter, L'E');
  EXPECT_EQ(d.profiles, DefaultSupportedProfiles());
  EXPECT_TRUE(d.can_load);
  EXPECT_FALSE(d.tray_open);
  EXPECT_EQ(d.medium, 0x11);
  EXPECT_EQ(d.state, MediumState::kBlank);
  // A stored capacity of 0 means that none was given. EffectiveCapacity then answers from the
  // medium, 2298496 sectors for the default 0x11.
  EXPECT_EQ(d.capacity, 0u);
  EXPECT_EQ(d.EffectiveCapacity(), 2298496u);
  EXPECT_EQ(d.image, "/work/cfg/E.iso");
  EXPECT_EQ(d.speed, 0u);
  EXPECT_EQ(d.busy, 0u);
  EXPECT_FALSE(d.fail_at.has_value());
  EXPECT_FALSE(d.insert_after_ms.has_value());
  EXPECT_FALSE(d.init_fails);
  EXPECT_TRUE(d.unreadable.empty());
  // The C++ way gives the same description.
  EXPECT_EQ(d, DescribeDrive(L'E', "/work/cfg"));
}

TEST(DrivesFileTest, EveryKeyIsRead) {
  // The text mixes the awkward spellings: a CRLF on some lines, keys in capitals, blanks around
  // values. A semicolon starts a note after a blank or a closing quote, as in the speed line, but
  // stays part of the value inside quotes and in media/f;1.img.
  std::vector<DriveDescription> drives = ParseOk(
      "; a comment\n"
      "# another\n"
      "[F]\r\n"
      "  Vendor = ACME Corp \r\n"
      "product=\" Writer ; 9000\" ; the model\n"
      "revision = 2.10\n"
      "profiles = 0x09 10, 0x1b\t0x43\n"
      "can_load = no\n"
      "tray = OPEN\n"
      "medium = 0x1B\n"
      "state = appendable\n"
      "capacity = 0x1000\n"
      "image = media/f;1.img\n"
      "speed = 750 ; sectors per second\n"
      "busy = 3\n"
      "fail_at = 1234\n"
      "insert_after = 2.5\n"
      "init_fails = true\n"
      "unreadable = 16-20, 100 0x200-0x201\n");
  ASSERT_EQ(drives.size(), 1u);
  const DriveDescription& d = drives[0];
  EXPECT_EQ(d.letter, L'F');
  EXPECT_EQ(d.vendor, L"ACME Corp");
  EXPECT_EQ(d.product, L" Writer ; 9000");
  EXPECT_EQ(d.revision, L"2.10");
  // Blanks, commas and tabs all separate numbers, and a number without 0x is decimal, so 10
  // becomes 0x0A.
  EXPECT_EQ(d.profiles, (std::vector<Profile>{0x09, 0x0A, 0x1B, 0x43}));
  EXPECT_FALSE(d.can_load);
  EXPECT_TRUE(d.tray_open);
  EXPECT_EQ(d.medium, 0x1B);
  EXPECT_EQ(d.state, MediumState::kAppendable);
  EXPECT_EQ(d.EffectiveCapacity(), 4096u);
  EXPECT_EQ(d.image, "/work/cfg/media/f;1.img");
  EXPECT_EQ(d.speed, 750u);
  EXPECT_EQ(d.busy, 3u);
  EXPECT_EQ(d.fail_at, 1234u);
  // Seconds in the file become milliseconds in the description: 2.5 gives 2500.
  EXPECT_EQ(d.insert_after_ms, 2500u);
  EXPECT_TRUE(d.init_fails);
  // Both ends of a range belong to it, so the single sector 100 is stored as {100, 100}.
  EXPECT_EQ(d.unreadable,
            (std::vector<SectorRange>{{16, 20}, {100, 100}, {0x200, 0x201}}));
}

TEST(DrivesFileTest, DrivesComeInLetterOrderWithTheirOwnImages) {
  // The sections are written G, E, F and must come back E, F, G, so the indexes below follow the
  // letters and not the text.
  std::vector<DriveDescription> drives = ParseOk(
      "[G]\nmedium = none\n[E]\nimage = /abs/e.iso\n[F]\n"
      "image = C:\\dir\\f.iso\n");
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].letter, L'E');
  EXPECT_EQ(drives[0].image, "/abs/e.iso");
  EXPECT_EQ(drives[1].image, "/dir/f.iso");
  EXPECT_EQ(drives[2].letter, L'G');
  EXPECT_EQ(drives[2].medium, kProfileNone);
  // With medium none the capacity is really 0, unlike the stored 0 of a section that leaves the
  // key out.
  EXPECT_EQ(drives[2].EffectiveCapacity(), 0u);
}

TEST(DrivesFileTest, Utf16FileWithByteOrderMark) {
  // The two mark bytes are put in front by hand. The accented letter becomes the bytes E9 00,
  // which would not survive a reader that took the file as single bytes.
  std::string text =
      "\xFF\xFE" + zztest::EncodeUtf16Le(L"[E]\r\nvendor = Caf\u00e9\r\n");
  std::vector<DriveDescription> drives = ParseOk(text);
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].vendor, L"Caf\u00e9");
}

struct BadCase {
  const char* text;
  const char* message;  // what follows "<file>:"
};

TEST(DrivesFileTest, ErrorsNameFileLineAndKeyAndGiveNoDrives) {
  const BadCase cases[] = {
      {"[E]\ncolour = red\n", "2: colour: unknown key"},
      {"[E]\n\nprofiles = 0x09 0x99\n", "3: profiles: unknown profile 0x99"},
      {"[E]\nprofiles = 0x09 CD\n",
       "2: profiles: '0x09 CD' is not a list of profile numbers"},
      {"[E]\nmedium = 0x07\n", "2: medium: unknown profile 0x07"},
      {"[E]\nmedium = dvd\n",
       "2: medium: 'dvd' is not a profile number or 'none'"},
      {"[E]\ncan_load = maybe\n", "2: can_load: 'maybe' is not 0 or 1"},
      {"[E]\ninit_fails = 2\n", "2: init_fails: '2' is not 0 or 1"},
      {"[E]\ntray = ajar\n", "2: tray: 'ajar' is not 'open' or 'closed'"},
      {"[E]\nstate = full\n",
       "2: state: 'full' is not 'blank', 'appendable' or 'closed'"},
      {"[E]\ncapacity = 0\n",
       "2: capacity: '0' is not a number of sectors above 0"},
      {"[E]\ncapacity = -5\n",
       "2: capacity: '-5' is not a number of sectors above 0"},
      {"[E]\nspeed = fast\n",
       "2: speed: 'fast' is not a number of sectors per second"},
      {"[E]\nbusy = 99999999999\n",
       "2: busy: '99999999999' is not a number of write attempts"},
      {"[E]\nfail_at = 12x\n", "2: fail_at: '12x' is not a sector number"},
      {"[E]\ninsert_after = 0x3\n",
       "2: insert_after: '0x3' is not a number of seconds"},
      {"[E]\ninsert_after = 1.\n",
       "2: insert_after: '1.' is not a number of seconds"},
      {"[E]\nunreadable = 5-\n",
       "2: unreadable: '5-' is not a list of sectors or ranges like 16-20"},
      {"[E]\nunreadable = 9-3\n",
       "2: unreadable: range 9-3 ends before it starts"},
      {"[E]\nimage = D:\\e.iso\n",
       "2: image: 'D:\\e.iso' is not a file path (relative, /posix or "
       "C:\\windows)"},
      {"[E]\nimage = \"E.iso\n", "2: image: \"E.iso: the quote is not closed"},
      {"[E]\nvendor = \"\n", "2: vendor: \": the quote is not closed"},
      {"[E]\nimage = \"a b.iso ; note\n",
       "2: image: \"a b.iso ; note: the quote is not closed"},
      {"[E]\nspeed = 1\nspeed = 2\n", "3: speed: given twice in the section"},
      {"vendor = x\n[E]\n", "1: vendor: outside any [drive] section"},
      {"[E]\nnonsense\n", "2: nonsense: not a 'key = value' line"},
      {"[C]\n", "1: [C]: not a drive letter from D to Z"},
      {"[EF]\n", "1: [EF]: not a drive letter from D to Z"},
      {"[E\n", "1: [E: a section needs its ']'"},
      {"[E]\n[F]\n[e]\n", "3: [e]: the drive is described twice"},
      {"[E]\nmedium = none\ninsert_after = 3\n",
       "3: insert_after: the drive has no medium to insert"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts with one drive in the vector, so the emptiness check at the end proves that a failed
    // parse clears what the caller passed in.
    std::vector<DriveDescription> drives = {DriveDescription()};
    DrivesFileError error;
    EXPECT_FALSE(ParseDrivesText(c.text, kFile, &drives, &error));
    EXPECT_EQ(error.code, static_cast<DWORD>(ERROR_INVALID_DATA));
    // The table holds the text from the line number on: "2: colour: unknown key" is compared as
    // "/work/cfg/drives.ini:2: colour: unknown key".
    EXPECT_EQ(zztest::Utf8(error.message), kFile + ":" + c.message);
    EXPECT_TRUE(drives.empty());
  }
}

TEST(DrivesFileTest, MissingFileOrAFolderIsReported) {
  zztest::TempDir dir;
  std::vector<DriveDescription> drives;
  DrivesFileError error;
  EXPECT_FALSE(LoadDrivesFile(dir.File("none.ini"), &drives, &error));
  EXPECT_EQ(error.code, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // rfind with position 0 matches at the start or not at all, so this pins the path prefix and
  // leaves the reason after it open.
  EXPECT_EQ(zztest::Utf8(error.message).rfind(dir.File("none.ini") + ": ", 0),
            0u);
  // A folder opens like a file and reads nothing: not a file of no drives.
  zztest::MakeDirs(dir.File("folder"));
  // The same error object is used again, so both its code and its message have to be replaced by
  // the second failure.
  EXPECT_FALSE(LoadDrivesFile(dir.File("folder"), &drives, &error));
  EXPECT_EQ(error.code, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(zztest::Utf8(error.message), dir.File("folder") + ": cannot be read (Is a directory)");
}

TEST(DrivesFileTest, LoadsFileAndPlacesImagesBesideIt) {
  zztest::TempDir dir;
  zztest::WriteFileBytes(dir.File("d.ini"), "[H]\nimage = sub/h.iso\n[E]\n");
  std::vector<DriveDescription> drives;
  DrivesFileError error;
  ASSERT_TRUE(LoadDrivesFile(dir.File("d.ini"), &drives, &error));
  // H is written first but E sorts first, so drives[0] is the section without keys and gets E.iso.
  // Neither image has been created: loading fixes the paths without needing the files.
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].image, dir.File("E.iso"));
  EXPECT_EQ(drives[1].image, dir.File("sub/h.iso"));
}

}  // namespace
}  // namespace optical
}  // namespace winapi
