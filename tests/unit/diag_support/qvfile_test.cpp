/*
 * Drives CQVFile against real files in a temporary directory, on closed, open and failing objects.
 * An object is given a path, Open turns it into a handle, and Read, Write and Seek work on that
 * handle until Close or the destructor ends it. Calls return 1 or 0, GetSize returns the size or
 * -1, and the reason for a failure is read from m_error.m_code. Existence, size and information
 * can also be asked of an object that is not open.
 */
#include <zarazod/qvfile.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace qvlib {
namespace {

// Each test gets its own directory, so names such as a.bin do not collide between tests.
class CQVFileTest : public ::testing::Test {
 protected:
  std::wstring Path(const char* name) const { return dir_.WinPath(name); }
  zztest::TempDir dir_;
};

// Null gives code 160, while empty and overlong paths share 123. The limit is 65535 characters:
// that length is accepted, one more is refused, and the refused call leaves the path stored before
// it in place.
TEST_F(CQVFileTest, SetPathRejectsNullEmptyAndOverlongPaths) {
  CQVFile file;
  EXPECT_EQ(0, file.SetPath(nullptr));
  EXPECT_EQ(160u, file.m_error.m_code);
  EXPECT_EQ(160u, GetLastError());
  EXPECT_EQ(0, file.SetPath(L""));
  EXPECT_EQ(123u, file.m_error.m_code);
  const std::wstring longest(65535, L'a');
  EXPECT_EQ(1, file.SetPath(longest.c_str()));
  // A successful call resets the code left by the failure before it.
  EXPECT_EQ(0u, file.m_error.m_code);
  EXPECT_EQ(0, file.SetPath((longest + L"a").c_str()));
  EXPECT_EQ(123u, file.m_error.m_code);
  EXPECT_EQ(longest, std::wstring(file.m_strPath.GetString()));
}

// Having a path is not enough for Read, Write and Seek: without a handle they give 114. Close
// reports a missing handle with a different code, 6.
TEST_F(CQVFileTest, ClosedFileCodes) {
  CQVFile file(Path("a.bin").c_str());
  EXPECT_EQ(INVALID_HANDLE_VALUE, file.m_hFile);
  char buffer[4];
  DWORD count = 0;
  LONGLONG offset = 0;
  EXPECT_EQ(0, file.Read(buffer, sizeof buffer, &count));
  EXPECT_EQ(114u, file.m_error.m_code);
  EXPECT_EQ(0, file.Write(buffer, sizeof buffer, &count));
  EXPECT_EQ(114u, file.m_error.m_code);
  EXPECT_EQ(0, file.Seek(offset, FILE_BEGIN));
  EXPECT_EQ(114u, file.m_error.m_code);
  EXPECT_EQ(114u, GetLastError());
  EXPECT_EQ(0, file.Close());
  EXPECT_EQ(6u, file.m_error.m_code);
}

TEST_F(CQVFileTest, WriteSeekReadRoundTrip) {
  CQVFile file(Path("a.bin").c_str());
  ASSERT_EQ(1, file.Open(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_EQ(0u, file.m_error.m_code);
  DWORD written = 0;
  ASSERT_EQ(1, file.Write("0123456789", 10, &written));
  EXPECT_EQ(10u, written);
  // The offset goes in as a distance and comes out as a position: -4 from the end of 10 bytes is
  // 6.
  LONGLONG offset = -4;
  ASSERT_EQ(1, file.Seek(offset, FILE_END));
  EXPECT_EQ(6, offset);  // the new position comes back
  char buffer[8] = {};
  DWORD read = 0;
  // Eight bytes are asked for but only four remain after position 6. A short read counts as
  // success, so callers must look at the count.
  ASSERT_EQ(1, file.Read(buffer, sizeof buffer, &read));
  EXPECT_EQ(4u, read);
  EXPECT_EQ("6789", std::string(buffer, read));
  EXPECT_EQ(10, file.GetSize());

  // The read left the position at 10, so going back 20 would land before the start of the file.
  offset = -20;
  EXPECT_EQ(0, file.Seek(offset, FILE_CURRENT));
  EXPECT_NE(0u, file.m_error.m_code);
  EXPECT_EQ(-20, offset);  // unchanged on failure

  EXPECT_EQ(1, file.Close());
  EXPECT_EQ(0, file.IsOpen());
  EXPECT_EQ("0123456789", zztest::ReadFileBytes(dir_.File("a.bin")));
}

TEST_F(CQVFileTest, ReadIntoMemoryThatCannotBeWritten) {
  zztest::WriteFileBytes(dir_.File("a.bin"), "data");
  CQVFile file(Path("a.bin").c_str());
  ASSERT_EQ(1, file.Open(GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         0, nullptr));
  // The array is constant, so storing into it has to come back as code 111 and not bring the
  // process down. A null buffer gives the same code.
  static const char kConstant[16] = "read-only data";
  DWORD read = 77;
  EXPECT_EQ(0, file.Read(const_cast<char*>(kConstant), 4, &read));
  EXPECT_EQ(111u, file.m_error.m_code);
  EXPECT_EQ(0, file.Read(nullptr, 4, &read));
  EXPECT_EQ(111u, file.m_error.m_code);
}

TEST_F(CQVFileTest, OpenFailureKeepsTheSystemCode) {
  CQVFile file(Path("missing.bin").c_str());
  EXPECT_EQ(0, file.Open(GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(2u, file.m_error.m_code);
  EXPECT_EQ(0, file.IsOpen());
  EXPECT_EQ(0, file.Exists());
  // A missing file gives -1, which keeps it apart from an empty file, whose size is 0.
  EXPECT_EQ(-1, file.GetSize());
  BY_HANDLE_FILE_INFORMATION info;
  EXPECT_EQ(0, file.GetInformation(&info));
  EXPECT_EQ(2u, file.m_error.m_code);
}

TEST_F(CQVFileTest, OpenAgainClosesTheFirstHandle) {
  CQVFile file(Path("a.bin").c_str());
  ASSERT_EQ(1, file.Open(GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  // Without sharing, a second handle would be refused while the first one
  // is still open.
  ASSERT_EQ(1, file.Open(GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(1, file.Close());
}

TEST_F(CQVFileTest, ClosedFileQueriesOpenForTheCall) {
  zztest::WriteFileBytes(dir_.File("a.bin"), std::string(1234, 'x'));
  zztest::MakeDirs(dir_.File("sub"));
  CQVFile file(Path("a.bin").c_str());
  EXPECT_EQ(1, file.Exists());
  EXPECT_EQ(1234, file.GetSize());
  BY_HANDLE_FILE_INFORMATION info = {};
  ASSERT_EQ(1, file.GetInformation(&info));
  EXPECT_EQ(1234u, info.nFileSizeLow);
  EXPECT_EQ(0u, info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  // The queries above used handles of their own and left m_hFile closed, so they do not change
  // whether Read or Write may be called.
  EXPECT_EQ(0, file.IsOpen());  // nothing stays open

  // Directories answer the same queries as files and are told apart by their attribute bit.
  CQVFile directory(Path("sub").c_str());
  EXPECT_EQ(1, directory.Exists());
  ASSERT_EQ(1, directory.GetInformation(&info));
  EXPECT_NE(0u, info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);

  EXPECT_EQ(0, file.GetInformation(nullptr));
  EXPECT_EQ(160u, file.m_error.m_code);
  // An object that never got a path reports the same code as an empty path.
  CQVFile unnamed;
  EXPECT_EQ(0, unnamed.GetInformation(&info));
  EXPECT_EQ(123u, unnamed.m_error.m_code);
}

TEST_F(CQVFileTest, DestructorClosesAnOpenHandle) {
  {
    CQVFile file(Path("a.bin").c_str());
    ASSERT_EQ(1,
              file.Open(GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  }
  // Had the handle leaked, its share mode would still refuse this open.
  CQVFile again(Path("a.bin").c_str());
  EXPECT_EQ(1,
            again.Open(GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
}

TEST_F(CQVFileTest, SizeOfOpenAndClosedEntries) {
  zztest::MakeDirs(dir_.File("sub"));
  CQVFile file(Path("a.bin").c_str());
  ASSERT_EQ(1, file.Open(GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  EXPECT_EQ(0, file.GetSize());
  ASSERT_EQ(1, file.Write("12345", 5, nullptr));
  EXPECT_EQ(5, file.GetSize());
  EXPECT_EQ(0u, file.m_error.m_code);
  // Closed while another handle keeps others from reading: the query fails.
  CQVFile other(Path("a.bin").c_str());
  // The first handle was opened with share mode 0, so the query's own open is refused with a
  // sharing violation, code 32. The same object gets its answer once that handle is closed.
  EXPECT_EQ(-1, other.GetSize());
  EXPECT_EQ(32u, other.m_error.m_code);
  file.Close();
  EXPECT_EQ(5, other.GetSize());
  CQVFile directory(Path("sub").c_str());
  // A directory has size 0, not the -1 of a failed query.
  EXPECT_EQ(0, directory.GetSize());
  CQVFile missing(Path("none").c_str());
  EXPECT_EQ(-1, missing.GetSize());
  EXPECT_EQ(2u, missing.m_error.m_code);
}

}  // namespace
}  // namespace qvlib
