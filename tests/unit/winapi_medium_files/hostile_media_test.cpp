// Damaged and hostile media by drive letter: every lookup, listing and read
// ends in an error code, never a crash or bytes from outside the medium.
#include <dirent.h>
#include <string.h>

#include <gtest/gtest.h>
#include <windows.h>
#include <winapi/optical/medium_files.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "medium_fixture.h"
#include "test_support.h"

namespace {

using mediumtest::DiscDrive;
using mediumtest::ScopedDrives;
using winapi::optical::kErrorFileCorrupt;
using winapi::optical::kErrorUnrecognizedVolume;

// Damages copies of one good image and walks them by drive letter through the Win32 file calls.
// WalkImage stores the bytes in a temporary file, puts that file in an emulated drive and lets
// Walk gather counts and errors, which must lie within a fixed set. Walk goes on to the next entry
// after a failure, so one bad record does not hide the others. The places to damage are worked out
// from the good image, which itself stays unchanged.
constexpr size_t kSector = 2048;

// An error outside this set fails the test. ERROR_NOT_READY, for one, is left out: a disc is in
// the drive, so damage must not look like an empty tray.
const std::set<DWORD> kAllowedErrors = {
    ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
    ERROR_CRC,            kErrorFileCorrupt,    kErrorUnrecognizedVolume,
    ERROR_INVALID_NAME};

// One result is passed down the whole recursion. files_read counts files that could be opened,
// including those whose reading then failed; errors keeps each code once.
struct WalkResult {
  int files_read = 0;
  std::set<DWORD> errors;
};

// Everything reachable from `dir` (ending in "\"), `depth` levels down:
// attributes, listings and every byte of every file.
void Walk(const std::wstring& dir, int depth, WalkResult* result) {
  if (GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES) {
    result->errors.insert(GetLastError());
    return;
  }
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((dir + L"*.*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    result->errors.insert(GetLastError());
    return;
  }
  // The listing is gathered first and its handle closed, so the recursion below does not hold one
  // search open per level.
  std::vector<WIN32_FIND_DATAW> entries;
  do {
    entries.push_back(data);
  } while (FindNextFileW(search, &data) && entries.size() < 500);
  FindClose(search);
  for (const WIN32_FIND_DATAW& entry : entries) {
    const std::wstring name = entry.cFileName;
    // Entering these would walk the same directory or its parent again.
    if (name == L"." || name == L"..") continue;
    const std::wstring path = dir + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The depth limit is what ends the walk when a directory has been made to point back at its
      // parent.
      if (depth > 0) Walk(path + L"\\", depth - 1, result);
      continue;
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) {
      result->errors.insert(GetLastError());
      continue;
    }
    // Static, so that 64 KiB are not added to the stack at each level. A file is read to its end
    // before the next directory is entered, so sharing the buffer does no harm.
    static char buffer[1 << 16];
    DWORD got = 0;
    ULONGLONG total = 0;
    BOOL ok;
    // Ends on a failed read or on a successful one of zero bytes, which marks the end of the file;
    // ok tells the two apart afterwards.
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, NULL)) && got > 0) {
      total += got;
    }
    if (!ok) result->errors.insert(GetLastError());
    // A damaged file may give fewer bytes than its entry states, but more would come from outside
    // the file.
    EXPECT_LE(total, (ULONGLONG{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow);
    CloseHandle(file);
    ++result->files_read;
  }
}

void ExpectOnlyAllowedErrors(const WalkResult& walk, const std::string& what) {
  for (DWORD error : walk.errors) {
    EXPECT_TRUE(kAllowedErrors.count(error)) << what << ": error " << error;
  }
}

// Stores a number as ISO 9660 keeps it, low byte first and then again high byte first, eight bytes
// in all. 0x7FFFFF00 becomes 00 FF FF 7F 7F FF FF 00. Both halves are changed so that they still
// agree.
void PutBoth32(std::string* image, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    (*image)[at + i] = static_cast<char>(value >> (8 * i));
    (*image)[at + 7 - i] = static_cast<char>(value >> (8 * i));
  }
}

// Offset of the record named `name` (UCS-2, ASCII only) in the Joliet
// directory at `extent`.
size_t RecordOffset(const std::string& image, uint32_t extent, const std::string& name) {
  std::string ucs2;
  for (char c : name) {
    // Joliet names have the high byte first, so "Sub" is searched for as 00 53 00 75 00 62.
    ucs2.push_back('\0');
    ucs2.push_back(c);
  }
  // The search starts at the directory's own sector, which passes over earlier uses of the same
  // name.
  const size_t at = image.find(ucs2, size_t{extent} * kSector);
  EXPECT_NE(std::string::npos, at);
  // A directory record has 33 bytes before its name, so this steps back to its first byte.
  return at - 33;
}

class HostileMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    good_path_ = dir_.File("good.iso");
    mediumtest::WriteImage({{"Backup/a.txt", "alpha"},
                            {"Backup/Sub/b.txt", std::string(5000, 'b')},
                            {"Backup/Sub/Deep/c.txt", "c"},
                            {"top.txt", "top"}},
                           good_path_);
    good_ = zztest::ReadFileBytes(good_path_);
    // Taken from the good image; they hold for the damaged copies too, which are changed in place
    // or cut at the end but not rearranged.
    backup_ = mediumtest::ExtentOf(good_path_, "/Backup");
    sub_ = mediumtest::ExtentOf(good_path_, "/Backup/Sub");
    b_data_ = mediumtest::ExtentOf(good_path_, "/Backup/Sub/b.txt");
  }

  WalkResult WalkImage(const std::string& bytes, const std::string& name) {
    const std::string path = dir_.File(name);
    zztest::WriteFileBytes(path, bytes);
    // Lives until the walk is over, then takes the drive away, so the next call can use the same
    // file name and letter.
    ScopedDrives drives({DiscDrive(path)});
    WalkResult result;
    Walk(L"E:\\", 12, &result);
    ExpectOnlyAllowedErrors(result, name);
    return result;
  }

  zztest::TempDir dir_;
  std::string good_path_;
  std::string good_;
  uint32_t backup_ = 0, sub_ = 0, b_data_ = 0;
};

// The baseline: without four files read and no errors here, the errors of the damaged copies would
// prove nothing.
TEST_F(HostileMediaTest, GoodImageWalksClean) {
  WalkResult walk = WalkImage(good_, "copy.iso");
  EXPECT_EQ(4, walk.files_read);
  EXPECT_TRUE(walk.errors.empty());
}

TEST_F(HostileMediaTest, DamagedStructures) {
  // The Joliet descriptor follows the primary one; its root record sits at
  // byte 156.
  const size_t joliet_root = 17 * kSector + 156;
  // Type 2 marks a supplementary descriptor. If the image were laid out differently, the offsets
  // below would damage something else.
  ASSERT_EQ(2, good_[17 * kSector]);

  // apply changes a fresh copy of the good image. An expected value of 0 still demands that the
  // walk ends and meets allowed errors only.
  struct Damage {
    const char* name;
    std::function<void(std::string*)> apply;
    DWORD expected;  // an error the walk must meet (0: none required)
  } damages[] = {
      {"root outside the volume",
       [&](std::string* s) { PutBoth32(s, joliet_root + 2, 0x7FFFFF00); },
       kErrorFileCorrupt},
      {"directory pointing at its parent",  // a loop: Sub lists Backup again
       [&](std::string* s) {
         // The extent number stands at byte 2 of a record.
         PutBoth32(s, RecordOffset(*s, backup_, "Sub") + 2, backup_);
       },
       0},
      {"record length that runs into its neighbours",
       [&](std::string* s) { (*s)[RecordOffset(*s, sub_, "b.txt")] = '\xFF'; },
       0},
      {"name longer than its record",
       [&](std::string* s) { (*s)[RecordOffset(*s, sub_, "b.txt") + 32] = '\xF0'; },
       kErrorFileCorrupt},
      {"file data beyond the end",
       [&](std::string* s) {
         PutBoth32(s, RecordOffset(*s, sub_, "b.txt") + 2, 0x00FFFFF0);
       },
       kErrorFileCorrupt},
      {"huge directory size",
       [&](std::string* s) {
         // The data length stands at byte 10 of a record; the value lies just under 4 GiB, far
         // more than the image holds.
         PutBoth32(s, RecordOffset(*s, backup_, "Sub") + 10, 0xFFFFF000);
       },
       kErrorFileCorrupt},
      {"garbage directories",
       [&](std::string* s) {
         // Fills the directory's first sector with a fixed sequence, 11, 48, 85 and so on, so that
         // a failure can be repeated.
         for (size_t i = 0; i < kSector; ++i) {
           (*s)[size_t{sub_} * kSector + i] = static_cast<char>(i * 37 + 11);
         }
       },
       0},
      {"no primary descriptor",
       [&](std::string* s) { (*s)[16 * kSector + 1] = 'X'; },
       kErrorUnrecognizedVolume},
      {"image cut before the file data",
       [&](std::string* s) { s->resize(size_t{b_data_} * kSector); },
       kErrorFileCorrupt},
  };
  for (const Damage& d : damages) {
    std::string bytes = good_;
    d.apply(&bytes);
    WalkResult walk = WalkImage(bytes, "damaged.iso");
    // The expected error must be among those met; others from the allowed set may come with it.
    if (d.expected) {
      EXPECT_TRUE(walk.errors.count(d.expected)) << d.name;
    }
  }
}

// Every input the engine's fuzzer kept, as a medium.
TEST_F(HostileMediaTest, FuzzCorpus) {
  std::string corpus = __FILE__;
  // Cuts the source path at its last "/tests/" to find the source tree. Where that tree is not
  // present at run time, opendir fails and the test is skipped.
  corpus = corpus.substr(0, corpus.rfind("/tests/")) + "/tests/fuzz/corpus";
  int inputs = 0;
  DIR* top = opendir(corpus.c_str());
  if (top == nullptr) GTEST_SKIP() << "no corpus at " << corpus;
  while (dirent* target = readdir(top)) {
    const std::string name = target->d_name;
    // Takes only folders whose name contains "iso" or "reader", which also leaves out "." and
    // "..".
    if (name.find("iso") == std::string::npos &&
        name.find("reader") == std::string::npos) {
      continue;
    }
    const std::string folder = corpus + "/" + name;
    for (const std::string& input : zztest::ListDir(folder)) {
      WalkImage(zztest::ReadFileBytes(folder + "/" + input), "corpus.iso");
      ++inputs;
    }
  }
  closedir(top);
  // A run without inputs counts as skipped, not as passed.
  if (inputs == 0) GTEST_SKIP() << "no image inputs in " << corpus;
}

}  // namespace
