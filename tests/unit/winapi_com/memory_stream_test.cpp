// Streams over memory: the IStream contract callers of image and document
// streams rely on.
#include <string.h>

#include <string>

#include <objbase.h>
#include <winapi/com_ptr.h>
#include <winapi/memory_stream.h>

#include <gtest/gtest.h>

namespace {

using winapi::ComPtr;

// Checks streams kept in memory and the text form of GUIDs. Each stream test drives one stream
// through a chain of reads, writes and seeks, so an expected position or content depends on the
// calls before it. Small helpers build the 64-bit offset that Seek takes and read from the current
// position into a string. Clones are expected to share bytes but keep their own positions, and the
// GUID test covers buffer sizes, malformed text and ownership of allocated strings.
LARGE_INTEGER At(LONGLONG value) {
  LARGE_INTEGER at;
  at.QuadPart = value;
  return at;
}

// Makes a single Read from the current position and trims the result to the count reported, so it
// returns at most `max` bytes and moves the stream on.
std::string ReadAll(IStream* stream, ULONG max = 1024) {
  std::string bytes(max, '\0');
  ULONG got = 0;
  EXPECT_EQ(stream->Read(&bytes[0], max, &got), S_OK);
  bytes.resize(got);
  return bytes;
}

TEST(MemoryStream, ReadWriteSeekAndGrowth) {
  ComPtr<IStream> stream;
  ASSERT_EQ(winapi::CreateMemoryStream("hello", 5, stream.GetAddressOf()),
            S_OK);
  EXPECT_EQ(ReadAll(stream.Get(), 3), "hel");
  EXPECT_EQ(ReadAll(stream.Get()), "lo");
  EXPECT_EQ(ReadAll(stream.Get()), "") << "at the end: 0 bytes and S_OK";

  // Writing past the end leaves zeros in the gap.
  ULARGE_INTEGER position;
  // Two past the end of 5 bytes is 7. The one-byte write there makes the size 8, with bytes 5 and
  // 6 as the gap.
  ASSERT_EQ(stream->Seek(At(2), STREAM_SEEK_END, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 7u);
  ULONG written = 0;
  EXPECT_EQ(stream->Write("!", 1, &written), S_OK);
  EXPECT_EQ(written, 1u);
  ASSERT_EQ(stream->Seek(At(0), STREAM_SEEK_SET, nullptr), S_OK);
  // The length is given because the text holds zero bytes that would otherwise end it early.
  EXPECT_EQ(ReadAll(stream.Get()), std::string("hello\0\0!", 8));

  struct Case {
    LONGLONG move;
    DWORD origin;
    HRESULT expected;
    ULONGLONG position;
  } seeks[] = {
      {-1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 8},
      {-9, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 8},
      {-3, STREAM_SEEK_CUR, S_OK, 5},
      {100, STREAM_SEEK_SET, S_OK, 100},
      {0, 3, STG_E_INVALIDFUNCTION, 100},
  };
  // The cases are chained, each starting where the last one left the stream. The first starts at
  // 8: -9 from the end would be -1 and is refused, -3 from the current position gives 5. Origin 3
  // is none of the three defined ones.
  for (const Case& c : seeks) {
    EXPECT_EQ(stream->Seek(At(c.move), c.origin, nullptr), c.expected)
        << c.move << " from " << c.origin;
    // Moving by 0 from the current position reads the position without changing it.
    ASSERT_EQ(stream->Seek(At(0), STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position.QuadPart, c.position) << "a refused seek stays";
  }

  STATSTG stat;
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
  EXPECT_EQ(stat.cbSize.QuadPart, 8u);
  EXPECT_EQ(stat.pwcsName, nullptr);
  ULARGE_INTEGER size;
  size.QuadPart = 3;
  EXPECT_EQ(stream->SetSize(size), S_OK);
  // The seeks above left the position at 100, far past the new end, so it is set back before
  // reading.
  ASSERT_EQ(stream->Seek(At(0), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(ReadAll(stream.Get()), "hel");
  EXPECT_EQ(stream->LockRegion(size, size, LOCK_WRITE), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream->Commit(STGC_DEFAULT), S_OK);
}

TEST(MemoryStream, ClonesShareBytesNotPositions) {
  ComPtr<IStream> stream;
  // With a null handle the stream allocates its own memory, and TRUE has it freed with the last
  // release.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf()), S_OK);
  stream->Write("abcdef", 6, nullptr);
  ASSERT_EQ(stream->Seek(At(2), STREAM_SEEK_SET, nullptr), S_OK);
  ComPtr<IStream> clone;
  ASSERT_EQ(stream->Clone(clone.GetAddressOf()), S_OK);
  // The clone starts at the position of its source, 2, and reads to the end at 6 without moving
  // the source.
  EXPECT_EQ(ReadAll(clone.Get()), "cdef");
  // Written at the clone's position 6, the bytes lengthen the shared contents to 8; the source is
  // still at 2 and so reads six bytes.
  clone->Write("XY", 2, nullptr);
  EXPECT_EQ(ReadAll(stream.Get()), "cdefXY");

  // CopyTo moves what the source has left into the target.
  ComPtr<IStream> target;
  ASSERT_EQ(winapi::CreateMemoryStream(nullptr, 0, target.GetAddressOf()), S_OK);
  ASSERT_EQ(stream->Seek(At(1), STREAM_SEEK_SET, nullptr), S_OK);
  ULARGE_INTEGER want, read, written;
  want.QuadPart = 3;
  EXPECT_EQ(stream->CopyTo(target.Get(), want, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 3u);
  EXPECT_EQ(written.QuadPart, 3u);
  // The copy left the target's position behind the three bytes written, so it is rewound before
  // reading.
  target->Seek(At(0), STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(ReadAll(target.Get()), "bcd");

  ComPtr<ISequentialStream> sequential;
  EXPECT_EQ(stream.As(IID_ISequentialStream, &sequential), S_OK);
  ComPtr<IDispatch> none;
  EXPECT_EQ(stream.As(IID_IDispatch, &none), E_NOINTERFACE);
  EXPECT_FALSE(none);
  IStream* unused = nullptr;
  // The address of a local is not a global memory handle, and the call must refuse it.
  int block = 0;
  EXPECT_EQ(CreateStreamOnHGlobal(&block, TRUE, &unused), E_INVALIDARG);
  EXPECT_EQ(stream->Read(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
}

TEST(GuidText, RoundTripAndRefusals) {
  // A GUID in braces takes 38 characters, so 39 leaves room for the null. The returned count
  // includes it, and a buffer of 38 gives 0.
  wchar_t text[39];
  EXPECT_EQ(StringFromGUID2(IID_IConnectionPointContainer, text, 39), 39);
  EXPECT_STREQ(text, L"{B196B284-BAB4-101A-B69C-00AA00341D07}");
  EXPECT_EQ(StringFromGUID2(IID_IUnknown, text, 38), 0);
  CLSID parsed;
  EXPECT_EQ(CLSIDFromString(L"{b196b284-bab4-101a-b69c-00aa00341d07}", &parsed),
            S_OK);
  EXPECT_TRUE(IsEqualGUID(parsed, IID_IConnectionPointContainer));
  // The refused texts lack braces, hold a G that is no hex digit, have a hyphen in the wrong
  // place, or are empty. CLSIDFromString clears its output on refusal, and IIDFromString reports
  // the same texts with a different error.
  for (const wchar_t* bad :
       {L"B196B284-BAB4-101A-B69C-00AA00341D07", L"{B196B284-BAB4-101A-B69C-00AA00341D0G}",
        L"{B196B284BAB4-101A-B69C-00AA00341D07-}", L""}) {
    EXPECT_EQ(CLSIDFromString(bad, &parsed), CO_E_CLASSSTRING);
    EXPECT_TRUE(IsEqualGUID(parsed, GUID_NULL));
    EXPECT_EQ(IIDFromString(bad, &parsed), E_INVALIDARG);
  }
  LPOLESTR allocated = nullptr;
  ASSERT_EQ(StringFromCLSID(CLSID_StdGlobalInterfaceTable, &allocated), S_OK);
  EXPECT_STREQ(allocated, L"{00000323-0000-0000-C000-000000000046}");
  // StringFromCLSID allocates the text with the COM allocator, so it must be freed with the
  // matching call.
  CoTaskMemFree(allocated);
}

}  // namespace
