// Reading an emulated drive's medium by its letter: listing, attributes,
// reads, patterns, the not-ready answers, unreadable sectors, a medium that
// changes, and damaged media.
#include <string.h>

#include <gtest/gtest.h>
#include <shlwapi.h>
#include <windows.h>
#include <winapi/optical/medium_files.h>
#include <winapi/optical/write_session.h>

#include <algorithm>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "medium_fixture.h"
#include "test_support.h"

namespace {

using mediumtest::DiscDrive;
using mediumtest::Files;
using mediumtest::ScopedDrives;
using winapi::optical::DriveDescription;
using winapi::optical::DriveResult;
using winapi::optical::kErrorFileCorrupt;
using winapi::optical::kErrorFileInvalid;
using winapi::optical::kErrorUnrecognizedVolume;
using winapi::optical::MediumState;

// Lists, opens and reads files on emulated drives through the Win32 calls and compares the results
// with what went into the image. A test builds its image with Image(), puts it in a drive with
// ScopedDrives, which keeps it there until the end of the scope, and then works by letter through
// FindAll, OpenRead and ReadAll. GetLastError is read right after a failing call, before another
// call can change it. Larger contents come from the function below, which gives the same bytes for
// the same seed, so a failure can be repeated.
std::string Noise(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

// One entry of a listing, with the two halves of its size joined into 64 bits.
struct Found {
  std::wstring name;
  DWORD attributes;
  ULONGLONG size;
};

// FindFirstFileW/FindNextFileW over `pattern`; the error when nothing came.
DWORD FindAll(const std::wstring& pattern, std::vector<Found>* found) {
  // Callers use one vector for several searches, so a failed search must not leave the earlier
  // names in it.
  found->clear();
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return GetLastError();
  do {
    found->push_back({data.cFileName, data.dwFileAttributes,
                      (ULONGLONG{data.nFileSizeHigh} << 32) | data.nFileSizeLow});
  } while (FindNextFileW(search, &data));
  // Another error here would mean that the listing broke off early. It is checked before
  // FindClose, which could change the last error.
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), GetLastError());
  FindClose(search);
  return ERROR_SUCCESS;
}

// Keeps the order of the listing, so comparing the names also checks how they are sorted.
std::vector<std::wstring> Names(const std::vector<Found>& found) {
  std::vector<std::wstring> names;
  for (const Found& f : found) names.push_back(f.name);
  return names;
}

// The flags matter for directories, which need FILE_FLAG_BACKUP_SEMANTICS to be opened.
HANDLE OpenRead(const std::wstring& path, DWORD flags = 0) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                     OPEN_EXISTING, flags, NULL);
}

std::string ReadAll(HANDLE file) {
  std::string bytes;
  // 7000 is not a multiple of the sector size, so later reads start inside a sector: the second
  // one at byte 856 of the fourth.
  char chunk[7000];
  DWORD got = 0;
  // A failed read ends the loop like the end of the file does. The bytes so far are returned, and
  // the caller's comparison finds them too short.
  while (ReadFile(file, chunk, sizeof chunk, &got, NULL) && got > 0) {
    bytes.append(chunk, got);
  }
  return bytes;
}

// Images live in a temporary directory of the test. A second image in one test needs its own name,
// or it would replace the first.
class MediumFilesTest : public ::testing::Test {
 protected:
  std::string Image(const Files& files, const std::string& name = "E.iso") {
    const std::string path = dir_.File(name);
    mediumtest::WriteImage(files, path);
    return path;
  }
  zztest::TempDir dir_;
};

// 4873 bytes: two full sectors and 777 bytes of a third, so reads can cross sector borders and
// stop in a part-filled sector.
const std::string kThreeSectors = Noise(2 * 2048 + 777, 11);

// A name that ends in "/" makes an empty directory. The literal for the umlaut is split because
// the "be" after \x9C would otherwise be read as more hex digits.
Files SampleFiles() {
  return {{"Backup/a.txt", "alpha"},
          {"Backup/ab.txt", "alpha beta"},
          {"Backup/b.bin", kThreeSectors},
          {"Backup/empty.dat", ""},
          {"Backup/.secret", "hidden"},
          {"Backup/Sub/Deep/", ""},
          {"Backup/\xC3\x9C" "berblick.txt", "umlaut"},  // Überblick.txt
          {"readme", "top"}};
}

TEST_F(MediumFilesTest, ListsAttributesAndInformation) {
  ScopedDrives drives({DiscDrive(Image(SampleFiles()))});

  std::vector<Found> found;
  ASSERT_EQ(ERROR_SUCCESS, FindAll(L"E:\\Backup\\*.*", &found));
  // The order is part of the check: "Sub" stands between "empty.dat" and the umlaut name, so upper
  // and lower case are sorted together.
  EXPECT_EQ((std::vector<std::wstring>{L".", L"..", L".secret", L"a.txt",
                                       L"ab.txt", L"b.bin", L"empty.dat",
                                       L"Sub", L"\u00DCberblick.txt"}),
            Names(found));
  for (const Found& f : found) {
    EXPECT_TRUE(f.attributes & FILE_ATTRIBUTE_READONLY) << zztest::Utf8(f.name);
    // Only these three are directories, and the comparison runs both ways: a file marked as a
    // directory fails as well.
    const bool dir = f.name == L"." || f.name == L".." || f.name == L"Sub";
    EXPECT_EQ(dir, (f.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    EXPECT_EQ(f.name == L".secret", (f.attributes & FILE_ATTRIBUTE_HIDDEN) != 0);
    if (f.name == L"b.bin") {
      EXPECT_EQ(kThreeSectors.size(), f.size);
    }
  }

  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY),
            GetFileAttributesW(L"E:\\"));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY),
            GetFileAttributesW(L"E:\\readme"));
  EXPECT_TRUE(PathIsDirectoryW(L"E:\\Backup\\Sub\\Deep"));
  EXPECT_FALSE(PathIsDirectoryW(L"E:\\Backup\\a.txt"));
  EXPECT_TRUE(PathFileExistsW(L"E:\\Backup\\a.txt"));
  EXPECT_FALSE(PathFileExistsW(L"E:\\Backup\\zz.txt"));

  // A file's information by handle, its recording date as the write time.
  HANDLE file = OpenRead(L"E:\\Backup\\b.bin");
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(file, &info));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY), info.dwFileAttributes);
  EXPECT_EQ(kThreeSectors.size(), info.nFileSizeLow);
  const ULONGLONG ticks = (ULONGLONG{info.ftLastWriteTime.dwHighDateTime} << 32) |
                          info.ftLastWriteTime.dwLowDateTime;
  // File times count units of 100 ns from the year 1601. The first number is the start of 1970 in
  // those units, and the recording time in seconds is multiplied by 10,000,000.
  EXPECT_EQ(116444736000000000ULL + mediumtest::kRecordedAt * 10000000ULL, ticks);
  CloseHandle(file);

  // Directories open only with backup semantics, and then for information.
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenRead(L"E:\\Backup"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  HANDLE dir = OpenRead(L"E:\\Backup", FILE_FLAG_BACKUP_SEMANTICS);
  ASSERT_NE(INVALID_HANDLE_VALUE, dir);
  ASSERT_TRUE(GetFileInformationByHandle(dir, &info));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY),
            info.dwFileAttributes);
  CloseHandle(dir);
}

TEST_F(MediumFilesTest, NamesMatchWithoutCaseAndStayOnTheMedium) {
  ScopedDrives drives({DiscDrive(Image(SampleFiles()))});
  // error is looked at only where content is null. A missing file in a folder that exists gives
  // ERROR_FILE_NOT_FOUND, while a missing folder, or a file used as one, gives
  // ERROR_PATH_NOT_FOUND. Going up from the root with ".." stays at the root.
  struct Case {
    const wchar_t* path;
    const char* content;  // null: must not open
    DWORD error;
  } cases[] = {
      {L"e:\\BACKUP\\A.TXT", "alpha", 0},
      {L"E:/backup/sub/../a.txt", "alpha", 0},
      {L"E:\\..\\..\\Backup\\a.txt", "alpha", 0},
      {L"E:\\Backup\\\u00FCBERBLICK.TXT", "umlaut", 0},
      {L"E:\\README", "top", 0},
      {L"E:\\Backup\\a.txt.", "alpha", 0},  // Windows drops a trailing dot
      {L"E:\\Backup\\missing.txt", nullptr, ERROR_FILE_NOT_FOUND},
      {L"E:\\Nowhere\\a.txt", nullptr, ERROR_PATH_NOT_FOUND},
      {L"E:\\readme\\a.txt", nullptr, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    HANDLE file = OpenRead(c.path);
    if (!c.content) {
      EXPECT_EQ(INVALID_HANDLE_VALUE, file) << zztest::Utf8(c.path);
      EXPECT_EQ(c.error, GetLastError()) << zztest::Utf8(c.path);
      continue;
    }
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << zztest::Utf8(c.path);
    EXPECT_EQ(c.content, ReadAll(file)) << zztest::Utf8(c.path);
    CloseHandle(file);
  }
}

TEST_F(MediumFilesTest, ReadsAtEveryOffset) {
  ScopedDrives drives({DiscDrive(Image(SampleFiles()))});
  HANDLE file = OpenRead(L"E:\\Backup\\b.bin");
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  std::string buffer(6000, '\0');
  const size_t size = kThreeSectors.size();
  // Runs one past the file's size, so starting exactly at the end and beyond it are both covered.
  for (size_t offset = 0; offset <= size + 1; ++offset) {
    // Lengths just below, at and just above one sector, a single byte, and one longer than the
    // whole file.
    for (DWORD length : {1u, 2047u, 2048u, 2049u, 6000u}) {
      LARGE_INTEGER where;
      where.QuadPart = static_cast<LONGLONG>(offset);
      ASSERT_TRUE(SetFilePointerEx(file, where, NULL, FILE_BEGIN));
      // A value that no read here can return, so a ReadFile that leaves the count unset is
      // noticed.
      DWORD got = 12345;
      ASSERT_TRUE(ReadFile(file, &buffer[0], length, &got, NULL));
      // At offset 4096 with length 2048 only 777 bytes are left, so 777 are expected; from the end
      // on, zero, and still with success.
      const size_t want = offset >= size ? 0 : std::min<size_t>(length, size - offset);
      ASSERT_EQ(want, got) << "offset " << offset << " length " << length;
      // The offset is limited to the size so that the pointer stays within the expected data when
      // the read starts past the end.
      ASSERT_EQ(0, memcmp(buffer.data(), kThreeSectors.data() + std::min(offset, size), got))
          << "offset " << offset << " length " << length;
    }
  }
  CloseHandle(file);
  file = OpenRead(L"E:\\Backup\\empty.dat");
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  EXPECT_EQ("", ReadAll(file));
  CloseHandle(file);
  // Writing is refused as on any pressed or closed disc.
  EXPECT_EQ(INVALID_HANDLE_VALUE,
            CreateFileW(L"E:\\Backup\\a.txt", GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
}

TEST_F(MediumFilesTest, Patterns) {
  ScopedDrives drives({DiscDrive(Image(SampleFiles()))});
  // The root lists no "." and "..", while an empty subdirectory lists just those two. "*.*" also
  // finds "readme", which has no dot, and "?B.TXT" needs exactly one character before the b.
  struct Case {
    const wchar_t* pattern;
    std::vector<std::wstring> names;
    DWORD error;
  } cases[] = {
      {L"E:\\*.*", {L"Backup", L"readme"}, 0},
      {L"E:\\*", {L"Backup", L"readme"}, 0},
      {L"E:\\Backup\\*.txt", {L"a.txt", L"ab.txt", L"\u00DCberblick.txt"}, 0},
      {L"E:\\Backup\\?B.TXT", {L"ab.txt"}, 0},
      {L"E:\\Backup\\Sub\\Deep\\*.*", {L".", L".."}, 0},
      {L"E:\\Backup\\*.none", {}, ERROR_FILE_NOT_FOUND},
      {L"E:\\Nowhere\\*.*", {}, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    std::vector<Found> found;
    EXPECT_EQ(c.error, FindAll(c.pattern, &found)) << zztest::Utf8(c.pattern);
    EXPECT_EQ(c.names, Names(found)) << zztest::Utf8(c.pattern);
  }
}

// No medium, an open tray, a blank disc, and data without a file system.
TEST_F(MediumFilesTest, NotReadyAndNoFileSystem) {
  DriveDescription empty = DiscDrive("", L'F');
  empty.medium = winapi::optical::kProfileNone;
  DriveDescription blank = DiscDrive(dir_.File("blank.iso"), L'G');
  blank.state = MediumState::kBlank;
  // 40 sectors reach past sector 16, where the volume descriptors start, so the reader finds noise
  // there and not the end of the medium.
  zztest::WriteFileBytes(dir_.File("noise.iso"), Noise(40 * 2048, 5));
  ScopedDrives drives({DiscDrive(Image(SampleFiles())), empty, blank,
                       DiscDrive(dir_.File("noise.iso"), L'H')});

  std::vector<Found> found;
  // The root itself is not ready either; without a medium a path below it gets the same answer.
  for (const wchar_t* path : {L"F:\\", L"F:\\a.txt"}) {
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_READY), GetLastError());
  }
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_READY), FindAll(L"F:\\*.*", &found));

  // A blank disc: an empty root and nothing else.
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(L"G:\\"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), FindAll(L"G:\\*.*", &found));
  EXPECT_FALSE(PathFileExistsW(L"G:\\a.txt"));

  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(L"H:\\"));
  EXPECT_EQ(kErrorUnrecognizedVolume, GetLastError());

  // The tray opens under an open handle: reads fail until it is shut again.
  HANDLE file = OpenRead(L"E:\\Backup\\b.bin");
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  ASSERT_EQ(DriveResult::kOk, drives.drive()->Eject());
  char byte;
  DWORD got = 0;
  EXPECT_FALSE(ReadFile(file, &byte, 1, &got, NULL));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_READY), GetLastError());
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_READY), FindAll(L"E:\\*.*", &found));
  EXPECT_FALSE(PathFileExistsW(L"E:\\readme"));
  ASSERT_EQ(DriveResult::kOk, drives.drive()->CloseTray());
  // The same handle reads again without being reopened, because the disc that came back is the
  // same one.
  EXPECT_TRUE(ReadFile(file, &byte, 1, &got, NULL));
  EXPECT_EQ(1u, got);
  CloseHandle(file);
}

TEST_F(MediumFilesTest, UnreadableSectorsGiveCrcErrors) {
  const std::string image = Image(SampleFiles());
  const uint32_t data = mediumtest::ExtentOf(image, "/Backup/b.bin");
  const uint32_t deep = mediumtest::ExtentOf(image, "/Backup/Sub/Deep");
  DriveDescription drive = DiscDrive(image);
  // Ranges name their first and last sector, so each covers a single one: the second sector of
  // b.bin, and the directory Deep itself.
  drive.unreadable = {{data + 1, data + 1}, {deep, deep}};
  ScopedDrives drives({drive});

  HANDLE file = OpenRead(L"E:\\Backup\\b.bin");
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  std::string buffer(2048, '\0');
  DWORD got = 0;
  // Moves the position to byte 2048, so the next read, of just one byte, falls in the bad sector.
  ASSERT_TRUE(ReadFile(file, &buffer[0], 2048, &got, NULL));  // sector 0 is fine
  EXPECT_EQ(0, memcmp(buffer.data(), kThreeSectors.data(), 2048));
  EXPECT_FALSE(ReadFile(file, &buffer[0], 1, &got, NULL));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CRC), GetLastError());
  EXPECT_EQ(0u, got);
  CloseHandle(file);

  std::vector<Found> found;
  EXPECT_EQ(static_cast<DWORD>(ERROR_CRC), FindAll(L"E:\\Backup\\Sub\\Deep\\*.*", &found));
  // No entry "x" was recorded, but with the directory unreadable that cannot be known, so the
  // answer is the read error and not a missing file.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(L"E:\\Backup\\Sub\\Deep\\x"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CRC), GetLastError());
  // The rest of the disc reads.
  EXPECT_TRUE(PathFileExistsW(L"E:\\Backup\\a.txt"));
}

// A rewritable disc written again: lookups see the new data, and a handle
// of the old data fails rather than read the new disc's bytes.
TEST_F(MediumFilesTest, AWriteChangesWhatTheLetterShows) {
  DriveDescription d = DiscDrive(Image({{"old.txt", "old data"}}));
  // The profile of a rewritable disc, since the drive is about to be written a second time.
  d.medium = winapi::optical::kProfileDvdPlusRw;
  ScopedDrives drives({d});
  HANDLE old_file = OpenRead(L"E:\\old.txt");
  ASSERT_NE(INVALID_HANDLE_VALUE, old_file);

  // The second image is only a source of bytes and has its own name, because E.iso is the file
  // behind the drive.
  const std::string next = zztest::ReadFileBytes(Image({{"new.txt", "new data"}}, "next.iso"));
  std::unique_ptr<winapi::optical::WriteSession> session;
  winapi::optical::WriteOptions overwrite;
  overwrite.overwrite = true;
  ASSERT_EQ(DriveResult::kOk,
            drives.drive()->BeginWrite(next.size() / 2048, overwrite, &session));
  ASSERT_EQ(DriveResult::kOk, session->Write(next.data(), next.size()));
  ASSERT_EQ(DriveResult::kOk, session->Finish(true));

  EXPECT_FALSE(PathFileExistsW(L"E:\\old.txt"));
  HANDLE new_file = OpenRead(L"E:\\NEW.TXT");
  ASSERT_NE(INVALID_HANDLE_VALUE, new_file);
  EXPECT_EQ("new data", ReadAll(new_file));
  CloseHandle(new_file);
  char byte;
  DWORD got = 0;
  // The old handle is tried after the new file has been read, so the drive already serves the new
  // disc when this must fail.
  EXPECT_FALSE(ReadFile(old_file, &byte, 1, &got, NULL));
  EXPECT_EQ(kErrorFileInvalid, GetLastError());
  CloseHandle(old_file);
}

// The reader behind a letter serves one thread at a time; threads reading
// several files at once must each get their own bytes.
TEST_F(MediumFilesTest, ThreadsReadAtTheSameTime) {
  Files files;
  // Sizes and seeds both differ, so bytes from another thread's file change the length or the
  // content and are noticed.
  for (int i = 0; i < 4; ++i) files["f" + std::to_string(i)] = Noise(100000 + i, 20 + i);
  ScopedDrives drives({DiscDrive(Image(files))});
  std::vector<std::thread> threads;
  // One slot per thread, so the counts need no lock.
  std::vector<int> good(4, 0);
  for (int i = 0; i < 4; ++i) {
    // i is copied because the loop goes on changing it; the rest is used by reference and must
    // outlive the threads, which the joins below ensure.
    threads.emplace_back([&, i] {
      const std::wstring path = L"E:\\F" + std::to_wstring(i);
      for (int round = 0; round < 20; ++round) {
        HANDLE file = OpenRead(path);
        // A failed open ends this thread early and leaves its count below 20, which the final
        // comparison reports from the main thread.
        if (file == INVALID_HANDLE_VALUE) return;
        // Adds 1 for a full match and 0 otherwise, so 20 means that every round was right.
        good[i] += ReadAll(file) == files["f" + std::to_string(i)];
        CloseHandle(file);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(std::vector<int>(4, 20), good);
}

}  // namespace
