// The file-system image classes: the tree calls and their results, the
// volume name and file-system checks, and the result stream read back with
// the image engine's reader, including sources that change under it.
#include <gtest/gtest.h>

#include <objbase.h>
#include <imapi2fs.h>
#include <shlwapi.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <iso9660/reader.h>
#include <winapi/clock.h>
#include <winapi/com_object.h>
#include <winapi/com_ptr.h>
#include <winapi/memory_stream.h>

#include "test_support.h"

namespace {

using winapi::ComPtr;

// Holds a BSTR for the length of one call: used as a temporary, it lives until the full expression
// ends, so the string is freed after the called method has returned.
class Bstr {
 public:
  explicit Bstr(const std::wstring& text) : b_(SysAllocString(text.c_str())) {}
  ~Bstr() { SysFreeString(b_); }
  operator BSTR() const { return b_; }

 private:
  BSTR b_;
};

// Each test gets a temporary directory, a new image object and its root directory. The usual path
// is: write source files into dir_, add them to the tree through root_, lay the tree out with
// CreateResultImage, read the result stream into image.iso with Dump, then look at that file with
// Open and FileOnImage. Dump has to come before Open, which reads whatever image.iso holds at that
// moment.
class FileSystemImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winapi::clock::UseVirtualTime(winapi::clock::FromUnixSeconds(1766059200));
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    MakeImage(&image_, &root_);
  }

  // A new image object and its root.
  static void MakeImage(ComPtr<IFileSystemImage>* image, ComPtr<IFsiDirectoryItem>* root) {
    // A failed ASSERT returns from this function only; callers that must stop as well wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(CoCreateInstance(CLSID_MsftFileSystemImage, nullptr, CLSCTX_ALL,
                               IID_IFileSystemImage, image->GetVoidAddressOf()),
              S_OK);
    ASSERT_EQ((*image)->get_Root(root->GetAddressOf()), S_OK);
  }
  // The interface pointers go before CoUninitialize, since COM objects must not be released after
  // it. ItemsAndResultsOutliveTheirTree has already reset both by then, so Reset also has to
  // accept an empty pointer.
  void TearDown() override {
    root_.Reset();
    image_.Reset();
    CoUninitialize();
  }

  // Opens read-only and denies nothing to others, so a test can rewrite or replace the file while
  // the stream is alive. EXPECT is used because ASSERT cannot leave a function that returns a
  // value.
  ComPtr<IStream> FileStream(const std::string& relative) {
    ComPtr<IStream> stream;
    EXPECT_EQ(SHCreateStreamOnFileEx(dir_.WinPath(relative).c_str(),
                                     STGM_READ | STGM_SHARE_DENY_NONE, FILE_ATTRIBUTE_NORMAL,
                                     FALSE, nullptr, stream.GetAddressOf()),
              S_OK);
    return stream;
  }

  // Lays the tree out as it is now and returns the stream of the image. The result object is
  // released on return, so the stream has to work without it. When the layout fails, the pointer
  // returned is empty.
  ComPtr<IStream> ResultStream() {
    ComPtr<IFileSystemImageResult> result;
    EXPECT_EQ(image_->CreateResultImage(result.GetAddressOf()), S_OK);
    ComPtr<IStream> stream;
    if (result) {
      EXPECT_EQ(result->get_ImageStream(stream.GetAddressOf()), S_OK);
    }
    return stream;
  }

  // Reads the whole stream into image.iso; the last failing Read's result,
  // or S_OK.
  HRESULT Dump(IStream* stream, const std::string& name = "image.iso") {
    std::string bytes;
    // 300000 is 146 sectors of 2048 bytes and 992 bytes more, so successive reads start and stop
    // inside sectors.
    std::vector<char> buffer(300000);  // not a multiple of the sector size
    for (;;) {
      ULONG got = 0;
      const HRESULT hr = stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got);
      if (FAILED(hr)) return hr;
      // The end of the stream is told by a count of 0, not by the result code. The file is written
      // only after the loop, so a failed read leaves no partial image.
      if (got == 0) break;
      bytes.append(buffer.data(), got);
    }
    zztest::WriteFileBytes(dir_.File(name), bytes);
    return S_OK;
  }

  std::unique_ptr<iso9660::Reader> Open(bool joliet = true) {
    iso9660::ReaderOptions options;
    options.prefer_joliet = joliet;
    iso9660::Status status;
    auto reader = iso9660::Reader::OpenFile(dir_.File("image.iso"), options, &status);
    EXPECT_TRUE(status.ok()) << status.ToString();
    return reader;
  }

  std::string FileOnImage(iso9660::Reader* reader, const std::string& path) {
    iso9660::Entry entry;
    // The primary tree records upper-case names.
    const iso9660::Status status = reader->Lookup(path, true, &entry);
    // The reader's error is returned in angle brackets as if it were content, so the caller's
    // comparison fails and prints the reason.
    if (!status.ok()) return "<" + status.ToString() + ">";
    std::string bytes(entry.size, '\0');
    size_t read = 0;
    EXPECT_TRUE(reader->ReadFile(entry, 0, bytes.data(), bytes.size(), &read).ok());
    return bytes.substr(0, read);
  }

  zztest::TempDir dir_;
  ComPtr<IFileSystemImage> image_;
  ComPtr<IFsiDirectoryItem> root_;
};

TEST_F(FileSystemImageTest, TreeCallsLandInTheImageAndReadBack) {
  zztest::WriteFileBytes(dir_.File("report.txt"), "the report");
  zztest::MakeDirs(dir_.File("Photos/2024"));
  zztest::WriteFileBytes(dir_.File("Photos/a.jpg"), std::string(5000, 'a'));
  zztest::WriteFileBytes(dir_.File("Photos/2024/b.jpg"), "bee");
  zztest::MakeDirs(dir_.File("Photos/empty"));

  ASSERT_EQ(root_->AddFile(Bstr(L"report.txt"), FileStream("report.txt").Get()), S_OK);
  ComPtr<IFsiDirectoryItem> backup;
  // CreateDirectoryItem gives a detached item; it is in the tree only once Add has taken it.
  ASSERT_EQ(image_->CreateDirectoryItem(Bstr(L"Backup"), backup.GetAddressOf()), S_OK);
  ASSERT_EQ(root_->Add(backup.Get()), S_OK);
  // The item added is the directory in the tree: what goes into it later
  // is in the image.
  ASSERT_EQ(backup->AddTree(Bstr(dir_.WinPath("Photos")), VARIANT_TRUE), S_OK);

  // A second item of the same name can be made, as it is not in the tree yet; the clash shows when
  // it is added.
  ComPtr<IFsiDirectoryItem> again;
  ASSERT_EQ(image_->CreateDirectoryItem(Bstr(L"Backup"), again.GetAddressOf()), S_OK);
  EXPECT_EQ(root_->Add(again.Get()), IMAPI_E_DUP_NAME);
  EXPECT_EQ(root_->AddFile(Bstr(L"report.txt"), FileStream("report.txt").Get()),
            IMAPI_E_DUP_NAME);
  EXPECT_EQ(backup->AddTree(Bstr(dir_.WinPath("Photos")), VARIANT_TRUE), IMAPI_E_DUP_NAME);

  // get_Item finds the existing directory, in any case.
  ComPtr<IFsiItem> found;
  ASSERT_EQ(root_->get_Item(Bstr(L"BACKUP"), found.GetAddressOf()), S_OK);
  ComPtr<IFsiDirectoryItem> foundDir;
  ASSERT_EQ(found.As(IID_IFsiDirectoryItem, &foundDir), S_OK);
  BSTR path = nullptr;
  ASSERT_EQ(foundDir->get_FullPath(&path), S_OK);
  EXPECT_STREQ(path, L"\\Backup");
  SysFreeString(path);
  LONG count = 0;
  ASSERT_EQ(foundDir->get_Count(&count), S_OK);
  // Photos alone: the count covers direct children, and the refused second AddTree left nothing
  // behind.
  EXPECT_EQ(count, 1);
  LONG files = 0;
  LONG dirs = 0;
  image_->get_FileCount(&files);
  image_->get_DirectoryCount(&dirs);
  // report.txt, a.jpg and b.jpg are the files; Backup, Photos, 2024 and empty are the directories.
  // The root is not counted.
  EXPECT_EQ(files, 3);
  EXPECT_EQ(dirs, 4);

  ComPtr<IStream> stream = ResultStream();
  ASSERT_TRUE(stream);
  ASSERT_EQ(Dump(stream.Get()), S_OK);
  for (bool joliet : {true, false}) {
    SCOPED_TRACE(joliet ? "Joliet" : "ISO 9660");
    auto reader = Open(joliet);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->volume().joliet, joliet);
    EXPECT_EQ(FileOnImage(reader.get(), "report.txt"), "the report");
    EXPECT_TRUE(FileOnImage(reader.get(), "Backup/Photos/a.jpg") == std::string(5000, 'a'));
    EXPECT_EQ(FileOnImage(reader.get(), "Backup/Photos/2024/b.jpg"), "bee");
    iso9660::Entry empty;
    EXPECT_TRUE(reader->Lookup("Backup/Photos/empty", true, &empty).ok());
    EXPECT_TRUE(empty.is_directory);
  }
}

TEST_F(FileSystemImageTest, ItemCallsRefuseWhatTheTreeCannotTake) {
  zztest::WriteFileBytes(dir_.File("f.txt"), "x");
  ComPtr<IStream> file = FileStream("f.txt");
  ASSERT_EQ(root_->AddFile(Bstr(L"f.txt"), file.Get()), S_OK);
  ComPtr<IFsiDirectoryItem> made;
  struct Case {
    const wchar_t* name;
    HRESULT create;
  } names[] = {{L"", IMAPI_E_INVALID_PARAM},       {L"a\\b", IMAPI_E_INVALID_PARAM},
               {L"..", IMAPI_E_INVALID_PARAM},     {L"what?", IMAPI_E_INVALID_PARAM},
               {L"fine name", S_OK}};
  for (const Case& c : names) {
    EXPECT_EQ(image_->CreateDirectoryItem(Bstr(c.name), made.ReleaseAndGetAddressOf()),
              c.create)
        << zztest::Utf8(c.name);
  }
  // A backslash in the name given to AddFile makes it a path: the parent has to exist, else
  // DIR_NOT_FOUND, and has to be a directory, else NOT_DIR. CreateDirectoryItem above takes a
  // single name and refuses the backslash.
  EXPECT_EQ(root_->AddFile(Bstr(L"missing\\g.txt"), file.Get()), IMAPI_E_DIR_NOT_FOUND);
  EXPECT_EQ(root_->AddFile(Bstr(L"f.txt\\g.txt"), file.Get()), IMAPI_E_NOT_DIR);
  EXPECT_EQ(root_->AddFile(Bstr(L"g.txt"), nullptr), E_POINTER);
  ComPtr<IFsiItem> item;
  EXPECT_EQ(root_->get_Item(Bstr(L"nothing"), item.GetAddressOf()), IMAPI_E_ITEM_NOT_FOUND);
  EXPECT_EQ(root_->AddTree(Bstr(dir_.WinPath("absent")), VARIANT_TRUE),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(root_->AddTree(Bstr(dir_.WinPath("f.txt")), VARIANT_TRUE), IMAPI_E_NOT_DIR);

  // An item that is in the tree already, or of another image.
  ASSERT_EQ(root_->get_Item(Bstr(L"f.txt"), item.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IFsiDirectoryItem> sub;
  ASSERT_EQ(image_->CreateDirectoryItem(Bstr(L"sub"), sub.GetAddressOf()), S_OK);
  ASSERT_EQ(root_->Add(sub.Get()), S_OK);
  // f.txt still sits in the root, and an item can have one place only; it would have to be removed
  // first.
  EXPECT_EQ(sub->Add(item.Get()), IMAPI_E_NOT_IN_FILE_SYSTEM);
  ComPtr<IFileSystemImage> other;
  ASSERT_EQ(CoCreateInstance(CLSID_MsftFileSystemImage, nullptr, CLSCTX_ALL,
                             IID_IFileSystemImage, other.GetVoidAddressOf()),
            S_OK);
  ComPtr<IFsiDirectoryItem> foreign;
  ASSERT_EQ(other->CreateDirectoryItem(Bstr(L"x"), foreign.GetAddressOf()), S_OK);
  // foreign has no parent, so it is refused for belonging to another image, not for being in a
  // tree already.
  EXPECT_EQ(root_->Add(foreign.Get()), IMAPI_E_NOT_IN_FILE_SYSTEM);

  EXPECT_EQ(root_->Remove(Bstr(L"f.txt")), S_OK);
  EXPECT_EQ(root_->get_Item(Bstr(L"f.txt"), item.ReleaseAndGetAddressOf()),
            IMAPI_E_ITEM_NOT_FOUND);
}

TEST_F(FileSystemImageTest, VolumeNameChecks) {
  struct Case {
    std::wstring name;
    HRESULT expected;
  } cases[] = {
      {L"", S_OK},
      {L"12/18/2026", S_OK},  // a short date, as the default name is
      {L"ABCDEFGHIJKLMNO", S_OK},
      {L"ABCDEFGHIJKLMNOP", IMAPI_E_INVALID_VOLUME_NAME},
      {L"tab\there", IMAPI_E_INVALID_VOLUME_NAME},
  };
  // 15 characters are accepted; a 16th or a control character is refused. Both refusals come after
  // the 15-letter name, so that name is what get_VolumeName must still return.
  for (const Case& c : cases) {
    EXPECT_EQ(image_->put_VolumeName(Bstr(c.name)), c.expected) << zztest::Utf8(c.name);
  }
  BSTR kept = nullptr;
  ASSERT_EQ(image_->get_VolumeName(&kept), S_OK);
  EXPECT_STREQ(kept, L"ABCDEFGHIJKLMNO");  // the refused names changed nothing
  SysFreeString(kept);

  ASSERT_EQ(image_->put_VolumeName(Bstr(L"12/18/2026")), S_OK);
  ASSERT_EQ(Dump(ResultStream().Get()), S_OK);
  // Joliet keeps the slashes; in the primary descriptor, checked next, each has become an
  // underscore. The temporary reader lives until the statement ends, so volume() can be used
  // directly.
  EXPECT_EQ(Open(true)->volume().volume_id, "12/18/2026");
  EXPECT_EQ(Open(false)->volume().volume_id, "12_18_2026");
}

TEST_F(FileSystemImageTest, FileSystemsToCreate) {
  FsiFileSystems value = FsiFileSystemNone;
  ASSERT_EQ(image_->get_FileSystemsSupported(&value), S_OK);
  EXPECT_EQ(value, FsiFileSystemISO9660 | FsiFileSystemJoliet);
  struct Case {
    int systems;
    HRESULT expected;
  } cases[] = {{3, S_OK}, {1, S_OK}, {2, S_OK}, {0, IMAPI_E_INVALID_PARAM},
               {4, IMAPI_E_INVALID_PARAM}, {7, IMAPI_E_INVALID_PARAM}};
  // ISO 9660 is 1 and Joliet is 2, so 1, 2 and 3 are the non-empty choices among the supported
  // ones. 0 picks nothing, and 4 and 7 carry a bit outside them: 7 is refused even though it
  // includes both supported bits.
  for (const Case& c : cases) {
    EXPECT_EQ(image_->put_FileSystemsToCreate(static_cast<FsiFileSystems>(c.systems)),
              c.expected)
        << c.systems;
  }
  ASSERT_EQ(image_->put_FileSystemsToCreate(FsiFileSystemISO9660), S_OK);
  ASSERT_EQ(Dump(ResultStream().Get()), S_OK);
  EXPECT_FALSE(Open(true)->volume().joliet);
  EXPECT_EQ(image_->put_FreeMediaBlocks(-1), IMAPI_E_INVALID_PARAM);
}

TEST_F(FileSystemImageTest, NamesAndDepthAsTheBuilderLaysThemOut) {
  std::string deep;
  // Ten nested folders, more than the eight directory levels of plain ISO 9660; the file at the
  // bottom has to be reachable in both trees by its full path.
  for (int level = 1; level <= 10; ++level) deep += "/level" + std::to_string(level);
  zztest::MakeDirs(dir_.File("src" + deep));
  zztest::WriteFileBytes(dir_.File("src" + deep + "/bottom.txt"), "deep down");
  // Longer than the 64 characters of the Joliet specification, and expected back whole. It is
  // looked up in the Joliet tree only.
  const std::string longName = std::string(103, 'n') + ".txt";  // 107 characters
  zztest::WriteFileBytes(dir_.File("src/" + longName), "long");
  // VARIANT_FALSE leaves the source folder itself out: its children go straight into the root, so
  // paths on the image begin with level1 and not src. With VARIANT_TRUE, as in the first test, the
  // folder appears as well.
  ASSERT_EQ(root_->AddTree(Bstr(dir_.WinPath("src")), VARIANT_FALSE), S_OK);

  ASSERT_EQ(Dump(ResultStream().Get()), S_OK);
  auto joliet = Open(true);
  EXPECT_EQ(FileOnImage(joliet.get(), deep.substr(1) + "/bottom.txt"), "deep down");
  EXPECT_EQ(FileOnImage(joliet.get(), longName), "long");
  auto iso = Open(false);
  EXPECT_EQ(FileOnImage(iso.get(), deep.substr(1) + "/bottom.txt"), "deep down");
}

TEST_F(FileSystemImageTest, SourcesAreReadWhenTheirSectorsAre) {
  // Same size, new bytes after the result was made: the image carries the
  // bytes of the moment it is read, so nothing was read or staged before.
  zztest::MakeDirs(dir_.File("tree"));
  zztest::WriteFileBytes(dir_.File("tree/late.txt"), "before");
  ASSERT_EQ(root_->AddTree(Bstr(dir_.WinPath("tree")), VARIANT_FALSE), S_OK);
  ComPtr<IStream> stream = ResultStream();
  // "before" and "after!" are both six bytes, so the size laid out above still holds and only the
  // content differs.
  zztest::WriteFileBytes(dir_.File("tree/late.txt"), "after!");
  ASSERT_EQ(Dump(stream.Get()), S_OK);
  EXPECT_EQ(FileOnImage(Open().get(), "late.txt"), "after!");
}

TEST_F(FileSystemImageTest, SourceThatChangedOrVanishedFailsTheRead) {
  struct Case {
    const char* what;
    bool as_stream;  // AddFile from a stream, else AddTree
    // Applied to the source file after the result stream is made and before it is read.
    void (*change)(const std::string& path);
  } cases[] = {
      {"tree file grew", false,
       [](const std::string& p) { zztest::WriteFileBytes(p, std::string(9000, 'g')); }},
      {"tree file vanished", false, [](const std::string& p) { unlink(p.c_str()); }},
      {"stream file shrank", true, [](const std::string& p) { zztest::WriteFileBytes(p, "s"); }},
      // Another file of the same size in its place: not the file added.
      {"stream file replaced", true,
       [](const std::string& p) {
         // The new file is written beside the old one and renamed over it: same path, same length
         // of 5000 bytes, but another file. A check of the size alone would not notice.
         zztest::WriteFileBytes(p + ".new", std::string(5000, 'n'));
         rename((p + ".new").c_str(), p.c_str());
       }},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own folder and image, so a changed source cannot upset the next case.
    const std::string folder = "case" + std::to_string(index++);
    ComPtr<IFileSystemImage> image;
    ComPtr<IFsiDirectoryItem> root;
    ASSERT_NO_FATAL_FAILURE(MakeImage(&image, &root));
    zztest::MakeDirs(dir_.File(folder));
    zztest::WriteFileBytes(dir_.File(folder + "/data.bin"), std::string(5000, 'd'));
    if (c.as_stream) {
      ASSERT_EQ(root->AddFile(Bstr(L"data.bin"), FileStream(folder + "/data.bin").Get()), S_OK);
    } else {
      ASSERT_EQ(root->AddTree(Bstr(dir_.WinPath(folder)), VARIANT_FALSE), S_OK);
    }
    ComPtr<IFileSystemImageResult> result;
    ASSERT_EQ(image->CreateResultImage(result.GetAddressOf()), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(result->get_ImageStream(stream.GetAddressOf()), S_OK);
    // The file was laid out with 5000 bytes by now. The change has to come up as a failing Read,
    // not as an image with wrong content.
    c.change(dir_.File(folder + "/data.bin"));
    EXPECT_EQ(Dump(stream.Get()), IMAPI_E_DATA_STREAM_INCONSISTENCY);
  }
}

// Files added one by one as streams over files do not each keep a
// descriptor open until the image is read: a folder of thousands given that
// way would run out of them.
TEST_F(FileSystemImageTest, FilesAddedAsStreamsHoldNoDescriptorEach) {
  // Each open descriptor of the process is an entry in /proc/self/fd. Listing the directory takes
  // one itself, in both counts alike.
  auto open_descriptors = [] { return zztest::ListDir("/proc/self/fd").size(); };
  zztest::MakeDirs(dir_.File("many"));
  for (int i = 0; i < 50; ++i) {
    zztest::WriteFileBytes(dir_.File("many/f" + std::to_string(i)), "file " + std::to_string(i));
  }
  const size_t before = open_descriptors();
  for (int i = 0; i < 50; ++i) {
    const std::string name = "f" + std::to_string(i);
    // The names are plain ASCII, so widening them char by char is enough. The FileStream temporary
    // is released at the end of the statement; a descriptor still open after that is held by the
    // tree.
    ASSERT_EQ(root_->AddFile(Bstr(std::wstring(name.begin(), name.end())),
                             FileStream("many/" + name).Get()),
              S_OK);
  }
  // One descriptor for each file would give before + 50; the margin of 5 allows for unrelated
  // ones.
  EXPECT_LT(open_descriptors(), before + 5);
  // Read from their files when the image is.
  ASSERT_EQ(Dump(ResultStream().Get()), S_OK);
  auto reader = Open();
  EXPECT_EQ(FileOnImage(reader.get(), "f7"), "file 7");
  EXPECT_EQ(FileOnImage(reader.get(), "f49"), "file 49");
  // The item still gives its data as a stream.
  ComPtr<IFsiItem> item;
  ASSERT_EQ(root_->get_Item(Bstr(L"f7"), item.GetAddressOf()), S_OK);
  ComPtr<IFsiFileItem> file;
  ASSERT_EQ(item->QueryInterface(IID_IFsiFileItem, file.GetVoidAddressOf()), S_OK);
  ComPtr<IStream> data;
  ASSERT_EQ(file->get_Data(data.GetAddressOf()), S_OK);
  char bytes[16] = {};
  ULONG got = 0;
  // The read asks for 16 bytes and gets the 6 that exist, with S_OK all the same.
  ASSERT_EQ(data->Read(bytes, sizeof bytes, &got), S_OK);
  EXPECT_EQ(std::string(bytes, got), "file 7");
}

TEST_F(FileSystemImageTest, ResultStreamSeeksAndStats) {
  zztest::WriteFileBytes(dir_.File("a.txt"), "alpha");
  ASSERT_EQ(root_->AddFile(Bstr(L"a.txt"), FileStream("a.txt").Get()), S_OK);
  ComPtr<IFileSystemImageResult> result;
  ASSERT_EQ(image_->CreateResultImage(result.GetAddressOf()), S_OK);
  LONG blocks = 0;
  LONG blockSize = 0;
  ASSERT_EQ(result->get_TotalBlocks(&blocks), S_OK);
  ASSERT_EQ(result->get_BlockSize(&blockSize), S_OK);
  EXPECT_EQ(blockSize, 2048);
  ComPtr<IStream> stream;
  ASSERT_EQ(result->get_ImageStream(stream.GetAddressOf()), S_OK);
  STATSTG stat;
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  // The cast comes before the multiplication, so the product is formed in 64 bits; in a 32-bit
  // LONG it would overflow from 1048576 blocks on.
  EXPECT_EQ(stat.cbSize.QuadPart, static_cast<ULONGLONG>(blocks) * 2048);

  // The primary descriptor at sector 16, read after a seek.
  LARGE_INTEGER at;
  // Sectors 0 to 15 are the system area, so the descriptors start at byte 32768. A descriptor's
  // first byte is its type and the identifier CD001 follows, hence head + 1 below.
  at.QuadPart = 16 * 2048;
  ASSERT_EQ(stream->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
  char head[6] = {};
  ULONG got = 0;
  ASSERT_EQ(stream->Read(head, 6, &got), S_OK);
  EXPECT_EQ(std::string(head + 1, 5), "CD001");
  // Past the end: no bytes, no failure; before the start: refused.
  at.QuadPart = 0;
  ASSERT_EQ(stream->Seek(at, STREAM_SEEK_END, nullptr), S_OK);
  ASSERT_EQ(stream->Read(head, 6, &got), S_OK);
  EXPECT_EQ(got, 0u);
  at.QuadPart = -1;
  EXPECT_EQ(stream->Seek(at, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream->Write(head, 1, nullptr), STG_E_ACCESSDENIED);

  // The whole image copies out from a clone's position, the descriptor
  // landing where the image has it.
  at.QuadPart = 0;
  // A clone starts at the position of its original, so the original goes back to 0 first to have
  // the whole image copied.
  ASSERT_EQ(stream->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
  ComPtr<IStream> clone;
  ASSERT_EQ(stream->Clone(clone.GetAddressOf()), S_OK);
  ComPtr<IStream> copy;
  ASSERT_EQ(winapi::CreateMemoryStream(nullptr, 0, copy.GetAddressOf()), S_OK);
  ULARGE_INTEGER all, read, written;
  all.QuadPart = ~0ull;
  ASSERT_EQ(clone->CopyTo(copy.Get(), all, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, stat.cbSize.QuadPart);
  EXPECT_EQ(written.QuadPart, stat.cbSize.QuadPart);
  at.QuadPart = 16 * 2048;
  ASSERT_EQ(copy->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(copy->Read(head, 6, &got), S_OK);
  EXPECT_EQ(std::string(head + 1, 5), "CD001");

  // A limit the image does not fit.
  ASSERT_EQ(image_->put_FreeMediaBlocks(blocks - 1), S_OK);
  // The same tree took exactly this many blocks above, so a limit one below that is the closest
  // one that must fail.
  ComPtr<IFileSystemImageResult> tooBig;
  EXPECT_EQ(image_->CreateResultImage(tooBig.GetAddressOf()), IMAPI_E_IMAGE_SIZE_LIMIT);
}

TEST_F(FileSystemImageTest, BootOptions) {
  ComPtr<IBootOptions> boot;
  ASSERT_EQ(CoCreateInstance(CLSID_BootOptions, nullptr, CLSCTX_ALL, IID_IBootOptions,
                             boot.GetVoidAddressOf()),
            S_OK);
  // An options object without a boot image is refused by the image; AssignBootImage has to succeed
  // first, and it does not accept an empty stream.
  EXPECT_EQ(image_->put_BootImageOptions(boot.Get()), IMAPI_E_BOOT_IMAGE_DATA);
  EXPECT_EQ(boot->AssignBootImage(nullptr), E_POINTER);
  zztest::WriteFileBytes(dir_.File("empty.img"), "");
  EXPECT_EQ(boot->AssignBootImage(FileStream("empty.img").Get()), IMAPI_E_BOOT_IMAGE_DATA);
  EXPECT_EQ(boot->put_Emulation(Emulation144MFloppy), E_NOTIMPL);

  zztest::WriteFileBytes(dir_.File("boot.img"), std::string(2048, 'B'));
  ASSERT_EQ(boot->AssignBootImage(FileStream("boot.img").Get()), S_OK);
  ULONG size = 0;
  ASSERT_EQ(boot->get_ImageSize(&size), S_OK);
  EXPECT_EQ(size, 2048u);
  ASSERT_EQ(image_->put_BootImageOptions(boot.Get()), S_OK);
  ASSERT_EQ(Dump(ResultStream().Get()), S_OK);
  auto reader = Open();
  EXPECT_TRUE(reader->volume().has_boot_record);
  // The catalogue's default entry points at the boot image's bytes.
  const std::string iso = zztest::ReadFileBytes(dir_.File("image.iso"));
  const uint32_t catalog = reader->volume().boot_catalog_sector;
  // A boot catalogue consists of 32-byte entries. The first one is the validation entry, so the
  // default entry begins 32 bytes into the catalogue sector.
  const unsigned char* entry =
      reinterpret_cast<const unsigned char*>(iso.data()) + catalog * 2048 + 32;
  EXPECT_EQ(entry[0], 0x88);  // bootable
  // Bytes 8 to 11 hold the boot image's sector, low byte first: 1E 00 00 00 would be sector 30, at
  // byte 61440 of the image.
  const uint32_t lba = entry[8] | entry[9] << 8 | entry[10] << 16 | entry[11] << 24;
  EXPECT_EQ(iso.substr(lba * 2048, 2048), std::string(2048, 'B'));
}

}  // namespace

namespace {

// A stream that only tells its size: enough for AddFile and the layout.
class SizedStream final
    : public winapi::ComObject<IStream, IID_ISequentialStream, IID_IStream> {
 public:
  // The size is what Stat reports. The other methods answer E_NOTIMPL, so a caller that needed the
  // content while adding or laying out would fail, and the 4 GiB need not exist anywhere.
  explicit SizedStream(ULONGLONG size) : size_(size) {}
  STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG* stat, DWORD) override {
    *stat = STATSTG();
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = size_;
    return S_OK;
  }
  STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

 private:
  const ULONGLONG size_;
};

// The length is taken from the BSTR itself, not from the first zero character, and a null BSTR
// counts as an empty name.
std::wstring NameOf(IFsiItem* item) {
  BSTR name = nullptr;
  EXPECT_EQ(item->get_Name(&name), S_OK);
  std::wstring text = name != nullptr ? std::wstring(name, SysStringLen(name)) : L"";
  SysFreeString(name);
  return text;
}

}  // namespace

TEST_F(FileSystemImageTest, WhatTheLayoutCannotTakeFailsTheResult) {
  struct Case {
    const char* what;
    HRESULT expected;
    // Builds the tree of the case, and each step has to succeed: the failure is meant to surface
    // in CreateResultImage and not while adding. An ASSERT that fails in here leaves the lambda
    // only.
    void (*build)(IFileSystemImage* image, IFsiDirectoryItem* root);
  } cases[] = {
      {"a file item never given data", IMAPI_E_DATA_STREAM_READ_FAILURE,
       [](IFileSystemImage* image, IFsiDirectoryItem* root) {
         ComPtr<IFsiFileItem> file;
         ASSERT_EQ(image->CreateFileItem(Bstr(L"nodata.bin"), file.GetAddressOf()), S_OK);
         ASSERT_EQ(root->Add(file.Get()), S_OK);
       }},
      {"a file of 4 GiB", IMAPI_E_DATA_TOO_BIG,
       [](IFileSystemImage*, IFsiDirectoryItem* root) {
         ComPtr<IStream> big;
         // 0x100000000 is 4294967296, one more than the 32-bit size field of a directory record
         // can hold.
         big.Attach(new SizedStream(0x100000000ull));
         ASSERT_EQ(root->AddDirectory(Bstr(L"deep")), S_OK);
         ASSERT_EQ(root->AddFile(Bstr(L"deep\\big.bin"), big.Get()), S_OK);
       }},
      // Windows names that UTF-8 cannot carry (lone surrogates) are two
      // items, but one name on the disc.
      {"two names one on the disc", IMAPI_E_FSI_INTERNAL_ERROR,
       [](IFileSystemImage*, IFsiDirectoryItem* root) {
         ASSERT_EQ(root->AddDirectory(Bstr(std::wstring(L"a") + wchar_t(0xD800))), S_OK);
         ASSERT_EQ(root->AddDirectory(Bstr(std::wstring(L"a") + wchar_t(0xD801))), S_OK);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IFileSystemImage> image;
    ComPtr<IFsiDirectoryItem> root;
    ASSERT_NO_FATAL_FAILURE(MakeImage(&image, &root));
    c.build(image.Get(), root.Get());
    ComPtr<IFileSystemImageResult> result;
    EXPECT_EQ(image->CreateResultImage(result.GetAddressOf()), c.expected);
  }
}

TEST_F(FileSystemImageTest, NamesUtf8CannotCarryStayExactItems) {
  // D800 and DBFF are the first and last high surrogates. Neither is followed by a low one, so no
  // valid UTF-8 form exists, and a comparison by way of UTF-8 could take the two names as equal.
  const std::wstring first = std::wstring(L"a") + wchar_t(0xD800);
  const std::wstring second = std::wstring(L"a") + wchar_t(0xDBFF);
  ASSERT_EQ(root_->AddDirectory(Bstr(first)), S_OK);
  ASSERT_EQ(root_->AddDirectory(Bstr(second)), S_OK);
  EXPECT_EQ(root_->AddDirectory(Bstr(first)), IMAPI_E_DUP_NAME);
  for (const std::wstring& name : {first, second}) {
    ComPtr<IFsiItem> item;
    ASSERT_EQ(root_->get_Item(Bstr(name), item.GetAddressOf()), S_OK);
    EXPECT_EQ(NameOf(item.Get()), name);
  }
}

TEST_F(FileSystemImageTest, ItemTimesAreOneUntilSetApart) {
  zztest::MakeDirs(dir_.File("src"));
  zztest::WriteFileBytes(dir_.File("src/f.txt"), "f");
  ASSERT_EQ(root_->AddTree(Bstr(dir_.WinPath("src")), VARIANT_FALSE), S_OK);
  ComPtr<IFsiItem> item;
  ASSERT_EQ(root_->get_Item(Bstr(L"f.txt"), item.GetAddressOf()), S_OK);
  // A DATE counts days, with the time of day as the fraction: 36527.5 below is noon, one and a
  // half days after 36526.0.
  DATE created = 0, accessed = 0, modified = 0;
  ASSERT_EQ(item->get_CreationTime(&created), S_OK);
  ASSERT_EQ(item->get_LastAccessedTime(&accessed), S_OK);
  ASSERT_EQ(item->get_LastModifiedTime(&modified), S_OK);
  // A found file is timed by its last write, all three.
  EXPECT_EQ(created, modified);
  EXPECT_EQ(accessed, modified);
  EXPECT_GT(modified, 40000.0);  // after 2009

  // Each set alone changes that one only.
  ASSERT_EQ(item->put_CreationTime(36526.0), S_OK);  // 2000-01-01
  ASSERT_EQ(item->put_LastModifiedTime(36527.5), S_OK);
  DATE now_created = 0, now_accessed = 0, now_modified = 0;
  ASSERT_EQ(item->get_CreationTime(&now_created), S_OK);
  ASSERT_EQ(item->get_LastAccessedTime(&now_accessed), S_OK);
  ASSERT_EQ(item->get_LastModifiedTime(&now_modified), S_OK);
  EXPECT_EQ(now_created, 36526.0);
  EXPECT_EQ(now_accessed, accessed);
  EXPECT_EQ(now_modified, 36527.5);
  // Another item object over the same node sees the same times.
  ComPtr<IFsiItem> again;
  ASSERT_EQ(root_->get_Item(Bstr(L"F.TXT"), again.GetAddressOf()), S_OK);
  ASSERT_EQ(again->get_CreationTime(&now_created), S_OK);
  EXPECT_EQ(now_created, 36526.0);
}

TEST_F(FileSystemImageTest, ItemsAndResultsOutliveTheirTree) {
  zztest::MakeDirs(dir_.File("src/inner"));
  zztest::WriteFileBytes(dir_.File("src/inner/kept.txt"), "kept bytes");
  zztest::WriteFileBytes(dir_.File("src/moved.txt"), "moved bytes");
  ASSERT_EQ(root_->AddTree(Bstr(dir_.WinPath("src")), VARIANT_TRUE), S_OK);
  ComPtr<IFsiItem> kept;
  ASSERT_EQ(root_->get_Item(Bstr(L"src\\inner\\kept.txt"), kept.GetAddressOf()), S_OK);
  ComPtr<IFsiItem> moved;
  ASSERT_EQ(root_->get_Item(Bstr(L"src\\moved.txt"), moved.GetAddressOf()), S_OK);

  // A found file taken out and put elsewhere still reads its source.
  ASSERT_EQ(root_->Remove(Bstr(L"src\\moved.txt")), S_OK);
  // Remove had to come first, since Add refuses an item that still has a parent.
  ASSERT_EQ(root_->Add(moved.Get()), S_OK);
  ComPtr<IStream> stream = ResultStream();
  ASSERT_TRUE(stream);
  // The image reads the sources without the tree it was laid out from.
  ASSERT_EQ(root_->RemoveTree(Bstr(L"src")), S_OK);
  // The fixture's own references go too. The test still holds the stream and the two items, and
  // the image has to be readable through the stream alone.
  root_.Reset();
  image_.Reset();
  ASSERT_EQ(Dump(stream.Get()), S_OK);
  auto reader = Open();
  EXPECT_EQ(FileOnImage(reader.get(), "moved.txt"), "moved bytes");
  EXPECT_EQ(FileOnImage(reader.get(), "src/inner/kept.txt"), "kept bytes");

  // The item whose folders went with the tree is a detached item now.
  BSTR path = nullptr;
  ASSERT_EQ(kept->get_FullPath(&path), S_OK);
  // src and inner are gone, so the path is the item's own name behind one backslash.
  EXPECT_STREQ(path, L"\\kept.txt");
  SysFreeString(path);
  ComPtr<IFsiFileItem> file;
  ASSERT_EQ(kept.As(IID_IFsiFileItem, &file), S_OK);
  LONGLONG size = 0;
  ASSERT_EQ(file->get_DataSize(&size), S_OK);
  // RemoveTree takes items out of the image tree and leaves the source files on disk alone, so the
  // ten bytes can still be read.
  EXPECT_EQ(size, 10);
  ComPtr<IStream> data;
  ASSERT_EQ(file->get_Data(data.GetAddressOf()), S_OK);
  char bytes[16] = {};
  ULONG got = 0;
  ASSERT_EQ(data->Read(bytes, sizeof(bytes), &got), S_OK);
  EXPECT_EQ(std::string(bytes, got), "kept bytes");
}

TEST_F(FileSystemImageTest, FoundNamesWindowsShowsAsOthersReadTheirOwnFiles) {
  // U+F022 on disk is what the Windows side shows '"' as: its item name is
  // U+F022, which the layout records as '"', yet the bytes come from the
  // file found.
  zztest::MakeDirs(dir_.File("src"));
  // EF 80 A2 is U+F022 in UTF-8. The p after it is no hex digit, so the escape ends where it
  // should.
  zztest::WriteFileBytes(dir_.File("src/\xef\x80\xa2pua.txt"), "private use");
  ASSERT_EQ(root_->AddTree(Bstr(dir_.WinPath("src")), VARIANT_FALSE), S_OK);
  ComPtr<IFsiItem> item;
  ASSERT_EQ(root_->get_Item(Bstr(std::wstring(1, wchar_t(0xF022)) + L"pua.txt"),
                            item.GetAddressOf()),
            S_OK);
  ComPtr<IFsiFileItem> file;
  ASSERT_EQ(item.As(IID_IFsiFileItem, &file), S_OK);
  ComPtr<IStream> data;
  ASSERT_EQ(file->get_Data(data.GetAddressOf()), S_OK);
  char bytes[32] = {};
  ULONG got = 0;
  ASSERT_EQ(data->Read(bytes, sizeof(bytes), &got), S_OK);
  EXPECT_EQ(std::string(bytes, got), "private use");
  ASSERT_EQ(Dump(ResultStream().Get()), S_OK);
  EXPECT_EQ(FileOnImage(Open().get(), "\"pua.txt"), "private use");
}
