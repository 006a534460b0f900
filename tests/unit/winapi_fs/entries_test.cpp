/*
 * Checks the Win32 calls that read attributes and that delete, create, move and copy files and
 * folders, against a real POSIX file system. The tests start from their own TempDir, set up state
 * on one side (chmod, symlink, setxattr) and look at it from the other (GetFileAttributesW and its
 * kin), or go the opposite way, so an error made alike in both directions does not cancel out.
 * File() gives the POSIX path of an entry and WinPath() the Windows path of the same entry. A
 * failing call is followed at once by GetLastError(), because a Win32 call in between could
 * replace the code.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "fs_test_util.h"
#include "test_support.h"

namespace {

using fstest::Open;
using fstest::ScopedHandle;

// Failure comes back as INVALID_FILE_ATTRIBUTES, which has all bits set. Compare the whole value,
// not a single bit, to tell a missing file from one that has the attribute.
DWORD Attributes(const zztest::TempDir& dir, const std::string& name) {
  return GetFileAttributesW(dir.WinPath(name).c_str());
}

// The mask drops the file type and keeps the permission bits along with setuid, setgid and sticky.
// A failed stat gives 0, the same as a file with mode 0000.
mode_t Mode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Support depends on the file system that holds the file, so the probe really writes an attribute.
// It stays on the file afterwards; flags 0 means create or replace, so probing twice works too.
bool HasUserXattrs(const std::string& path) {
  return setxattr(path.c_str(), "user.zztest.probe", "1", 1, 0) == 0;
}

TEST(Attributes, DerivedFromTheFileItself) {
  zztest::TempDir dir;
  zztest::WriteFileBytes(dir.File("plain"), "");
  zztest::WriteFileBytes(dir.File(".profile"), "");
  zztest::WriteFileBytes(dir.File("ro"), "");
  // 0444 takes away the owner's write bit, which is what READONLY is read from.
  chmod(dir.File("ro").c_str(), 0444);
  zztest::MakeDirs(dir.File("d"));
  zztest::MakeDirs(dir.File(".cache"));
  // A regular file with nothing recorded reports ARCHIVE, not NORMAL.
  EXPECT_EQ(Attributes(dir, "plain"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  // The leading dot alone makes a name HIDDEN; nothing was stored for this file.
  EXPECT_EQ(Attributes(dir, ".profile"),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(Attributes(dir, "ro"),
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  // Directories do not get the ARCHIVE default that files have.
  EXPECT_EQ(Attributes(dir, "d"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(Attributes(dir, ".cache"),
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(L"C:\\"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));

  // The target does not exist, so a lookup that followed the link would find nothing. The
  // attributes have to come from the link itself.
  symlink("nowhere", dir.File("dangling").c_str());
  EXPECT_TRUE(Attributes(dir, "dangling") & FILE_ATTRIBUTE_REPARSE_POINT);

  // Two kinds of absence are told apart: when the last component is missing the code is
  // ERROR_FILE_NOT_FOUND, when a folder on the way is missing it is ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(Attributes(dir, "missing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Attributes(dir, "missing\\x"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Attributes, ReadOnlyIsTheOwnersWriteBit) {
  zztest::TempDir dir;
  zztest::WriteFileBytes(dir.File("f"), "");
  // The group write bit is set here so that the two steps below show what happens to it.
  chmod(dir.File("f").c_str(), 0664);
  ASSERT_TRUE(SetFileAttributesW(dir.WinPath("f").c_str(), FILE_ATTRIBUTE_READONLY));
  // READONLY clears the write bits of owner and group alike: 0664 becomes 0444.
  EXPECT_EQ(Mode(dir.File("f")), 0444u);
  EXPECT_TRUE(Attributes(dir, "f") & FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(SetFileAttributesW(dir.WinPath("f").c_str(), FILE_ATTRIBUTE_NORMAL));
  // Clearing READONLY gives back the owner's write bit alone: 0444 becomes 0644, not the 0664 the
  // file started with.
  EXPECT_EQ(Mode(dir.File("f")), 0644u);
  EXPECT_FALSE(Attributes(dir, "f") & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(SetFileAttributesW(dir.WinPath("gone").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Attributes, HiddenSystemAndArchiveAreKeptInAnExtendedAttribute) {
  zztest::TempDir dir;
  zztest::WriteFileBytes(dir.File("f"), "");
  const std::wstring f = dir.WinPath("f");
  // The temporary folder may lie on a file system without user attributes. That case has its own
  // expected results, checked before the rest is skipped.
  if (!HasUserXattrs(dir.File("f"))) {
    // Without user attributes HIDDEN cannot be kept, but normal can be set.
    EXPECT_FALSE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_HIDDEN));
    // Refusing is part of the contract: the caller learns that HIDDEN was not stored instead of
    // getting a success that loses it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL));
    GTEST_SKIP() << "no user extended attributes in " << dir.path();
  }
  ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  // ARCHIVE was not asked for and is not reported, so a record replaces the default of a plain
  // file and is not merged with it.
  EXPECT_EQ(GetFileAttributesW(f.c_str()),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  // getxattr writes no terminator. The zeroed buffer, together with a size one short of it, keeps
  // the value a valid C string.
  char value[32] = {};
  ASSERT_GT(getxattr(dir.File("f").c_str(), "user.zarazod.attributes", value, sizeof value - 1), 0);
  // The record is text, eight hex digits after 0x: HIDDEN is 0x2 and SYSTEM is 0x4, together 0x6.
  EXPECT_STREQ(value, "0x00000006");

  ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL));
  // NORMAL reads back as NORMAL and not as the ARCHIVE default, so it differs from having no
  // record.
  EXPECT_EQ(GetFileAttributesW(f.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  // ARCHIVE alone is what a file without a record reports: the record goes.
  ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_ARCHIVE));
  // A negative result means the attribute cannot be read, here because the call above removed it.
  EXPECT_LT(getxattr(dir.File("f").c_str(), "user.zarazod.attributes", value, sizeof value), 0);
  EXPECT_EQ(GetFileAttributesW(f.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));

  // A record that makes no sense counts as none.
  setxattr(dir.File("f").c_str(), "user.zarazod.attributes", "junk", 4, 0);
  // "junk" does not parse as a number, so the file reports the same ARCHIVE as one without a
  // record.
  EXPECT_EQ(GetFileAttributesW(f.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));

  // New files take HIDDEN and SYSTEM from CreateFileW, plus ARCHIVE.
  ScopedHandle created = Open(dir.WinPath("h"), GENERIC_WRITE, 0, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(created.valid());
  BY_HANDLE_FILE_INFORMATION info;
  // The attributes are read through the handle that is still open. It was opened with share mode
  // 0, so this check does not depend on a second open of the file.
  ASSERT_TRUE(GetFileInformationByHandle(created.get(), &info));
  EXPECT_EQ(info.dwFileAttributes,
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
}

TEST(Entries, DeleteFileRefusesReadOnlyFilesAndDirectories) {
  zztest::TempDir dir;
  zztest::WriteFileBytes(dir.File("ro"), "");
  // POSIX lets a file be unlinked whatever its own mode, since the folder's permissions decide.
  // The refusal expected below therefore has to come from the READONLY attribute.
  chmod(dir.File("ro").c_str(), 0444);
  zztest::MakeDirs(dir.File("d"));
  zztest::WriteFileBytes(dir.File("f"), "");
  EXPECT_FALSE(DeleteFileW(dir.WinPath("ro").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // A directory gives the same code as a read-only file; RemoveDirectoryW is the call for
  // directories.
  EXPECT_FALSE(DeleteFileW(dir.WinPath("d").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(dir.WinPath("none").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The file was created as "f", so this also shows that deletion finds a name typed in another
  // case.
  EXPECT_TRUE(DeleteFileW(dir.WinPath("F").c_str()));
  EXPECT_FALSE(zztest::FileExists(dir.File("f")));
  // Once READONLY is cleared the same file can be deleted, which ties the first refusal to the
  // attribute.
  ASSERT_TRUE(SetFileAttributesW(dir.WinPath("ro").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(dir.WinPath("ro").c_str()));
}

TEST(Entries, CreateAndRemoveDirectories) {
  zztest::TempDir dir;
  const std::wstring d = dir.WinPath("d");
  ASSERT_TRUE(CreateDirectoryW(d.c_str(), nullptr));
  // "D" counts as the existing "d" although the file system below could hold both names.
  EXPECT_FALSE(CreateDirectoryW(dir.WinPath("D").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Missing parents are not created on the way.
  EXPECT_FALSE(CreateDirectoryW(dir.WinPath("no\\d").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  zztest::WriteFileBytes(dir.File("d/f"), "");
  // A regular file takes the name just as a directory does, and the error is the same.
  EXPECT_FALSE(CreateDirectoryW(dir.WinPath("d\\f").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  // The file made above is still inside, so this must run before it is deleted.
  EXPECT_FALSE(RemoveDirectoryW(d.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  // The path exists but is a file, which has its own code, apart from the one for a missing name.
  EXPECT_FALSE(RemoveDirectoryW(dir.WinPath("d\\f").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(RemoveDirectoryW(dir.WinPath("none").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(DeleteFileW(dir.WinPath("d\\f").c_str()));
  {
    // Win32 opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. The share mode leaves out
    // FILE_SHARE_DELETE, so removal has to fail while the handle lives. The block closes it before
    // the last RemoveDirectoryW.
    ScopedHandle open = Open(d, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS);
    EXPECT_FALSE(RemoveDirectoryW(d.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  EXPECT_TRUE(RemoveDirectoryW(d.c_str()));
  EXPECT_FALSE(zztest::FileExists(dir.File("d")));
}

TEST(Entries, MoveFileExRenamesReplacesAndChangesCase) {
  zztest::TempDir dir;
  zztest::WriteFileBytes(dir.File("a"), "A");
  zztest::WriteFileBytes(dir.File("b"), "B");
  zztest::MakeDirs(dir.File("d"));
  const std::wstring a = dir.WinPath("a");
  const std::wstring b = dir.WinPath("b");
  // Without MOVEFILE_REPLACE_EXISTING an existing target stops the move, and "a" and "b" stay as
  // they are for the steps below.
  EXPECT_FALSE(MoveFileExW(a.c_str(), b.c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The replace flag does not extend to directories: a file cannot take the place of "d".
  EXPECT_FALSE(MoveFileExW(a.c_str(), dir.WinPath("d").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(MoveFileExW(dir.WinPath("x").c_str(), dir.WinPath("y").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(MoveFileExW(a.c_str(), dir.WinPath("no\\a").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // From here on the moves succeed and build on one another: "a" goes over "b", then that file is
  // renamed twice.
  ASSERT_TRUE(MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(zztest::ReadFileBytes(dir.File("b")), "A");
  ASSERT_TRUE(MoveFileExW(b.c_str(), dir.WinPath("B.TXT").c_str(), 0));
  // The source is typed in lower case and found as "B.TXT". The target differs from it by case
  // alone, so it must not count as an existing file, even with flags 0.
  ASSERT_TRUE(MoveFileExW(dir.WinPath("b.txt").c_str(), dir.WinPath("B.txt").c_str(), 0));
  // The listing comes from the POSIX side, so it shows the exact case on disk and proves that no
  // second file was left behind.
  EXPECT_EQ(zztest::ListDir(dir.path()), (std::vector<std::string>{"B.txt", "d"}));
  ASSERT_TRUE(MoveFileExW(dir.WinPath("d").c_str(), dir.WinPath("e").c_str(), 0));
  EXPECT_TRUE(zztest::FileExists(dir.File("e")));
}

// A folder on another file system than the test folder, when there is one.
std::string OtherFileSystemDir(const std::string& here) {
  struct stat mine;
  struct stat shm;
  // Different st_dev values mean different file systems, where a plain rename cannot work. An
  // empty result covers both a failed stat and a shared device.
  if (stat(here.c_str(), &mine) != 0 || stat("/dev/shm", &shm) != 0 ||
      mine.st_dev == shm.st_dev) {
    return "";
  }
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array. The
  // returned string holds a copy; the caller removes the folder.
  char pattern[] = "/dev/shm/zztest.XXXXXX";
  return mkdtemp(pattern) ? pattern : "";
}

TEST(Entries, MoveAcrossFileSystemsNeedsCopyAllowed) {
  zztest::TempDir dir;
  std::string other = OtherFileSystemDir(dir.path());
  if (other.empty()) GTEST_SKIP() << "no second file system to move to";
  zztest::WriteFileBytes(dir.File("f"), "payload");
  const std::wstring from = dir.WinPath("f");
  const std::wstring to = zztest::ToWindowsPath(other + "/f");
  // The plain attempt must leave the source in place, because the next call moves the same file.
  EXPECT_FALSE(MoveFileExW(from.c_str(), to.c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
  // With MOVEFILE_COPY_ALLOWED the move may become a copy followed by deleting the source, so both
  // ends are checked.
  EXPECT_TRUE(MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED));
  EXPECT_FALSE(zztest::FileExists(dir.File("f")));
  EXPECT_EQ(zztest::ReadFileBytes(other + "/f"), "payload");
  // This folder does not belong to the TempDir and is removed by hand. The file goes first because
  // rmdir accepts only an empty folder.
  unlink((other + "/f").c_str());
  rmdir(other.c_str());
}

TEST(Entries, CopyFileCopiesBytesTimesAndAttributes) {
  zztest::TempDir dir;
  zztest::WriteFileBytes(dir.File("src"), "content");
  // A time far in the past for access and modification, so that a copy stamped with the current
  // time cannot pass by accident.
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, dir.File("src").c_str(), times, 0);
  chmod(dir.File("src").c_str(), 0444);
  const std::wstring src = dir.WinPath("src");
  const std::wstring dst = dir.WinPath("dst");
  // TRUE means fail if the target exists; "dst" does not exist yet, so the copy goes ahead.
  ASSERT_TRUE(CopyFileW(src.c_str(), dst.c_str(), TRUE));
  EXPECT_EQ(zztest::ReadFileBytes(dir.File("dst")), "content");
  struct stat st;
  ASSERT_EQ(stat(dir.File("dst").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  // The mode 0444 of the source carries over. The overwrite attempt below relies on it.
  EXPECT_TRUE(Attributes(dir, "dst") & FILE_ATTRIBUTE_READONLY);

  // The code is ERROR_FILE_EXISTS here, whereas MoveFileExW reports ERROR_ALREADY_EXISTS for a
  // taken name.
  EXPECT_FALSE(CopyFileW(src.c_str(), dst.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_FALSE(CopyFileW(src.c_str(), dst.c_str(), FALSE));  // dst is read-only now
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(CopyFileW(dir.WinPath("none").c_str(), dst.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  zztest::MakeDirs(dir.File("d"));
  // Copying a directory is refused, and the check after it makes sure no empty target was left.
  EXPECT_FALSE(CopyFileW(dir.WinPath("d").c_str(), dir.WinPath("d2").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(zztest::FileExists(dir.File("d2")));
}

}  // namespace
