/*
 * Gives each test a COM apartment and a small source tree, and turns finished images into strings
 * that a test can compare. Listing and VolumeName both open a file path, so an image that exists
 * only as a stream has to go through DumpStream first. Read problems are recorded as test
 * failures, and the caller still gets a usable, perhaps empty, result.
 */
#include "onthefly_fixture.h"

#include <stdlib.h>

#include <iso9660/reader.h>

namespace zzonthefly {
namespace {

std::unique_ptr<iso9660::Reader> OpenImage(const std::string& path) {
  iso9660::Status status;
  auto reader = iso9660::Reader::OpenFile(path, iso9660::ReaderOptions(), &status);
  EXPECT_TRUE(status.ok()) << status.ToString();
  return reader;
}

}  // namespace

std::vector<std::string> Listing(const std::string& image_path) {
  std::vector<std::string> out;
  auto reader = OpenImage(image_path);
  if (!reader) return out;
  const iso9660::Status walked =
      reader->Walk(reader->root(), [&](const std::string& path, const iso9660::Entry& entry) {
        if (entry.is_directory) {
          out.push_back(path + "/");
          return true;
        }
        std::string bytes(entry.size, '\0');
        size_t read = 0;
        EXPECT_TRUE(reader->ReadFile(entry, 0, bytes.data(), bytes.size(), &read).ok());
        // Cut to what was really read, so a short read shows up as a differing entry instead of
        // being padded with zeros.
        out.push_back(path + "=" + bytes.substr(0, read));
        return true;
      });
  EXPECT_TRUE(walked.ok()) << walked.ToString();
  return out;
}

std::string VolumeName(const std::string& image_path) {
  auto reader = OpenImage(image_path);
  return reader ? reader->volume().volume_id : std::string();
}

HRESULT DumpStream(IStream* stream, const std::string& path) {
  std::string bytes;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ULONG got = 0;
    const HRESULT hr = stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got);
    if (FAILED(hr)) return hr;
    // Success with no bytes marks the end. A last partial block is still appended, whichever
    // success code comes with it.
    if (got == 0) break;
    bytes.append(buffer.data(), got);
  }
  // Written only after the whole stream was read, so a failing Read creates no file.
  zztest::WriteFileBytes(path, bytes);
  return S_OK;
}

void OnTheFlyTest::SetUp() {
  WriterTestBase::SetUp();
  // S_FALSE, for a thread that is already initialised, counts as success too and needs its own
  // CoUninitialize; a failed call must not be balanced.
  com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

void OnTheFlyTest::TearDown() {
  // The base goes first, so whatever it lets go of still has its apartment.
  WriterTestBase::TearDown();
  if (com_) CoUninitialize();
}

void OnTheFlyTest::MakeSources() {
  zztest::MakeDirs(dir_.File("Data/Photos/sub"));
  zztest::MakeDirs(dir_.File("Data/Music"));
  zztest::WriteFileBytes(dir_.File("Data/report.txt"), "report");
  zztest::WriteFileBytes(dir_.File("Data/Photos/a.jpg"), "A");
  zztest::WriteFileBytes(dir_.File("Data/Photos/sub/b.jpg"), "B");
  zztest::WriteFileBytes(dir_.File("Data/Music/m.mp3"), "M");
}

}  // namespace zzonthefly
