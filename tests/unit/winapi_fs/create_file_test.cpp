/*
 * Checks how the Win32 file calls behave on top of a POSIX file system: which opens succeed, which
 * last error they leave, and what the resulting handle may do. Each test works in its own
 * temporary folder, prepares files by their POSIX paths, opens them by their Windows paths, and
 * often checks the outcome from the POSIX side again. The last error is one value that later calls
 * may overwrite, so it is read soon after the call under test. Handles count too: share modes and
 * pending deletions last as long as a handle is open, so the points where a handle is reset are
 * part of the test.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "fs_test_util.h"
#include "test_support.h"

namespace {

using fstest::Open;
using fstest::ScopedHandle;

// One row of the table below. An empty `content_after` means an empty file, which is not the same
// as nullptr, where no file may exist.
struct DispositionCase {
  DWORD disposition;
  bool exists;
  bool succeeds;
  DWORD last_error;
  const char* content_after;  // nullptr: no file afterwards
};

// Covers the five dispositions, each with and without an existing file. CREATE_ALWAYS and
// OPEN_ALWAYS succeed on an existing file and still report ERROR_ALREADY_EXISTS, which is how a
// caller learns that the file was there before.
TEST(CreateFile, DispositionsGiveTheirResultsAndLastErrors) {
  const DispositionCase cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  for (const DispositionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition
                                    << " exists " << c.exists);
    // A new folder for each row, so that a file made by one row cannot count as existing in the
    // next.
    zztest::TempDir dir;
    if (c.exists) zztest::WriteFileBytes(dir.File("f"), "old");
    // A value no row expects. Rows that end in ERROR_SUCCESS thus prove that a successful open
    // resets the last error and doesn't merely leave it alone.
    SetLastError(12345);
    ScopedHandle file = Open(dir.WinPath("f"), GENERIC_READ | GENERIC_WRITE, 0,
                             c.disposition);
    EXPECT_EQ(file.valid(), c.succeeds);
    EXPECT_EQ(GetLastError(), c.last_error);
    file.Reset();
    if (c.content_after) {
      EXPECT_EQ(zztest::ReadFileBytes(dir.File("f")), c.content_after);
    } else {
      EXPECT_FALSE(zztest::FileExists(dir.File("f")));
    }
  }
}

// A process may hold far more handles than POSIX's usual soft limit of
// descriptors: opening past it raises the limit to the hard one.
TEST(CreateFile, HandlesPastTheSoftDescriptorLimitStillOpen) {
  // Kept so that the limit can be put back at the end; it applies to the whole process, other
  // tests included.
  struct rlimit was;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
  // The 200 handles and the descriptors already in use must fit under the hard limit, which the
  // test cannot count on raising.
  if (was.rlim_max != RLIM_INFINITY && was.rlim_max < 400) {
    GTEST_SKIP() << "the hard limit of descriptors is below 400";
  }
  zztest::TempDir dir;
  for (int i = 0; i < 200; ++i) zztest::WriteFileBytes(dir.File("f" + std::to_string(i)), "x");
  struct rlimit low = was;
  // Only the soft limit drops. With 64 descriptors allowed, the 200 opens must run into it, and
  // the hard limit stays high enough for raising it again.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  // Holds all handles at once; if each were closed after its check, the limit would never be
  // reached.
  std::vector<ScopedHandle> open;
  for (int i = 0; i < 200; ++i) {
    open.push_back(Open(dir.WinPath("f" + std::to_string(i)), GENERIC_READ, FILE_SHARE_READ,
                        OPEN_EXISTING));
    ASSERT_TRUE(open.back().valid()) << i << " error " << GetLastError();
  }
  open.clear();
  setrlimit(RLIMIT_NOFILE, &was);
}

TEST(CreateFile, MissingParentIsPathNotFound) {
  zztest::TempDir dir;
  // A plain file used as a folder must give the same error as a missing folder, whether the call
  // would create or only open.
  zztest::WriteFileBytes(dir.File("plain"), "");
  const std::wstring paths[] = {dir.WinPath("no\\f"), dir.WinPath("plain\\f")};
  for (const std::wstring& path : paths) {
    for (DWORD disposition : {CREATE_NEW, OPEN_EXISTING, OPEN_ALWAYS}) {
      ScopedHandle file = Open(path, GENERIC_WRITE, 0, disposition);
      EXPECT_FALSE(file.valid());
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND))
          << zztest::Utf8(path) << " " << disposition;
    }
  }
  // Bad arguments and paths that no volume serves.
  EXPECT_FALSE(Open(dir.WinPath("f"), GENERIC_READ, 0, 0).valid());
  // Zero is not one of the dispositions, so the call fails on its arguments.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(Open(L"Q:\\x", GENERIC_READ, 0, OPEN_EXISTING).valid());
  // Each kind of unusable path has its own error: an unknown drive letter is a path not found, the
  // device name for a volume a file not found, and a network share a bad network path.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(Open(L"\\\\.\\C:", GENERIC_READ, 0, OPEN_EXISTING).valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(Open(L"\\\\host\\share\\f", GENERIC_READ, 0, OPEN_EXISTING).valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_NETPATH));
}

// Opening a folder takes FILE_FLAG_BACKUP_SEMANTICS even when no access is asked for. With the
// flag, reading is allowed and writing is not. The creating dispositions then differ:
// CREATE_ALWAYS is denied, CREATE_NEW finds the name taken, and OPEN_ALWAYS opens the folder.
TEST(CreateFile, DirectoriesNeedBackupSemanticsAndNeverOpenForWriting) {
  zztest::TempDir dir;
  zztest::MakeDirs(dir.File("d"));
  const std::wstring path = dir.WinPath("d");
  struct Case {
    DWORD access;
    DWORD disposition;
    DWORD flags;
    DWORD error;  // ERROR_SUCCESS: opens
  } cases[] = {
      {0, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
      {GENERIC_READ, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
      {0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, ERROR_SUCCESS},
      {GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, ERROR_SUCCESS},
      {GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, ERROR_ACCESS_DENIED},
      {0, CREATE_ALWAYS, FILE_FLAG_BACKUP_SEMANTICS, ERROR_ACCESS_DENIED},
      {0, CREATE_NEW, FILE_FLAG_BACKUP_SEMANTICS, ERROR_FILE_EXISTS},
      {0, OPEN_ALWAYS, FILE_FLAG_BACKUP_SEMANTICS, ERROR_ALREADY_EXISTS},
  };
  for (const Case& c : cases) {
    ScopedHandle handle = Open(path, c.access, FILE_SHARE_READ, c.disposition, c.flags);
    // Saved at once, before the checks and their messages can disturb it.
    DWORD error = GetLastError();
    // ERROR_ALREADY_EXISTS also goes with a valid handle, as in the OPEN_ALWAYS row.
    bool opens = c.error == ERROR_SUCCESS || c.error == ERROR_ALREADY_EXISTS;
    EXPECT_EQ(handle.valid(), opens) << c.access << " " << c.disposition;
    EXPECT_EQ(error, c.error) << c.access << " " << c.disposition;
  }
  ScopedHandle handle =
      Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(handle.get(), &info));
  EXPECT_TRUE(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  char byte;
  // Not zero, so that the last check shows that the failed ReadFile itself set the count to 0.
  DWORD read = 7;
  EXPECT_FALSE(ReadFile(handle.get(), &byte, 1, &read, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  EXPECT_EQ(read, 0u);
}

// A handle opened with no access rights may ask about the file but not touch its content. The
// figures it reports are compared with what stat gives for the same file.
TEST(CreateFile, NoAccessRightsReadInformationOnly) {
  zztest::TempDir dir;
  zztest::WriteFileBytes(dir.File("f"), "12345");
  // Not even root may read it: the information must still be there.
  chmod(dir.File("f").c_str(), 0);
  ScopedHandle file = Open(dir.WinPath("f"), 0, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  ASSERT_TRUE(file.valid());
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(file.get(), &info));
  struct stat st;
  ASSERT_EQ(stat(dir.File("f").c_str(), &st), 0);
  EXPECT_EQ(info.nFileSizeLow, 5u);
  EXPECT_EQ(info.nFileSizeHigh, 0u);
  // The 64-bit file index is the inode number, split into a low and a high half.
  EXPECT_EQ(info.nFileIndexLow, static_cast<DWORD>(st.st_ino));
  EXPECT_EQ(info.nFileIndexHigh, static_cast<DWORD>(static_cast<uint64_t>(st.st_ino) >> 32));
  EXPECT_EQ(info.nNumberOfLinks, 1u);
  // The serial number has only 32 bits, so both halves of the device number are combined by
  // exclusive or.
  EXPECT_EQ(info.dwVolumeSerialNumber,
            static_cast<DWORD>(st.st_dev ^ (static_cast<uint64_t>(st.st_dev) >> 32)));
  // Mode 0 has no write permission, and that is what the read-only attribute reflects.
  EXPECT_TRUE(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  uint64_t ticks = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                   info.ftLastWriteTime.dwLowDateTime;
  // FILETIME counts steps of 100 ns from 1601 and POSIX counts from 1970; the constant is the
  // distance between them in those steps. A time of 1 s and 500 ns after 1970 becomes 10000000 + 5
  // plus the constant.
  EXPECT_EQ(ticks, static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000 +
                       st.st_mtim.tv_nsec / 100 + 116444736000000000ULL);

  char byte;
  DWORD count = 0;
  EXPECT_FALSE(ReadFile(file.get(), &byte, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(WriteFile(file.get(), "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  LARGE_INTEGER size;
  // The size is information and not content, so it stays available where reading and writing were
  // just denied.
  ASSERT_TRUE(GetFileSizeEx(file.get(), &size));
  EXPECT_EQ(size.QuadPart, 5);
}

// Walks one handle through the seek calls, whose later steps depend on the position left by
// earlier ones, and then checks what a handle without write access is refused.
TEST(CreateFile, ReadWriteSeekAndTruncate) {
  zztest::TempDir dir;
  ScopedHandle file = Open(dir.WinPath("f"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_TRUE(file.valid());
  ASSERT_TRUE(fstest::WriteAll(file.get(), "hello world"));

  LARGE_INTEGER move;
  LARGE_INTEGER position;
  move.QuadPart = -5;
  // Eleven bytes less five is position 6, where "world" begins.
  ASSERT_TRUE(SetFilePointerEx(file.get(), move, &position, FILE_END));
  EXPECT_EQ(position.QuadPart, 6);
  EXPECT_EQ(fstest::ReadAll(file.get()), "world");
  // At the end: success with nothing read.
  char buffer[4];
  // Preset to a value the call must replace: at the end of the file ReadFile succeeds and reports
  // 0 bytes.
  DWORD read = 99;
  EXPECT_TRUE(ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(read, 0u);

  move.QuadPart = -1;
  EXPECT_FALSE(SetFilePointerEx(file.get(), move, &position, FILE_BEGIN));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  move.QuadPart = -100;
  EXPECT_FALSE(SetFilePointerEx(file.get(), move, &position, FILE_CURRENT));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  move.QuadPart = 0;
  // A move by 0 from the current position only asks where the handle stands. After ReadAll that is
  // the end, 11, and the two refused seeks have not changed it.
  ASSERT_TRUE(SetFilePointerEx(file.get(), move, &position, FILE_CURRENT));
  EXPECT_EQ(position.QuadPart, 11) << "a failed seek leaves the position";
  // 7 is none of the three move methods.
  EXPECT_FALSE(SetFilePointerEx(file.get(), move, &position, 7));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  EXPECT_EQ(SetFilePointer(file.get(), 5, nullptr, FILE_BEGIN), 5u);
  // The call has to clear the error left by the refused seek above. SetFilePointer returns only
  // the low 32 bits, where INVALID_SET_FILE_POINTER can also be a true position, so callers tell
  // the two apart by the last error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // Cuts at the current position, so "hello world" becomes "hello".
  ASSERT_TRUE(SetEndOfFile(file.get()));
  DWORD high = 77;
  EXPECT_EQ(GetFileSize(file.get(), &high), 5u);
  EXPECT_EQ(high, 0u);
  // Six back from position 5 would be -1.
  EXPECT_EQ(SetFilePointer(file.get(), -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));

  // Beyond 4 GiB: only with the high part.
  LONG high_move = 1;
  // High part 1 and low part 2 make position 4294967298. The call returns the low half and writes
  // the high half back.
  EXPECT_EQ(SetFilePointer(file.get(), 2, &high_move, FILE_BEGIN), 2u);
  EXPECT_EQ(high_move, 1);
  // Even a query fails when the position needs more than 32 bits and there is nowhere to put the
  // upper half.
  EXPECT_EQ(SetFilePointer(file.get(), 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  EXPECT_TRUE(FlushFileBuffers(file.get()));
  file.Reset();
  // Still five bytes: moving the position far past the end without writing doesn't make the file
  // longer.
  EXPECT_EQ(zztest::ReadFileBytes(dir.File("f")), "hello");

  ScopedHandle reader = Open(dir.WinPath("f"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  // Changing the size, flushing and writing all need write access, and this handle has only
  // GENERIC_READ.
  EXPECT_FALSE(SetEndOfFile(reader.get()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(FlushFileBuffers(reader.get()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  DWORD written = 0;
  EXPECT_FALSE(WriteFile(reader.get(), "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// FILE_APPEND_DATA without the general right to write ties each write to the end of the file,
// wherever the position is.
TEST(CreateFile, AppendOnlyHandlesWriteAtTheEnd) {
  zztest::TempDir dir;
  zztest::WriteFileBytes(dir.File("log"), "abc");
  ScopedHandle file = Open(dir.WinPath("log"), FILE_APPEND_DATA, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_TRUE(file.valid());
  // Moves to the start on purpose. If the write honoured the position, "def" would replace "abc".
  SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN);
  ASSERT_TRUE(fstest::WriteAll(file.get(), "def"));
  file.Reset();
  EXPECT_EQ(zztest::ReadFileBytes(dir.File("log")), "abcdef");
}

// POSIX doesn't hold root to a file's permission bits, so the refusal cannot be left to the
// system's own open; it has to follow from the read-only attribute.
TEST(CreateFile, ReadOnlyFilesRefuseWritingEvenToRoot) {
  zztest::TempDir dir;
  zztest::WriteFileBytes(dir.File("ro"), "keep");
  chmod(dir.File("ro").c_str(), 0444);
  // Two of these dispositions would empty the file. They must be refused before anything is cut,
  // and the read of "keep" below shows that they were.
  for (DWORD disposition : {OPEN_EXISTING, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
    EXPECT_FALSE(Open(dir.WinPath("ro"), GENERIC_WRITE, 0, disposition).valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << disposition;
  }
  // Deleting counts as a change too, so delete-on-close is refused although only read access is
  // asked for.
  EXPECT_FALSE(Open(dir.WinPath("ro"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                    FILE_FLAG_DELETE_ON_CLOSE)
                   .valid());
  ScopedHandle reader = Open(dir.WinPath("ro"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_TRUE(reader.valid());
  EXPECT_EQ(fstest::ReadAll(reader.get()), "keep");

  // Created read-only: this handle may still write, as on Windows.
  ScopedHandle fresh = Open(dir.WinPath("new"), GENERIC_WRITE, 0, CREATE_NEW,
                            FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(fstest::WriteAll(fresh.get(), "x"));
  fresh.Reset();
  // The attribute given at creation stays with the file after the handle that could still write is
  // gone.
  EXPECT_TRUE(GetFileAttributesW(dir.WinPath("new").c_str()) & FILE_ATTRIBUTE_READONLY);
}

// Deletion is tied to the file and not to the handle that asked for it: the first handle closes
// and the file stays until the second one does. In between, the file still exists but accepts no
// further opens.
TEST(CreateFile, DeleteOnCloseRemovesTheFileWithItsLastHandle) {
  zztest::TempDir dir;
  ScopedHandle first = Open(dir.WinPath("tmp"), GENERIC_WRITE, FILE_SHARE_DELETE | FILE_SHARE_READ,
                            CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_TRUE(first.valid());
  // Opens that do not share delete conflict with it.
  EXPECT_FALSE(Open(dir.WinPath("tmp"), GENERIC_READ, FILE_SHARE_WRITE, OPEN_EXISTING).valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Shares everything, which the first handle's write access and pending deletion both require,
  // and asks only for reading, which the first handle shares.
  ScopedHandle second = Open(dir.WinPath("tmp"), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
  ASSERT_TRUE(second.valid());
  first.Reset();
  EXPECT_TRUE(zztest::FileExists(dir.File("tmp")));
  // Waiting for its deletion, the file takes no new handle.
  EXPECT_FALSE(Open(dir.WinPath("tmp"), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING)
                   .valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The last handle goes, and the file with it.
  second.Reset();
  EXPECT_FALSE(zztest::FileExists(dir.File("tmp")));
}

TEST(CreateFile, FileTimesRoundTrip) {
  zztest::TempDir dir;
  ScopedHandle file = Open(dir.WinPath("t"), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_NEW);
  ASSERT_TRUE(file.valid());
  FILETIME when;
  // The added 1234567 steps are 0.1234567 s beyond a whole second. A conversion that kept only
  // milliseconds or microseconds would lose the last digits and fail the comparison.
  uint64_t ticks = 132000000000000000ULL + 1234567;  // 2019, odd 100 ns
  when.dwLowDateTime = static_cast<DWORD>(ticks);
  when.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  // A null pointer leaves that time out of the call; here it is the creation time, which is not
  // asked for below either.
  ASSERT_TRUE(SetFileTime(file.get(), nullptr, &when, &when));
  FILETIME access;
  FILETIME write;
  ASSERT_TRUE(GetFileTime(file.get(), nullptr, &access, &write));
  EXPECT_EQ(write.dwLowDateTime, when.dwLowDateTime);
  EXPECT_EQ(write.dwHighDateTime, when.dwHighDateTime);
  EXPECT_EQ(access.dwLowDateTime, when.dwLowDateTime);

  // The first handle has write access, so this one must share writing to be opened at all.
  ScopedHandle reader = Open(dir.WinPath("t"), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_TRUE(reader.valid());
  // Setting times is a change to the file and needs more than GENERIC_READ.
  EXPECT_FALSE(SetFileTime(reader.get(), nullptr, nullptr, &when));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(CreateFile, HandlesAreClosedOnExecAndFailCleanlyWhenStale) {
  zztest::TempDir dir;
  std::vector<bool> before(1024);
  // Notes which of the first 1024 descriptors are in use, since F_GETFD fails on a closed one.
  // Those opened by the test runner are then not mistaken for the handle's own.
  for (int fd = 0; fd < 1024; ++fd) before[fd] = fcntl(fd, F_GETFD) >= 0;
  ScopedHandle file = Open(dir.WinPath("f"), GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_TRUE(file.valid());
  int opened = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    int flags = fcntl(fd, F_GETFD);
    if (flags < 0 || before[fd]) continue;
    ++opened;
    // Without this flag a program started through exec would inherit the open file.
    EXPECT_TRUE(flags & FD_CLOEXEC) << fd;
  }
  // One open file takes exactly one descriptor; a second one would be a leak.
  EXPECT_EQ(opened, 1);
  // Keeps the bare value after its owner has closed it. Writing through it and closing it again
  // must both fail with an error instead of reaching some other object.
  HANDLE stale = file.get();
  file.Reset();
  DWORD written = 0;
  EXPECT_FALSE(WriteFile(stale, "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(stale));
}

}  // namespace

namespace {

// Share modes belong to the file and not to the name used to open it. Another letter case and a
// symbolic link, in either case, all have to meet the lock of the first handle, which shares
// nothing.
TEST(CreateFile, EverySpellingOfAFileMeetsTheSameShareModes) {
  zztest::TempDir dir;
  zztest::WriteFileBytes(dir.File("Data"), "old");
  ASSERT_EQ(symlink("Data", dir.File("alias").c_str()), 0);
  ScopedHandle first = Open(dir.WinPath("Data"), GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_TRUE(first.valid());
  for (const char* spelling : {"Data", "DATA", "alias", "ALIAS"}) {
    EXPECT_FALSE(Open(dir.WinPath(spelling), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING).valid())
        << spelling;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << spelling;
  }
  first.Reset();
  // Truncates and writes through the link, spelled in the other case. The new content must arrive
  // in "Data" itself, not in a second file or in place of the link.
  ScopedHandle writer = Open(dir.WinPath("ALIAS"), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ, TRUNCATE_EXISTING);
  ASSERT_TRUE(writer.valid());
  ASSERT_TRUE(fstest::WriteAll(writer.get(), "new"));
  writer.Reset();
  EXPECT_EQ(zztest::ReadFileBytes(dir.File("Data")), "new");
  // Truncating needs the right to write, whatever else the handle may do.
  EXPECT_FALSE(Open(dir.WinPath("Data"), GENERIC_READ, 0, TRUNCATE_EXISTING).valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The content is unchanged, so the refusal came before the file was emptied.
  EXPECT_EQ(zztest::ReadFileBytes(dir.File("Data")), "new");
}

// A link to a folder follows the same rules as the folder: it needs the backup flag and is never
// opened for writing. A link whose target is missing reports a file not found, although the link
// itself exists.
TEST(CreateFile, LinksToDirectoriesAndDanglingLinks) {
  zztest::TempDir dir;
  zztest::MakeDirs(dir.File("d"));
  ASSERT_EQ(symlink("d", dir.File("dlink").c_str()), 0);
  ASSERT_EQ(symlink("missing", dir.File("dangling").c_str()), 0);
  struct Case {
    const char* name;
    DWORD access;
    DWORD disposition;
    DWORD flags;
    DWORD error;  // ERROR_SUCCESS: opens
  } cases[] = {
      {"dlink", GENERIC_READ, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
      {"dlink", 0, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
      {"dlink", GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, ERROR_ACCESS_DENIED},
      {"dlink", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, ERROR_SUCCESS},
      {"DLINK", 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, ERROR_SUCCESS},
      {"dangling", GENERIC_READ, OPEN_EXISTING, 0, ERROR_FILE_NOT_FOUND},
      {"dangling", GENERIC_READ | GENERIC_WRITE, TRUNCATE_EXISTING, 0, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.access << " " << c.disposition);
    ScopedHandle handle = Open(dir.WinPath(c.name), c.access, FILE_SHARE_READ, c.disposition, c.flags);
    EXPECT_EQ(handle.valid(), c.error == ERROR_SUCCESS);
    // Compared only for rows that must fail; what a successful open leaves as last error is
    // checked in the dispositions test.
    if (c.error != ERROR_SUCCESS) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    if (handle.valid()) {
      BY_HANDLE_FILE_INFORMATION info;
      ASSERT_TRUE(GetFileInformationByHandle(handle.get(), &info));
      // The attributes come from the folder behind the link.
      EXPECT_TRUE(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    }
  }
}

}  // namespace
