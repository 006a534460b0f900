// A tiny in-memory volume shows that drive letters other than C: reach the
// volume mounted there, and how a read-only medium behaves.
#include <string.h>

#include <gtest/gtest.h>
#include <windows.h>
#include <winapi/drives.h>
#include <winapi/path.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "fs_test_util.h"
#include "test_support.h"

namespace {

using fstest::Open;
using fstest::ScopedHandle;
using winapi::DirectoryEntry;
using winapi::EntryInfo;
using winapi::FileObject;
using winapi::VolumePath;

// The drive itself: answers the media check.
class MemoryDevice final : public winapi::FileObject {
 public:
  static constexpr DWORD kCheckVerify = 0x002D4800;  // IOCTL_STORAGE_CHECK_VERIFY
  // The flag is borrowed from the volume, so the volume must live as long as its devices.
  explicit MemoryDevice(const std::atomic<bool>* ready) : ready_(ready) {}
  // The drive holds no readable bytes here; the count is still set so that the caller never sees a
  // stale value.
  DWORD Read(void*, DWORD, DWORD* read) override {
    *read = 0;
    return ERROR_INVALID_FUNCTION;
  }
  DWORD Seek(LONGLONG, DWORD, ULONGLONG* position) override {
    *position = 0;
    return ERROR_SUCCESS;
  }
  DWORD GetInformation(EntryInfo* info) override {
    *info = EntryInfo();
    return ERROR_SUCCESS;
  }
  DWORD DeviceControl(DWORD code, const void*, DWORD, void*, DWORD,
                      DWORD* returned) override {
    *returned = 0;
    if (code != kCheckVerify) return ERROR_INVALID_FUNCTION;
    // The flag is read at every call, so a handle opened earlier notices when the medium goes
    // away.
    return *ready_ ? ERROR_SUCCESS : ERROR_NOT_READY;
  }

 private:
  const std::atomic<bool>* ready_;
};

// Owns its bytes and needs nothing from the volume once it is made. It keeps no position: each
// read is told its offset.
class MemoryFile final : public winapi::RandomAccessFile {
 public:
  MemoryFile(const EntryInfo& info, std::string data)
      : RandomAccessFile(info), data_(std::move(data)) {}
  DWORD ReadAt(ULONGLONG offset, void* buffer, DWORD size, DWORD* read) override {
    *read = 0;
    // An offset at or past the end is a successful read of 0 bytes, and the test also keeps the
    // subtraction below from wrapping. With 9 bytes and offset 5, at most 4 are copied.
    if (offset < data_.size()) {
      *read = static_cast<DWORD>(std::min<ULONGLONG>(size, data_.size() - offset));
      memcpy(buffer, data_.data() + offset, *read);
    }
    return ERROR_SUCCESS;
  }

 private:
  const std::string data_;
};

// A disc: directories and files by path, everything read-only.
class MemoryVolume final : public winapi::Volume {
 public:
  // Paths are relative to the root, with single backslashes between parts and none in front, as
  // Join builds them. Parent directories are not added for you: without an entry for the parent,
  // lookups of missing names below it report ERROR_PATH_NOT_FOUND.
  void AddDirectory(const std::wstring& path) { entries_[path] = {true, ""}; }
  void AddFile(const std::wstring& path, const std::string& data) {
    entries_[path] = {false, data};
  }
  void SetReady(bool ready) { ready_ = ready; }
  int device_opens() const { return device_opens_; }

  UINT DriveType() const override { return DRIVE_CDROM; }

  // An empty path means the root, which has no entry in the map.
  DWORD GetInformation(const VolumePath& path, EntryInfo* info) override {
    if (!ready_) return ERROR_NOT_READY;
    if (path.empty()) {
      *info = Info(true, 0);
      return ERROR_SUCCESS;
    }
    const Entry* entry = Find(Join(path));
    if (entry) {
      *info = Info(entry->directory, entry->data.size());
      return ERROR_SUCCESS;
    }
    // The path has at least one part here, so dropping the last one is valid. The parent decides
    // the error: "none" lies in the root and gives ERROR_FILE_NOT_FOUND, while "none\x" has no
    // parent directory and gives ERROR_PATH_NOT_FOUND.
    VolumePath parent(path.begin(), path.end() - 1);
    const Entry* directory = parent.empty() ? &root_ : Find(Join(parent));
    return directory && directory->directory ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  }

  DWORD List(const VolumePath& directory, std::vector<DirectoryEntry>* out) override {
    // Tested separately because the check below turns every failure into ERROR_PATH_NOT_FOUND,
    // which would hide a missing medium.
    if (!ready_) return ERROR_NOT_READY;
    EntryInfo info;
    if (GetInformation(directory, &info) != ERROR_SUCCESS ||
        !(info.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return ERROR_PATH_NOT_FOUND;
    }
    // Everything below a directory starts with its path and a backslash; for the root the prefix
    // is empty and every entry matches.
    std::wstring prefix = directory.empty() ? L"" : Join(directory) + L"\\";
    for (const auto& [path, entry] : entries_) {
      if (path.size() <= prefix.size() ||
          !winapi::NamesEqualNoCase(path.substr(0, prefix.size()), prefix)) {
        continue;
      }
      std::wstring name = path.substr(prefix.size());
      // Keeps direct children only. Listing the root meets "Dir\File.txt", whose remaining name
      // still has a backslash, so it is skipped.
      if (name.find(L'\\') != std::wstring::npos) continue;
      out->push_back({name, Info(entry.directory, entry.data.size())});
    }
    return ERROR_SUCCESS;
  }

  // The path must name an existing entry, since the lookup result is used without a check for
  // null. A file gets its own copy of the data, which lets it be read after the volume is
  // unmounted.
  DWORD OpenForReading(const VolumePath& path, const EntryInfo& info,
                       std::shared_ptr<FileObject>* file) override {
    const Entry* entry = path.empty() ? &root_ : Find(Join(path));
    if (entry->directory) {
      *file = std::make_shared<winapi::InformationOnlyFile>(info);
    } else {
      *file = std::make_shared<MemoryFile>(info, entry->data);
    }
    return ERROR_SUCCESS;
  }

  // Opening the drive works even with no medium; only the later media check reports that. The
  // counter lets a test prove that a device path came here.
  DWORD OpenDevice(const winapi::OpenRequest& /*request*/,
                   std::shared_ptr<FileObject>* device) override {
    ++device_opens_;
    *device = std::make_shared<MemoryDevice>(&ready_);
    return ERROR_SUCCESS;
  }

 private:
  struct Entry {
    bool directory;
    std::string data;
  };

  // Turns {"Dir", "File.txt"} into "Dir\File.txt", the form used for the map's keys.
  static std::wstring Join(const VolumePath& path) {
    std::wstring joined;
    for (const std::wstring& part : path) joined += (joined.empty() ? L"" : L"\\") + part;
    return joined;
  }
  // Compares entry by entry because the map orders its keys with regard to case, so a direct
  // lookup of "DIR\file.TXT" would miss "Dir\File.txt".
  const Entry* Find(const std::wstring& path) const {
    for (const auto& [name, entry] : entries_) {
      if (winapi::NamesEqualNoCase(name, path)) return &entry;
    }
    return nullptr;
  }
  // Gives every entry the read-only attribute and the same fixed time, low half first, which the
  // tests compare exactly.
  static EntryInfo Info(bool directory, size_t size) {
    EntryInfo info;
    info.attributes = FILE_ATTRIBUTE_READONLY |
                      (directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
    info.size = size;
    info.last_write_time = {0x12345678, 0x01D00000};
    return info;
  }

  // The sorted order is also the order of listings, and FindListsTheVolume relies on it.
  std::map<std::wstring, Entry> entries_;
  Entry root_{true, ""};
  // Shared by address with every MemoryDevice this volume hands out.
  std::atomic<bool> ready_{true};
  std::atomic<int> device_opens_{0};
};

// Mounts a small disc as E: for each test. The drive table outlives a single test, so a volume
// left mounted would make the next SetUp fail with ERROR_ALREADY_EXISTS.
class VolumeSeam : public testing::Test {
 protected:
  void SetUp() override {
    volume_ = std::make_shared<MemoryVolume>();
    volume_->AddDirectory(L"Dir");
    volume_->AddFile(L"Dir\\File.txt", "disc data");
    volume_->AddFile(L"Dir\\Other.dat", "");
    volume_->AddFile(L"top.bin", "T");
    ASSERT_EQ(winapi::MountVolume(L'e', volume_), static_cast<DWORD>(ERROR_SUCCESS));
  }
  // The result is ignored because HandlesOutliveTheMount has already unmounted the drive. Mounting
  // used a small "e", so letters match without regard to case.
  void TearDown() override { winapi::UnmountVolume(L'E'); }

  // Keeps the volume alive beyond unmounting and lets tests change its state while it is mounted.
  std::shared_ptr<MemoryVolume> volume_;
};

TEST_F(VolumeSeam, DriveTable) {
  EXPECT_EQ(winapi::MountVolume(L'E', volume_), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(winapi::MountVolume(L'C', volume_), static_cast<DWORD>(ERROR_INVALID_DRIVE));
  EXPECT_EQ(winapi::MountVolume(L'1', volume_), static_cast<DWORD>(ERROR_INVALID_DRIVE));
  // One bit for each letter, counted from A as bit 0: C is bit 2 and E is bit 4.
  EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 4));
  EXPECT_EQ(GetDriveTypeW(L"E:\\"), static_cast<UINT>(DRIVE_CDROM));
  EXPECT_EQ(GetDriveTypeW(L"e:"), static_cast<UINT>(DRIVE_CDROM));
  EXPECT_EQ(GetDriveTypeW(L"C:\\"), static_cast<UINT>(DRIVE_FIXED));
  // Null asks about the root of the current drive.
  EXPECT_EQ(GetDriveTypeW(nullptr), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeW(L"Q:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
  // Only a root has a drive type; an existing directory below it does not count.
  EXPECT_EQ(GetDriveTypeW(L"E:\\Dir"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
  EXPECT_EQ(winapi::NextFreeDriveLetter(), L'D');
  // The search starts at the given letter, and E is taken, so F is next.
  EXPECT_EQ(winapi::NextFreeDriveLetter(L'E'), L'F');
}

TEST_F(VolumeSeam, FilesAreReadThroughTheVolume) {
  ScopedHandle file = Open(L"e:\\DIR\\file.TXT", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_TRUE(file.valid());
  EXPECT_EQ(fstest::ReadAll(file.get()), "disc data");
  LARGE_INTEGER move;
  // The first ReadAll left the position at the end. Moving to 5 skips "disc " and leaves the last
  // four bytes.
  move.QuadPart = 5;
  ASSERT_TRUE(SetFilePointerEx(file.get(), move, nullptr, FILE_BEGIN));
  EXPECT_EQ(fstest::ReadAll(file.get()), "data");
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(file.get(), &size));
  EXPECT_EQ(size.QuadPart, 9);
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(file.get(), &info));
  EXPECT_EQ(info.ftLastWriteTime.dwLowDateTime, 0x12345678u);

  EXPECT_EQ(GetFileAttributesW(L"E:\\Dir"),
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
  // The ".." must be resolved before the volume is asked, since MemoryVolume compares names as
  // they are and knows no parent steps.
  EXPECT_EQ(GetFileAttributesW(L"E:\\Dir\\..\\top.bin"),
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  // A directory can be opened only with this flag; the table in the write test shows the refusal
  // without it.
  ScopedHandle directory = Open(L"E:\\Dir", 0, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  EXPECT_TRUE(directory.valid());

  ScopedHandle device = Open(L"\\\\.\\E:", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_TRUE(device.valid());
  EXPECT_EQ(volume_->device_opens(), 1);
  // Starts at 7 so that the 0 expected below proves the call stored a count.
  DWORD returned = 7;
  EXPECT_TRUE(DeviceIoControl(device.get(), MemoryDevice::kCheckVerify, nullptr, 0,
                              nullptr, 0, &returned, nullptr));
  EXPECT_EQ(returned, 0u);
  // The device handle stays open, so the next check shows that it sees the change at once.
  volume_->SetReady(false);
  EXPECT_FALSE(DeviceIoControl(device.get(), MemoryDevice::kCheckVerify, nullptr, 0,
                               nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  // The same code on a file's handle is refused as unknown, not as a missing medium: only the
  // device answers it.
  EXPECT_FALSE(DeviceIoControl(file.get(), MemoryDevice::kCheckVerify, nullptr, 0,
                               nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
}

TEST_F(VolumeSeam, FindListsTheVolume) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(L"E:\\dir\\*.*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // FindFirstFileW has already filled in the first entry, so it is stored before asking for the
  // next one.
  do names.push_back(data.cFileName);
  while (FindNextFileW(search, &data));
  FindClose(search);
  EXPECT_EQ(names, (std::vector<std::wstring>{L".", L"..", L"File.txt", L"Other.dat"}));

  search = FindFirstFileW(L"E:\\*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // A drive's root has no "." or ".." entries, so the first result is a real name.
  EXPECT_EQ(std::wstring(data.cFileName), L"Dir");
  FindClose(search);
}

TEST_F(VolumeSeam, WritesFailAsOnAWriteProtectedMedium) {
  // The error depends on what exists: changing an existing read-only entry gives
  // ERROR_ACCESS_DENIED, while making a new name gives ERROR_WRITE_PROTECT. CREATE_NEW on an
  // existing file fails for its existence first.
  struct {
    DWORD access;
    DWORD disposition;
    const wchar_t* path;
    DWORD error;
  } opens[] = {
      {GENERIC_WRITE, OPEN_EXISTING, L"E:\\top.bin", ERROR_ACCESS_DENIED},
      {GENERIC_READ, CREATE_ALWAYS, L"E:\\top.bin", ERROR_ACCESS_DENIED},
      {GENERIC_READ, CREATE_NEW, L"E:\\top.bin", ERROR_FILE_EXISTS},
      {GENERIC_WRITE, CREATE_NEW, L"E:\\new.bin", ERROR_WRITE_PROTECT},
      {GENERIC_READ, OPEN_EXISTING, L"E:\\none", ERROR_FILE_NOT_FOUND},
      {GENERIC_READ, OPEN_EXISTING, L"E:\\none\\x", ERROR_PATH_NOT_FOUND},
      {GENERIC_READ, OPEN_EXISTING, L"E:\\Dir", ERROR_ACCESS_DENIED},
  };
  for (const auto& c : opens) {
    EXPECT_FALSE(Open(c.path, c.access, FILE_SHARE_READ, c.disposition).valid());
    EXPECT_EQ(GetLastError(), c.error) << zztest::Utf8(c.path);
  }
  EXPECT_FALSE(DeleteFileW(L"E:\\top.bin"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(CreateDirectoryW(L"E:\\NewDir", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
  EXPECT_FALSE(SetFileAttributesW(L"E:\\top.bin", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(RemoveDirectoryW(L"E:\\Dir"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // With the medium gone, even a file that exists reports ERROR_NOT_READY, because GetInformation
  // tests that before looking up the name.
  volume_->SetReady(false);
  EXPECT_EQ(GetFileAttributesW(L"E:\\top.bin"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  EXPECT_FALSE(Open(L"E:\\top.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING).valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
}

TEST_F(VolumeSeam, CopiesLeaveTheMediumForDriveC) {
  zztest::TempDir dir;
  const std::wstring copy = dir.WinPath("copy.txt");
  ASSERT_TRUE(CopyFileW(L"E:\\Dir\\File.txt", copy.c_str(), TRUE));
  EXPECT_EQ(zztest::ReadFileBytes(dir.File("copy.txt")), "disc data");
  // The copy takes over the attributes along with the data, so it is read-only on C: as well.
  EXPECT_TRUE(GetFileAttributesW(copy.c_str()) & FILE_ATTRIBUTE_READONLY);
  // A move would have to delete from the disc: refused before copying.
  EXPECT_FALSE(MoveFileExW(L"E:\\top.bin", dir.WinPath("top.bin").c_str(), MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Without MOVEFILE_COPY_ALLOWED a move between volumes fails for that reason alone, before the
  // read-only source matters.
  EXPECT_FALSE(MoveFileExW(L"E:\\top.bin", dir.WinPath("top.bin").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
  EXPECT_FALSE(zztest::FileExists(dir.File("top.bin")));
}

TEST_F(VolumeSeam, HandlesOutliveTheMount) {
  ScopedHandle file = Open(L"E:\\top.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_TRUE(file.valid());
  ASSERT_TRUE(winapi::UnmountVolume(L'E'));
  EXPECT_FALSE(winapi::UnmountVolume(L'E'));
  // The open file holds its own data, so it still reads after the drive letter is gone, while new
  // lookups by path fail.
  EXPECT_EQ(fstest::ReadAll(file.get()), "T");
  EXPECT_EQ(GetFileAttributesW(L"E:\\top.bin"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetLogicalDrives() & (1u << 4), 0u);
}

}  // namespace
