// The plumbing every port stream inherits: seeking at the limits of a
// 64-bit position, and CopyTo against targets that fail or take less than
// they are given.
#include <string.h>

#include <memory>
#include <mutex>
#include <string>

#include <objbase.h>
#include <winapi/com_ptr.h>
#include <winapi/memory_stream.h>
#include <winapi/stream_base.h>

#include <gtest/gtest.h>

namespace {

using winapi::ComPtr;

// Tests the Seek, CopyTo and Clone that a stream inherits from StreamBase, using a small stream
// over a string. The string and its mutex sit together in one shared block, so clones see the same
// bytes and use the same lock. The test stream supplies reading, writing, size and cloning, and
// can be told to accept only part of a write or to answer with an error. The tests then check
// results, positions and byte counts, including those of refused or shortened operations.
struct Bytes {
  std::mutex mutex;
  std::string text;
};

// Reads `text`; each Write takes at most `take` bytes and then answers
// `answer` (so a target can fail, or quietly take less).
class TestStream final : public winapi::StreamBase {
 public:
  // The base is initialised first and takes the mutex from `bytes` before the pointer is moved
  // into bytes_. Holding that pointer keeps the mutex alive as long as the stream.
  TestStream(std::shared_ptr<Bytes> bytes, uint64_t position, ULONG take = ~0u,
             HRESULT answer = S_OK)
      : StreamBase(bytes->mutex, position), bytes_(std::move(bytes)), take_(take),
        answer_(answer) {}

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t size = bytes_->text.size();
    ULONG count = 0;
    if (position_ < size) {
      // Gives the smaller of what is left and what was asked: at position 8 of 10 bytes, a request
      // for 5 yields 2. At or past the end the count stays 0 and the result is still S_OK.
      count = static_cast<ULONG>(size - position_ < cb ? size - position_ : cb);
      memcpy(pv, bytes_->text.data() + position_, count);
      position_ += count;
    }
    if (pcbRead) *pcbRead = count;
    return S_OK;
  }
  // Appends to the end and neither uses nor moves position_. The accepted bytes are stored and
  // reported even when answer_ is an error, so a failing target can still have taken some.
  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const ULONG count = cb < take_ ? cb : take_;
    bytes_->text.append(static_cast<const char*>(pv), count);
    if (pcbWritten) *pcbWritten = count;
    return answer_;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }

 private:
  ~TestStream() override = default;
  // Takes no lock, unlike Read and Write, because the mutex is not recursive; the caller must
  // already hold it.
  uint64_t SizeLocked() const override { return bytes_->text.size(); }
  // Passes on the same shared block, so the clone works on the same bytes under the same mutex.
  // The limits are copied too, and the new stream's first reference goes to the caller.
  IStream* CloneAt(uint64_t position) override {
    return new TestStream(bytes_, position, take_, answer_);
  }

  const std::shared_ptr<Bytes> bytes_;
  const ULONG take_;
  const HRESULT answer_;
};

ComPtr<IStream> Over(const std::string& text, ULONG take = ~0u, HRESULT answer = S_OK) {
  auto bytes = std::make_shared<Bytes>();
  bytes->text = text;
  ComPtr<IStream> stream;
  // Attach takes over the reference the new stream starts with; adding another would leak the
  // stream.
  stream.Attach(new TestStream(std::move(bytes), 0, take, answer));
  return stream;
}

LARGE_INTEGER At(LONGLONG value) {
  LARGE_INTEGER at;
  at.QuadPart = value;
  return at;
}

TEST(StreamBase, SeekRefusesTargetsOutsideTheRangeAndStays) {
  ComPtr<IStream> stream = Over("0123456789");
  ASSERT_EQ(stream->Seek(At(4), STREAM_SEEK_SET, nullptr), S_OK);
  struct Case {
    LONGLONG move;
    DWORD origin;
    HRESULT expected;
    ULONGLONG position;
  } cases[] = {
      {INT64_MAX, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 4},  // would wrap
      {INT64_MAX, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 4},
      {INT64_MIN, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 4},
      {-5, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 4},
      {INT64_MAX, STREAM_SEEK_SET, S_OK, INT64_MAX},
      {-10, STREAM_SEEK_END, S_OK, 0},
      {0, STREAM_SEEK_END + 1, STG_E_INVALIDFUNCTION, 0},
  };
  // The cases run in order on one stream that starts at 4. From there -5 would be -1, and
  // INT64_MAX more would pass the signed range, so both are refused. INT64_MAX itself is accepted
  // as a position though the data ends at 10, and -10 from the end then gives 0.
  for (const Case& c : cases) {
    EXPECT_EQ(stream->Seek(At(c.move), c.origin, nullptr), c.expected)
        << c.move << " from " << c.origin;
    ULARGE_INTEGER position;
    ASSERT_EQ(stream->Seek(At(0), STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position.QuadPart, c.position) << c.move << " from " << c.origin;
  }
}

TEST(StreamBase, CopyToStopsWhereTheTargetDoes) {
  struct Case {
    const char* name;
    ULONG take;
    HRESULT answer;
    HRESULT expected;
    ULONGLONG written;
  } cases[] = {
      {"takes all", ~0u, S_OK, S_OK, 10},
      // Taking less without failing would silently drop the rest.
      {"takes less", 4, S_OK, STG_E_MEDIUMFULL, 4},
      {"fails", 3, STG_E_WRITEFAULT, STG_E_WRITEFAULT, 3},
  };
  for (const Case& c : cases) {
    ComPtr<IStream> source = Over("0123456789");
    ComPtr<IStream> target = Over("", c.take, c.answer);
    ULARGE_INTEGER want, read, written;
    want.QuadPart = ~0ull;  // everything
    // The read count is 10 in each case because the bytes had left the source before the target
    // fell short, while the written count is what the target took. With a limit of 4 and S_OK,
    // CopyTo itself has to turn the shortfall into an error.
    EXPECT_EQ(source->CopyTo(target.Get(), want, &read, &written), c.expected) << c.name;
    EXPECT_EQ(read.QuadPart, 10u) << c.name;
    EXPECT_EQ(written.QuadPart, c.written) << c.name;
  }

  ComPtr<IStream> source = Over("0123456789");
  ULARGE_INTEGER want, read, written;
  want.QuadPart = 5;
  // The null target is refused before anything is read, and the read count is set to 0 even so.
  EXPECT_EQ(source->CopyTo(nullptr, want, &read, &written), STG_E_INVALIDPOINTER);
  EXPECT_EQ(read.QuadPart, 0u);
  // A clone shares the lock: copying into it must not hold the lock
  // across the target's Write.
  ComPtr<IStream> clone;
  // Two bytes are left from position 8. The target's Write appends them, so the shared text grows
  // from 10 to 12.
  ASSERT_EQ(source->Seek(At(8), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(source->Clone(clone.GetAddressOf()), S_OK);
  want.QuadPart = 2;
  EXPECT_EQ(source->CopyTo(clone.Get(), want, &read, &written), S_OK);
  EXPECT_EQ(written.QuadPart, 2u);
  ULARGE_INTEGER end;
  ASSERT_EQ(clone->Seek(At(0), STREAM_SEEK_END, &end), S_OK);
  EXPECT_EQ(end.QuadPart, 12u);
}

}  // namespace
