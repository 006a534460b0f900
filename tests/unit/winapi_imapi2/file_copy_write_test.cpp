// Write from a file stream of ours, whose blocks the drive copies straight
// from the file: the same image, progress and endings as the same bytes
// read through IStream::Read, and the way back to Read where the copy
// cannot go.
#include <imapi2.h>
#include <imapi2fs.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <tuple>

#include <winapi/native_file.h>

#include "imapi2_fixture.h"

// After the Windows headers: fcntl.h's LOCK_ macros would rename IStream's
// lock types.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zzimapi2 {
namespace {

using winapi::INativeFileStream;

// Relays to a file stream, counting Reads. It offers the file's descriptor
// only when `native`, so that one file is written both ways; `descriptor`
// (when not -2) is offered instead of the file's, and `claim_extra` bytes
// more than the file holds are claimed by Stat.
class RelayStream final : public ReadOnlyStream<IStream>, public INativeFileStream {
 public:
  RelayStream(IStream* inner, bool native) : inner_(inner), native_(native) {}
  int reads = 0;
  int descriptor = -2;
  uint64_t claim_extra = 0;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStream) ||
        IsEqualIID(riid, IID_ISequentialStream)) {
      *ppv = static_cast<IStream*>(this);
    } else if (native_ && IsEqualIID(riid, winapi::IID_INativeFileStream)) {
      *ppv = static_cast<INativeFileStream*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // Lives on the test's stack; the writer's references are not its life.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  int STDMETHODCALLTYPE NativeReadDescriptor() override {
    if (descriptor != -2) return descriptor;
    ComPtr<INativeFileStream> file;
    if (FAILED(inner_->QueryInterface(winapi::IID_INativeFileStream,
                                      file.GetVoidAddressOf()))) {
      return -1;
    }
    return file->NativeReadDescriptor();
  }
  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* read) override {
    ++reads;
    return inner_->Read(pv, cb, read);
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin,
                    ULARGE_INTEGER* position) override {
    return inner_->Seek(move, origin, position);
  }
  STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override {
    const HRESULT hr = inner_->Stat(stat, flags);
    if (SUCCEEDED(hr)) stat->cbSize.QuadPart += claim_extra;
    return hr;
  }

 private:
  IStream* const inner_;
  const bool native_;
};

// What a write left: its answer, the reports, the medium and its image.
struct Outcome {
  HRESULT hr = E_FAIL;
  std::vector<std::tuple<int, LONG, LONG, LONG, LONG, LONG>> reports;
  optical::MediumState state = optical::MediumState::kBlank;
  uint64_t used = 0;
  std::string image;
  int reads = 0;
};

class FileCopyWriteTest : public Imapi2Test {
 protected:
  ComPtr<IStream> OpenFile(const std::string& name) {
    ComPtr<IStream> stream;
    EXPECT_EQ(SHCreateStreamOnFileEx(dir_.WinPath(name).c_str(),
                                     STGM_READ | STGM_SHARE_DENY_NONE,
                                     FILE_ATTRIBUTE_NORMAL, FALSE, nullptr,
                                     stream.GetAddressOf()),
              S_OK);
    return stream;
  }

  // Writes `relay` to `drive` (installed alone), closing the medium; with
  // `cancel_at`, a handler cancels at the first report at or past it.
  Outcome Burn(const optical::DriveDescription& drive, RelayStream* relay,
               LONG cancel_at = -1, bool overwrite = false) {
    optical::Machine::Get().Clear();
    Install({drive});
    Outcome outcome;
    ComPtr<IDiscRecorder2> recorder = Recorder();
    ComPtr<IDiscFormat2Data> format = Format(recorder.Get());
    if (!format) return outcome;
    auto* sink = new DispatchOnlySink();
    Advise(format.Get(), sink);
    sink->on_update = [&](const Report& r, IDispatch*) {
      if (cancel_at >= 0 &&
          r.action == IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA &&
          r.last_written_lba >= cancel_at) {
        format->CancelWrite();
        cancel_at = -1;
      }
    };
    format->put_ForceMediaToBeClosed(VARIANT_TRUE);
    if (overwrite) format->put_ForceOverwrite(VARIANT_TRUE);
    outcome.hr = format->Write(relay);
    for (const Report& r : sink->reports) {
      outcome.reports.emplace_back(r.action, r.sector_count,
                                   r.last_written_lba, r.elapsed,
                                   r.remaining, r.total);
    }
    sink->Release();
    const optical::MediumInfo medium =
        optical::Machine::Get().Drives()[0]->Medium();
    outcome.state = medium.state;
    outcome.used = medium.used;
    if (zztest::FileExists(drive.image)) {
      outcome.image = zztest::ReadFileBytes(drive.image);
    }
    outcome.reads = relay->reads;
    return outcome;
  }

  // A blank DVD-R with an image of its own.
  optical::DriveDescription NewDvd() {
    optical::DriveDescription drive = Dvd();
    drive.image = dir_.File("medium" + std::to_string(++media_) + ".iso");
    return drive;
  }

  // The same file written by copies and by Reads, each to a new medium.
  std::pair<Outcome, Outcome> BothWays(
      const std::string& file, LONG cancel_at = -1,
      const std::function<void(RelayStream*)>& adjust = nullptr) {
    ComPtr<IStream> one = OpenFile(file);
    RelayStream copied(one.Get(), true);
    if (adjust) adjust(&copied);
    Outcome fast = Burn(NewDvd(), &copied, cancel_at);
    ComPtr<IStream> two = OpenFile(file);
    RelayStream read(two.Get(), false);
    if (adjust) adjust(&read);
    Outcome plain = Burn(NewDvd(), &read, cancel_at);
    return {fast, plain};
  }

  int media_ = 0;
};

void ExpectSame(const Outcome& fast, const Outcome& plain) {
  EXPECT_EQ(fast.hr, plain.hr);
  EXPECT_EQ(fast.reports, plain.reports);
  EXPECT_EQ(fast.state, plain.state);
  EXPECT_EQ(fast.used, plain.used);
  EXPECT_TRUE(fast.image == plain.image)
      << "images of " << fast.image.size() << " and " << plain.image.size()
      << " bytes differ";
}

TEST_F(FileCopyWriteTest, CopiedBlocksGiveWhatReadBlocksGive) {
  struct Case {
    const char* what;
    uint64_t size;
    LONG cancel_at;
    HRESULT expected;
  } cases[] = {
      {"many blocks, the last inside a sector", 1000 * 2048 + 1000, -1, S_OK},
      {"a stream of less than one sector", 700, -1, S_OK},
      {"cancelled from a handler", 1000 * 2048, 300,
       E_IMAPI_REQUEST_CANCELLED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zztest::WriteFileBytes(dir_.File("source.bin"), Pattern(c.size));
    auto [fast, plain] = BothWays("source.bin", c.cancel_at);
    EXPECT_EQ(fast.hr, c.expected);
    ExpectSame(fast, plain);
    EXPECT_EQ(fast.reads, 0);
    EXPECT_GT(plain.reads, 0);
    if (c.expected == S_OK) {
      EXPECT_EQ(fast.image.substr(0, c.size), Pattern(c.size));
      EXPECT_EQ(fast.state, optical::MediumState::kClosed);
    } else {
      EXPECT_EQ(fast.state, optical::MediumState::kAppendable);
      EXPECT_LT(fast.used, c.size / 2048);
    }
  }
}

TEST_F(FileCopyWriteTest, WhereTheCopyCannotGoTheBlocksComeThroughRead) {
  constexpr uint64_t kSize = 300 * 2048;
  zztest::WriteFileBytes(dir_.File("source.bin"), Pattern(kSize));
  const int device = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(device, 0);
  struct Case {
    const char* what;
    std::function<void(RelayStream*)> adjust;
    HRESULT expected;
  } cases[] = {
      {"a descriptor that is no regular file",
       [&](RelayStream* s) { s->descriptor = device; }, S_OK},
      {"a file shorter than its stream claims",
       [](RelayStream* s) { s->claim_extra = 5000; },
       E_IMAPI_LOSS_OF_STREAMING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [fast, plain] = BothWays("source.bin", -1, c.adjust);
    EXPECT_EQ(fast.hr, c.expected);
    ExpectSame(fast, plain);
    EXPECT_GT(fast.reads, 0);
    if (c.expected == S_OK) {
      EXPECT_EQ(fast.image, Pattern(kSize));
    } else {
      EXPECT_EQ(fast.state, optical::MediumState::kAppendable);
    }
  }
  ::close(device);

  // Another file system, where the kernel may refuse to copy between the
  // two: either way the medium gets the bytes.
  const std::string other = "/dev/shm/zz_file_copy_" + std::to_string(getpid());
  if (access("/dev/shm", W_OK) == 0) {
    zztest::WriteFileBytes(other, Pattern(kSize));
    ComPtr<IStream> stream;
    ASSERT_EQ(SHCreateStreamOnFileEx(zztest::ToWindowsPath(other).c_str(),
                                     STGM_READ, FILE_ATTRIBUTE_NORMAL, FALSE,
                                     nullptr, stream.GetAddressOf()),
              S_OK);
    RelayStream relay(stream.Get(), true);
    Outcome outcome = Burn(NewDvd(), &relay);
    stream = nullptr;
    unlink(other.c_str());
    EXPECT_EQ(outcome.hr, S_OK);
    EXPECT_EQ(outcome.image, Pattern(kSize));
  }
}

TEST_F(FileCopyWriteTest, AMediumWithDataKeepsItUnlessTheWriteKeepsSomething) {
  optical::DriveDescription rw = Dvd();
  rw.medium = 0x1A;  // DVD+RW
  const std::string old_data = Pattern(8 * 2048);
  zztest::WriteFileBytes(dir_.File("old.bin"), old_data);
  ComPtr<IStream> first = OpenFile("old.bin");
  RelayStream old_relay(first.Get(), true);
  ASSERT_EQ(Burn(rw, &old_relay).hr, S_OK);
  ASSERT_EQ(zztest::ReadFileBytes(rw.image), old_data);

  // A stream that ends inside its first block: nothing of it stays.
  const std::string replacement(2 * 2048, 'n');
  zztest::WriteFileBytes(dir_.File("new.bin"), replacement);
  ComPtr<IStream> second = OpenFile("new.bin");
  RelayStream short_relay(second.Get(), true);
  short_relay.claim_extra = 298 * 2048;  // blocks of 3 sectors
  Outcome broken = Burn(rw, &short_relay, -1, /*overwrite=*/true);
  EXPECT_EQ(broken.hr, E_IMAPI_LOSS_OF_STREAMING);
  EXPECT_EQ(broken.state, optical::MediumState::kClosed);
  EXPECT_EQ(broken.used, 8u);
  EXPECT_EQ(broken.image, old_data);

  // A shorter stream that arrives whole is all the medium then holds.
  ComPtr<IStream> third = OpenFile("new.bin");
  RelayStream whole(third.Get(), true);
  Outcome replaced = Burn(rw, &whole, -1, /*overwrite=*/true);
  EXPECT_EQ(replaced.hr, S_OK);
  EXPECT_EQ(replaced.used, 2u);
  EXPECT_EQ(replaced.image, replacement);

  // A new medium that a short stream never reached is still blank.
  optical::DriveDescription fresh = NewDvd();
  ComPtr<IStream> fourth = OpenFile("new.bin");
  RelayStream short_fresh(fourth.Get(), true);
  short_fresh.claim_extra = 298 * 2048;
  Outcome untouched = Burn(fresh, &short_fresh);
  EXPECT_EQ(untouched.hr, E_IMAPI_LOSS_OF_STREAMING);
  EXPECT_EQ(untouched.state, optical::MediumState::kBlank);
  EXPECT_EQ(untouched.image, "");
}

struct stat StatOf(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// A file that is the whole write becomes the medium without a copy; what
// ends short, and a later write over the medium, leave the file as it was.
TEST_F(FileCopyWriteTest, AWholeImageFileIsTakenOverNotCopied) {
  constexpr uint64_t kSectors = 1000;
  const std::string bytes = Pattern(kSectors * 2048);
  zztest::WriteFileBytes(dir_.File("image.bin"), bytes);
  struct Case {
    const char* what;
    std::optional<uint64_t> fail_at;
    LONG cancel_at;
    HRESULT expected;
    bool taken;
  } cases[] = {
      {"whole", std::nullopt, -1, S_OK, true},
      {"a write failure half way", 500, -1, E_IMAPI_LOSS_OF_STREAMING, false},
      {"cancelled half way", std::nullopt, 500, E_IMAPI_REQUEST_CANCELLED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    optical::DriveDescription drive = NewDvd();
    drive.fail_at = c.fail_at;
    ComPtr<IStream> stream = OpenFile("image.bin");
    RelayStream relay(stream.Get(), true);
    Outcome taken = Burn(drive, &relay, c.cancel_at);
    stream = nullptr;
    EXPECT_EQ(taken.hr, c.expected);
    EXPECT_EQ(StatOf(drive.image).st_ino == StatOf(dir_.File("image.bin")).st_ino,
              c.taken);
    EXPECT_EQ(zztest::ReadFileBytes(dir_.File("image.bin")), bytes);
    EXPECT_EQ(taken.image, bytes.substr(0, taken.used * 2048));
    // No second name of the file is left behind.
    for (const std::string& name : zztest::ListDir(dir_.path())) {
      EXPECT_EQ(name.find(".take"), std::string::npos) << name;
    }

    // The same write through Reads: the same reports and medium.
    optical::DriveDescription other = NewDvd();
    other.fail_at = c.fail_at;
    ComPtr<IStream> again = OpenFile("image.bin");
    RelayStream read(again.Get(), false);
    ExpectSame(taken, Burn(other, &read, c.cancel_at));
  }

  // A rewritable medium taken over, then written again: the kept file does
  // not change with it.
  optical::DriveDescription rw = NewDvd();
  rw.medium = 0x1A;  // DVD+RW
  ComPtr<IStream> first = OpenFile("image.bin");
  RelayStream whole(first.Get(), true);
  ASSERT_EQ(Burn(rw, &whole).hr, S_OK);
  first = nullptr;
  ASSERT_EQ(StatOf(rw.image).st_ino, StatOf(dir_.File("image.bin")).st_ino);
  const std::string replacement = Pattern(3 * 2048).substr(1) + "x";
  zztest::WriteFileBytes(dir_.File("new.bin"), replacement);
  ComPtr<IStream> second = OpenFile("new.bin");
  RelayStream over(second.Get(), false);
  Outcome rewritten = Burn(rw, &over, -1, /*overwrite=*/true);
  EXPECT_EQ(rewritten.hr, S_OK);
  EXPECT_EQ(rewritten.image, replacement);
  EXPECT_EQ(zztest::ReadFileBytes(dir_.File("image.bin")), bytes);

  // A blank medium whose image file already exists (empty) is replaced by
  // the taken file, and no second name is left behind.
  optical::DriveDescription present = NewDvd();
  zztest::WriteFileBytes(present.image, "");
  ComPtr<IStream> again = OpenFile("image.bin");
  RelayStream whole_again(again.Get(), true);
  EXPECT_EQ(Burn(present, &whole_again).hr, S_OK);
  again = nullptr;
  EXPECT_EQ(StatOf(present.image).st_ino, StatOf(dir_.File("image.bin")).st_ino);
  EXPECT_EQ(zztest::ReadFileBytes(present.image), bytes);
  for (const std::string& name : zztest::ListDir(dir_.path())) {
    EXPECT_EQ(name.find(".take"), std::string::npos) << name;
  }
}

// An image laid out over files, as an on-the-fly burn writes it: the
// blocks that lie in one file are copied from it, the rest read, and the
// medium holds the image as a Read of it gives it. A file that changed size
// since it was added fails the write as a Read of it does.
TEST_F(FileCopyWriteTest, AnImageOverFilesGivesTheImageItReads) {
  for (bool change : {false, true}) {
    SCOPED_TRACE(change ? "a file grew after it was added" : "files as added");
    // Blocks of 1 % of the image: whole ones inside big.bin, and ones
    // where a file ends or begins, with the large piece of a file copied
    // and the rest read.
    zztest::WriteFileBytes(dir_.File("big.bin"), Pattern(13000 * 2048 + 300));
    zztest::WriteFileBytes(dir_.File("big2.bin"), Pattern(3000 * 2048 + 5).substr(5) + "tail!");
    zztest::WriteFileBytes(dir_.File("small.txt"), "small");
    ComPtr<IFileSystemImage> image;
    ASSERT_EQ(CoCreateInstance(CLSID_MsftFileSystemImage, nullptr, CLSCTX_ALL,
                               IID_IFileSystemImage, image.GetVoidAddressOf()),
              S_OK);
    ComPtr<IFsiDirectoryItem> root;
    ASSERT_EQ(image->get_Root(root.GetAddressOf()), S_OK);
    for (const char* name : {"big.bin", "big2.bin", "small.txt"}) {
      std::wstring wide(name, name + strlen(name));
      BSTR bstr = SysAllocString(wide.c_str());
      ASSERT_EQ(root->AddFile(bstr, OpenFile(name).Get()), S_OK);
      SysFreeString(bstr);
    }
    ComPtr<IFileSystemImageResult> result;
    ASSERT_EQ(image->CreateResultImage(result.GetAddressOf()), S_OK);
    if (change) zztest::WriteFileBytes(dir_.File("big2.bin"), Pattern(3000 * 2048 + 6));

    ComPtr<IStream> read;
    ASSERT_EQ(result->get_ImageStream(read.GetAddressOf()), S_OK);
    std::string expected;
    HRESULT read_hr = S_OK;
    std::vector<char> buffer(1 << 20);
    for (;;) {
      ULONG got = 0;
      read_hr = read->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got);
      if (FAILED(read_hr) || got == 0) break;
      expected.append(buffer.data(), got);
    }

    optical::Machine::Get().Clear();
    optical::DriveDescription drive = NewDvd();
    Install({drive});
    ComPtr<IDiscRecorder2> recorder = Recorder();
    ComPtr<IDiscFormat2Data> format = Format(recorder.Get());
    ASSERT_TRUE(format);
    ComPtr<IStream> written;
    ASSERT_EQ(result->get_ImageStream(written.GetAddressOf()), S_OK);
    const HRESULT hr = format->Write(written.Get());
    EXPECT_EQ(hr, read_hr);
    if (!change) {
      ASSERT_EQ(hr, S_OK);
      EXPECT_TRUE(zztest::ReadFileBytes(drive.image) == expected)
          << "the medium is not the image";
    }
  }
}

}  // namespace
}  // namespace zzimapi2
