// SHCreateStreamOnFileEx: opening modes and their errors, share modes
// against handles, and Read, Seek, Stat and Write on the stream.
#include <shlwapi.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include <winapi/com_ptr.h>
#include <winapi/native_file.h>

#include "test_support.h"

namespace {

using winapi::ComPtr;

// Every test gets its own temporary directory, so file names can repeat between tests without
// meeting.
class StreamOnFileTest : public ::testing::Test {
 protected:
  HRESULT Open(const std::string& name, DWORD mode, BOOL create,
               ComPtr<IStream>* stream) {
    // Whatever the caller's pointer held is released before the call, so after a failed open it
    // does not still show an earlier stream.
    return SHCreateStreamOnFileEx(dir_.WinPath(name).c_str(), mode,
                                  FILE_ATTRIBUTE_NORMAL, create, nullptr,
                                  stream->ReleaseAndGetAddressOf());
  }
  zztest::TempDir dir_;
};

TEST_F(StreamOnFileTest, ReadsSeeksAndStatsAFile) {
  zztest::WriteFileBytes(dir_.File("data.bin"), "0123456789");
  ComPtr<IStream> stream;
  ASSERT_EQ(Open("data.bin", STGM_READ | STGM_SHARE_DENY_NONE, FALSE, &stream),
            S_OK);
  char buffer[16] = {};
  ULONG read = 0;
  ASSERT_EQ(stream->Read(buffer, 4, &read), S_OK);
  EXPECT_EQ(std::string(buffer, read), "0123");

  LARGE_INTEGER move;
  ULARGE_INTEGER at;
  // Three back from the end of ten bytes is offset 7, which leaves "789" to read.
  move.QuadPart = -3;
  ASSERT_EQ(stream->Seek(move, STREAM_SEEK_END, &at), S_OK);
  EXPECT_EQ(at.QuadPart, 7u);
  // Asks for 16 bytes with 3 left: a short read is still S_OK, and only the count tells. The
  // buffer keeps older bytes behind it, so the string is built from that count.
  ASSERT_EQ(stream->Read(buffer, sizeof buffer, &read), S_OK);
  EXPECT_EQ(std::string(buffer, read), "789");
  // At the end: success with nothing.
  ASSERT_EQ(stream->Read(buffer, sizeof buffer, &read), S_OK);
  EXPECT_EQ(read, 0u);

  move.QuadPart = -1;
  // A target before the start of the file is refused, and so is an origin that is none of set,
  // current and end (0, 1 and 2).
  EXPECT_EQ(stream->Seek(move, STREAM_SEEK_SET, &at), STG_E_INVALIDFUNCTION);
  move.QuadPart = 0;
  EXPECT_EQ(stream->Seek(move, 7, &at), STG_E_INVALIDFUNCTION);

  STATSTG stat;
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
  EXPECT_EQ(stat.cbSize.QuadPart, 10u);
  // The mode comes back as it was given to the open, share bits included.
  EXPECT_EQ(stat.grfMode, static_cast<DWORD>(STGM_READ | STGM_SHARE_DENY_NONE));
  ASSERT_NE(stat.pwcsName, nullptr);
  EXPECT_EQ(std::wstring(stat.pwcsName), L"data.bin");
  // The name is allocated for the caller, who frees it. The next Stat reuses the structure, so it
  // must set the field to null and not leave the freed pointer there.
  CoTaskMemFree(stat.pwcsName);
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.pwcsName, nullptr);

  EXPECT_EQ(stream->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
}

TEST_F(StreamOnFileTest, CreationFollowsModeAndFlag) {
  // STGM_CREATE replaces an existing file whatever the flag says. Without it the flag decides:
  // TRUE makes a new file and refuses an existing one, FALSE only opens what is there.
  struct Case {
    bool exists;
    DWORD mode;
    BOOL create;
    HRESULT expected;
    const char* content_after;  // nullptr: no file
  } cases[] = {
      {true, STGM_READ, FALSE, S_OK, "old"},
      {false, STGM_READ, FALSE, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
       nullptr},
      {true, STGM_WRITE, TRUE, HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), "old"},
      {false, STGM_WRITE, TRUE, S_OK, ""},
      {true, STGM_WRITE | STGM_CREATE, FALSE, S_OK, ""},
      {false, STGM_READWRITE | STGM_CREATE, FALSE, S_OK, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // Each case works on a name of its own, f0 to f5, so no case sees a file left by another.
    const std::string name = "f" + std::to_string(n++);
    if (c.exists) zztest::WriteFileBytes(dir_.File(name), "old");
    ComPtr<IStream> stream;
    EXPECT_EQ(Open(name, c.mode, c.create, &stream), c.expected);
    EXPECT_EQ(static_cast<bool>(stream), SUCCEEDED(c.expected));
    // The stream is closed before the file is looked at, so the content is what remains after it.
    stream = nullptr;
    if (c.content_after) {
      EXPECT_EQ(zztest::ReadFileBytes(dir_.File(name)), c.content_after);
    } else {
      EXPECT_FALSE(zztest::FileExists(dir_.File(name)));
    }
  }
}

TEST_F(StreamOnFileTest, WritesThroughAWritableStream) {
  ComPtr<IStream> stream;
  ASSERT_EQ(Open("out.bin", STGM_READWRITE | STGM_CREATE, FALSE, &stream), S_OK);
  ULONG written = 0;
  ASSERT_EQ(stream->Write("hello", 5, &written), S_OK);
  EXPECT_EQ(written, 5u);
  ULARGE_INTEGER size;
  size.QuadPart = 3;
  // Cuts the five bytes written down to three, which leaves "hel" in the file.
  ASSERT_EQ(stream->SetSize(size), S_OK);
  stream = nullptr;
  EXPECT_EQ(zztest::ReadFileBytes(dir_.File("out.bin")), "hel");
}

TEST_F(StreamOnFileTest, ShareModesMeetOpenHandles) {
  zztest::WriteFileBytes(dir_.File("shared.bin"), "abc");
  ComPtr<IStream> reader;
  ASSERT_EQ(Open("shared.bin", STGM_READ | STGM_SHARE_DENY_WRITE, FALSE,
                 &reader),
            S_OK);
  // Another reader is fine, a writer is not.
  HANDLE second = CreateFileW(dir_.WinPath("shared.bin").c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  CloseHandle(second);
  ComPtr<IStream> writer;
  // The new stream denies nothing itself; the reader's DENY_WRITE alone is what refuses it.
  EXPECT_EQ(Open("shared.bin", STGM_WRITE | STGM_SHARE_DENY_NONE, FALSE,
                 &writer),
            HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));

  ComPtr<IStream> exclusive;
  // The reader has to go first: an exclusive open fails while any other open of the file exists.
  reader = nullptr;
  ASSERT_EQ(Open("shared.bin", STGM_READ | STGM_SHARE_EXCLUSIVE, FALSE,
                 &exclusive),
            S_OK);
  ComPtr<IStream> blocked;
  // Even a reader that would share everything is kept out while the exclusive stream lives.
  EXPECT_EQ(Open("shared.bin", STGM_READ | STGM_SHARE_DENY_NONE, FALSE,
                 &blocked),
            HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
}

// The port's own question: the descriptor a reading stream stands on, to be
// read at offsets without moving the stream; none for a stream that may not
// read.
TEST_F(StreamOnFileTest, AReadingStreamOffersItsFilesDescriptor) {
  zztest::WriteFileBytes(dir_.File("data.bin"), "0123456789");
  ComPtr<IStream> stream;
  ASSERT_EQ(Open("data.bin", STGM_READ, FALSE, &stream), S_OK);
  ComPtr<winapi::INativeFileStream> native;
  ASSERT_EQ(stream->QueryInterface(winapi::IID_INativeFileStream,
                                   native.GetVoidAddressOf()),
            S_OK);
  const int fd = native->NativeReadDescriptor();
  ASSERT_GE(fd, 0);
  char buffer[4] = {};
  // Three bytes from offset 5 are "567". pread leaves the file position alone, so the stream's own
  // Read below still starts at 0 and gives "01".
  ASSERT_EQ(pread(fd, buffer, 3, 5), 3);
  EXPECT_EQ(std::string(buffer, 3), "567");
  ULONG read = 0;
  ASSERT_EQ(stream->Read(buffer, 2, &read), S_OK);
  EXPECT_EQ(std::string(buffer, read), "01");

  ComPtr<IStream> writer;
  // The reading stream is still open, so this also shows that a mode without share bits does not
  // shut out a writer.
  ASSERT_EQ(Open("data.bin", STGM_WRITE, FALSE, &writer), S_OK);
  native = nullptr;
  ASSERT_EQ(writer->QueryInterface(winapi::IID_INativeFileStream,
                                   native.GetVoidAddressOf()),
            S_OK);
  // The writer still answers for the interface; only the descriptor is withheld, so callers have
  // to test for -1 and not just for a failed query.
  EXPECT_EQ(native->NativeReadDescriptor(), -1);
  EXPECT_EQ(winapi::NativeReadDescriptor(INVALID_HANDLE_VALUE), -1);
}

TEST_F(StreamOnFileTest, BadArgumentsAndDirectoriesAreRefused) {
  // Starts as a non-null dummy, so the null check below proves that the failing call itself
  // cleared the pointer.
  IStream* stream = reinterpret_cast<IStream*>(1);
  EXPECT_EQ(SHCreateStreamOnFileEx(nullptr, STGM_READ, 0, FALSE, nullptr,
                                   &stream),
            E_INVALIDARG);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(SHCreateStreamOnFileEx(dir_.WinPath("x").c_str(), STGM_READ, 0,
                                   FALSE, nullptr, nullptr),
            E_INVALIDARG);
  // The access modes are values and not flags: WRITE | READWRITE is 1 | 2 = 3, which is no mode at
  // all.
  EXPECT_EQ(SHCreateStreamOnFileEx(dir_.WinPath("x").c_str(),
                                   STGM_WRITE | STGM_READWRITE, 0, TRUE,
                                   nullptr, &stream),
            E_INVALIDARG);
  // Any failure code will do for a directory, but the out pointer must again be null.
  EXPECT_TRUE(FAILED(SHCreateStreamOnFileEx(dir_.WinPath().c_str(), STGM_READ,
                                            0, FALSE, nullptr, &stream)));
  EXPECT_EQ(stream, nullptr);
}

}  // namespace
