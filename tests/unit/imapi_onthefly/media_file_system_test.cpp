// CreateMediaFileSystem and CreateArchitecture: the layouts a burn job's
// paired lists give, read back from the image stream, and the failures
// that end the build.
#include <imapi2fserror.h>
#include <sys/stat.h>

#include <iso9660/reader.h>

#include "imapi/qvmediafilesystem.h"
#include "onthefly_fixture.h"

namespace zzonthefly {
namespace {

using Lines = std::vector<std::string>;

// Builds images without any drive: the stream is dumped to a file and read back, so the tests see
// what a disc would hold.
class MediaFileSystemTest : public OnTheFlyTest {
 protected:
  void SetUp() override {
    OnTheFlyTest::SetUp();
    MakeSources();
  }

  // Builds the image and lists it; the build's result in *hr.
  Lines Build(const std::vector<std::wstring>& sources,
              const std::vector<std::wstring>& destinations, HRESULT* hr,
              const std::wstring& volume = L"DISC", const std::wstring& boot = L"") {
    // Starts out null so that a failed build can be checked for having left it alone. On success
    // the caller holds a reference, released after the dump.
    IStream* stream = nullptr;
    *hr = qvlib::CreateMediaFileSystem(sources, destinations, boot, &stream, volume);
    // The empty listing returned here looks the same as that of an image without files, so callers
    // have to check hr as well.
    if (FAILED(*hr)) {
      EXPECT_EQ(nullptr, stream);
      return {};
    }
    EXPECT_NE(nullptr, stream);
    // EXPECT_NE does not stop the function, and ASSERT_NE cannot be used in one that returns a
    // value, hence the separate exit.
    if (stream == nullptr) return {};
    // Each successful build overwrites image.iso, while a failed one leaves the previous image in
    // place. Tests that read the file themselves must check hr first.
    EXPECT_EQ(S_OK, DumpStream(stream, dir_.File("image.iso")));
    stream->Release();
    return Listing(dir_.File("image.iso"));
  }
};

TEST_F(MediaFileSystemTest, LayoutsOfThePairedLists) {
  const std::wstring report = Win("Data/report.txt");
  const std::wstring photos = Win("Data/Photos");
  const std::wstring music = Win("Data/Music");
  // Shared by two cases: naming Photos twice for the same destination must give exactly the same
  // tree as naming it once.
  const Lines photosBelowBackup = {"Backup/", "Backup/Photos/", "Backup/Photos/a.jpg=A",
                                   "Backup/Photos/sub/", "Backup/Photos/sub/b.jpg=B"};
  // sources[i] goes to destinations[i]. The expected lines are compared in order: a directory ends
  // in a slash, a file is followed by = and its content.
  struct Case {
    const char* what;
    std::vector<std::wstring> sources;
    std::vector<std::wstring> destinations;
    Lines expected;
  } cases[] = {
      {"a file into the root", {report}, {L"\\"}, {"report.txt=report"}},
      {"a directory into \\Backup, with all its contents", {photos}, {L"\\Backup"},
       photosBelowBackup},
      {"two sources share \\Backup",
       {photos, music},
       {L"\\Backup", L"\\Backup\\"},
       {"Backup/", "Backup/Music/", "Backup/Music/m.mp3=M", "Backup/Photos/",
        "Backup/Photos/a.jpg=A", "Backup/Photos/sub/", "Backup/Photos/sub/b.jpg=B"}},
      {"the same file twice is one file", {report, report}, {L"\\Docs", L"\\Docs"},
       {"Docs/", "Docs/report.txt=report"}},
      {"the same directory twice is one directory", {photos, photos},
       {L"\\Backup", L"\\Backup"}, photosBelowBackup},
      {"a deeper destination", {report}, {L"\\Backup\\Docs"},
       {"Backup/", "Backup/Docs/", "Backup/Docs/report.txt=report"}},
      {"a destination without its leading backslash loses a character", {report},
       {L"Backup\\Docs"}, {"ackup/", "ackup/Docs/", "ackup/Docs/report.txt=report"}},
      {"no sources", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HRESULT hr = E_FAIL;
    const Lines listing = Build(c.sources, c.destinations, &hr);
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(c.expected, listing);
  }
}

TEST_F(MediaFileSystemTest, HiddenAndReadOnlyDirectoriesGoInAsDirectories) {
  zztest::MakeDirs(dir_.File("Data/.secret"));
  zztest::WriteFileBytes(dir_.File("Data/.secret/s.txt"), "S");
  zztest::MakeDirs(dir_.File("Data/locked"));
  zztest::WriteFileBytes(dir_.File("Data/locked/l.txt"), "L");
  // Write permission is taken away only after l.txt exists, as an ordinary user could not create
  // it afterwards.
  ASSERT_EQ(0, chmod(dir_.File("Data/locked").c_str(), 0555));
  // GetFileAttributes returns a set of bits, so these directories carry more than the directory
  // bit, and a test for equality with that bit would take them for files. The two assertions make
  // sure that the extra bits are really there.
  ASSERT_NE(0u, GetFileAttributesW(Win("Data/.secret").c_str()) & FILE_ATTRIBUTE_HIDDEN);
  ASSERT_NE(0u, GetFileAttributesW(Win("Data/locked").c_str()) & FILE_ATTRIBUTE_READONLY);

  HRESULT hr = E_FAIL;
  const Lines listing =
      Build({Win("Data/.secret"), Win("Data/locked")}, {L"\\", L"\\"}, &hr);
  // Restored before the checks, whatever the build returned, so that the directory's contents can
  // be deleted again.
  chmod(dir_.File("Data/locked").c_str(), 0755);
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ((Lines{".secret/", ".secret/s.txt=S", "locked/", "locked/l.txt=L"}), listing);
}

// A source named on its own that every walk leaves out stays off the disc
// (the check before the burn names it), as in the image built from a file:
// never an empty file in its place, never a build that waits on a FIFO.
TEST_F(MediaFileSystemTest, SourcesTheWalksLeaveOutStayOffTheDisc) {
  // Opening a FIFO for reading blocks until somebody opens it for writing, so a build that tried
  // would hang here instead of failing.
  ASSERT_EQ(0, mkfifo(dir_.File("Data/pipe").c_str(), 0644));
  ASSERT_EQ(0, symlink("nowhere", dir_.File("Data/dangling").c_str()));
  std::vector<std::wstring> sources = {Win("Data/pipe"), Win("Data/dangling"),
                                       Win("Data/report.txt")};
  // A file the kernel makes up as it is read: size 0, content on reading.
  struct stat kernel;
  // Added only where the system has such a file and reports it as empty, so the test also runs
  // without it.
  if (stat("/proc/self/mounts", &kernel) == 0 && kernel.st_size == 0) {
    sources.push_back(L"C:\\proc\\self\\mounts");
  }
  HRESULT hr = E_FAIL;
  // The number of sources varies, so the destinations are made to match: one root entry for each.
  const Lines listing = Build(sources, std::vector<std::wstring>(sources.size(), L"\\"), &hr);
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ((Lines{"report.txt=report"}), listing);
}

// One bad entry fails the whole build, even after a good one; Build itself checks that no stream
// comes back.
TEST_F(MediaFileSystemTest, FailuresEndTheBuild) {
  struct Case {
    const char* what;
    std::vector<std::wstring> sources;
    std::vector<std::wstring> destinations;
    HRESULT expected;
    const wchar_t* logged;
  } cases[] = {
      {"a destination without a backslash", {Win("Data/report.txt")}, {L"Backup"},
       E_INVALIDARG, L"CreateArchitecture Failed"},
      // Forward slashes name the file as well, but hold no backslash.
      {"a source without a backslash",
       {L"C:" + std::wstring(dir_.path().begin(), dir_.path().end()) + L"/Data/report.txt"},
       {L"\\"}, E_INVALIDARG, L"CreateArchitecture Failed"},
      {"a missing source", {Win("Data/absent.txt")}, {L"\\"},
       HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L"GetFileAttributes Failed- Error:0x80070002"},
      {"a missing source after a good one", {Win("Data/report.txt"), Win("Data/gone")},
       {L"\\", L"\\"}, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L"GetFileAttributes Failed"},
      {"an empty directory name in the destination", {Win("Data/report.txt")},
       {L"\\a\\\\b"}, IMAPI_E_INVALID_PARAM, L"CreateArchitecture Failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the lines of earlier cases, several of which expect the same text, so that a match
    // belongs to this build.
    log_.TakeNew();
    HRESULT hr = S_OK;
    Build(c.sources, c.destinations, &hr);
    EXPECT_EQ(c.expected, hr);
    bool found = false;
    for (const std::wstring& line : log_.TakeNew()) {
      found = found || line.find(c.logged) != std::wstring::npos;
    }
    EXPECT_TRUE(found) << zztest::Utf8(c.logged);
  }
}

TEST_F(MediaFileSystemTest, VolumeNames) {
  HRESULT hr = E_FAIL;
  Build({}, {}, &hr, L"Holiday");
  // Without a new image the volume name would be read from a missing or older file.
  ASSERT_EQ(S_OK, hr);
  EXPECT_EQ("Holiday", VolumeName(dir_.File("image.iso")));

  // No name: today's date in the user's short format.
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Month, day and four-digit year without leading zeros, so March the fifth begins with 3/5/.
  // This is the form the build is expected to produce for the user's short date.
  const std::string today = std::to_string(now.wMonth) + "/" + std::to_string(now.wDay) + "/" +
                            std::to_string(now.wYear);
  log_.TakeNew();
  Build({}, {}, &hr, L"");
  ASSERT_EQ(S_OK, hr);
  EXPECT_EQ(today, VolumeName(dir_.File("image.iso")));
  EXPECT_EQ(1, log_.CountContaining(L"created strVolumeName: " + zztest::Widen(today)));

  // IMAPI2FS judges the name alone.
  Build({Win("Data/report.txt")}, {L"\\"}, &hr, L"A name far too long for a disc");
  // The source and destination are good ones from the layouts above, which leaves the name as the
  // only cause of the failure.
  EXPECT_EQ(IMAPI_E_INVALID_VOLUME_NAME, hr);
  EXPECT_EQ(1, log_.CountContaining(L"IFileSystemImage->put_VolumeName Failed- Error:0xc0aab104"));
}

TEST_F(MediaFileSystemTest, BootImage) {
  zztest::WriteFileBytes(dir_.File("boot.img"), std::string(4096, 'b'));
  HRESULT hr = E_FAIL;
  const Lines listing = Build({Win("Data/report.txt")}, {L"\\"}, &hr, L"BOOT", Win("boot.img"));
  ASSERT_EQ(S_OK, hr);
  // The boot image is not listed among the files; it shows only through the boot record checked
  // below.
  EXPECT_EQ((Lines{"report.txt=report"}), listing);
  iso9660::Status status;
  auto reader = iso9660::Reader::OpenFile(dir_.File("image.iso"), {}, &status);
  // The reader is dereferenced next, so a failure to open has to end the test here.
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->volume().has_boot_record);

  // A missing boot image fails the build instead of giving a disc that does not boot.
  // ERROR_FILE_NOT_FOUND is 2, hence 0x80070002 in the log line.
  Build({}, {}, &hr, L"BOOT", Win("missing.img"));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), hr);
  EXPECT_EQ(1, log_.CountContaining(L"SetBootable Failed- Error:0x80070002"));
}

}  // namespace
}  // namespace zzonthefly
