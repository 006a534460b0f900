// CQVCustomStream: a stream that only collects what is written.
#include "platform/qvcustomstream.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace qvlib {
namespace {

// A new stream starts with one reference, held by its creator, so the single Release at the end
// returns 0.
TEST(CQVCustomStream, UnwrittenStreamHasNoBufferAndReadsNothing) {
  auto* stream = new CQVCustomStream();
  EXPECT_EQ(1, stream->m_refCount);
  EXPECT_EQ(nullptr, stream->m_pBuffer);
  EXPECT_EQ(0u, stream->m_cbSize);
  char buffer[4] = {'x', 'x', 'x', 'x'};
  ULONG read = 99;
  // Reading an empty stream succeeds with zero bytes. The count starts at 99, so a 0 afterwards
  // was stored by Read, and the 'x' still in the buffer shows that nothing was copied.
  EXPECT_EQ(S_OK, stream->Read(buffer, sizeof buffer, &read));
  EXPECT_EQ(0u, read);
  EXPECT_EQ('x', buffer[0]);
  EXPECT_EQ(S_OK, stream->Read(buffer, sizeof buffer, nullptr));
  EXPECT_EQ(0u, stream->Release());
}

TEST(CQVCustomStream, WritesAppendIntoOneExactBlock) {
  auto* stream = new CQVCustomStream();
  ULONG written = 0;
  ASSERT_EQ(S_OK, stream->Write("abc", 3, &written));
  EXPECT_EQ(3u, written);
  // HeapSize gives the size of the block itself, so it must equal the bytes written, with no spare
  // room: 3 here, then 3 + 5 = 8 after the second write.
  EXPECT_EQ(3u, HeapSize(GetProcessHeap(), 0, stream->m_pBuffer));
  ASSERT_EQ(S_OK, stream->Write("defgh", 5, nullptr));
  ASSERT_EQ(8u, stream->m_cbSize);
  EXPECT_EQ(8u, HeapSize(GetProcessHeap(), 0, stream->m_pBuffer));
  EXPECT_EQ("abcdefgh", std::string(reinterpret_cast<char*>(stream->m_pBuffer), 8));
  // Nothing to write changes nothing; missing data is refused.
  EXPECT_EQ(S_OK, stream->Write(nullptr, 0, &written));
  // The count still held 3 from the first write, so even an empty write has to store its own 0.
  EXPECT_EQ(0u, written);
  EXPECT_EQ(STG_E_INVALIDPOINTER, stream->Write(nullptr, 1, &written));
  EXPECT_EQ(8u, stream->m_cbSize);
  stream->Release();
}

// Each successful QueryInterface adds a reference: 1 from creation plus 3 makes 4, and AddRef
// makes 5. The loop then expects 4, 3, 2 and 1, which leaves one reference for the last Release.
TEST(CQVCustomStream, InterfacesAndReferences) {
  auto* stream = new CQVCustomStream();
  for (const IID* iid : {&IID_IUnknown, &IID_IStream, &IID_ISequentialStream}) {
    void* out = nullptr;
    ASSERT_EQ(S_OK, stream->QueryInterface(*iid, &out));
    EXPECT_EQ(static_cast<IStream*>(stream), out);
  }
  EXPECT_EQ(4, stream->m_refCount);
  // Starts non-null, so the check below proves that a refused interface clears the pointer.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, stream->QueryInterface(IID_IClassFactory, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(E_POINTER, stream->QueryInterface(IID_IStream, nullptr));
  // The result 5 also shows that neither failed query took a reference.
  EXPECT_EQ(5u, stream->AddRef());
  for (ULONG left = 4; left > 0; --left) EXPECT_EQ(left, stream->Release());
  EXPECT_EQ(0u, stream->Release());  // deleted here; ASan sees any misuse
}

TEST(CQVCustomStream, OtherOperations) {
  auto* stream = new CQVCustomStream();
  stream->Write("12345", 5, nullptr);
  ULARGE_INTEGER position;
  position.QuadPart = 77;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  // A move of zero from the start reports 5, the number of bytes held, and not 0.
  EXPECT_EQ(S_OK, stream->Seek(zero, STREAM_SEEK_SET, &position));
  EXPECT_EQ(5u, position.QuadPart);
  EXPECT_EQ(S_OK, stream->Seek(zero, STREAM_SEEK_SET, nullptr));
  // A caller frees pwcsName after Stat: it must never hold stray bytes.
  STATSTG stat;
  memset(&stat, 0xCD, sizeof stat);
  EXPECT_EQ(S_OK, stream->Stat(&stat, STATFLAG_DEFAULT));
  EXPECT_EQ(nullptr, stat.pwcsName);
  EXPECT_EQ(5u, stat.cbSize.QuadPart);
  EXPECT_EQ(S_OK, stream->Stat(nullptr, STATFLAG_NONAME));
  ULARGE_INTEGER size{};
  IStream* clone = nullptr;
  EXPECT_EQ(E_NOTIMPL, stream->SetSize(size));
  EXPECT_EQ(E_NOTIMPL, stream->CopyTo(nullptr, size, nullptr, nullptr));
  EXPECT_EQ(E_NOTIMPL, stream->Commit(0));
  EXPECT_EQ(E_NOTIMPL, stream->Revert());
  EXPECT_EQ(E_NOTIMPL, stream->LockRegion(size, size, 0));
  EXPECT_EQ(E_NOTIMPL, stream->UnlockRegion(size, size, 0));
  EXPECT_EQ(E_NOTIMPL, stream->Clone(&clone));
  // None of the refused calls may change what was collected.
  EXPECT_EQ(5u, stream->m_cbSize);
  stream->Release();
}

}  // namespace
}  // namespace qvlib
