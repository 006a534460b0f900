// The medium's file system through the image engine's reader.
#include <winapi/optical/medium_files.h>

#include <string.h>

#include <string>
#include <utility>

#include <iso9660/reader.h>
#include <iso9660/sector_source.h>
#include <iso9660/timestamp.h>
#include <winapi/path.h>

namespace winapi {
namespace optical {
namespace {

// The medium's recorded sectors as the reader sees them. The drive's own
// answer to a failed read is kept, since the reader's status cannot carry
// a Win32 code.
class DriveSectors final : public iso9660::SectorSource {
 public:
  // The sector count is fixed here, so an instance describes one state of the medium; Mount makes
  // a new one when the generation changes.
  DriveSectors(std::shared_ptr<Device> drive, uint64_t sectors)
      : drive_(std::move(drive)), sectors_(sectors) {}

  uint64_t sector_count() const override { return sectors_; }

  // Each failure becomes the same kMediaError status, and the finer reason is left in last_error_
  // for ErrorOf and Mount to pick up.
  iso9660::Status ReadSectors(uint64_t first, uint32_t count,
                              void* buffer) override {
    DWORD io_error = ERROR_SUCCESS;
    const DriveResult result =
        drive_->ReadSectors(first, count, buffer, &io_error);
    switch (result) {
      case DriveResult::kOk:
        // Cleared on success, so an old failure is not reported for a later error.
        last_error_ = ERROR_SUCCESS;
        return iso9660::Status();
      case DriveResult::kReadFailed:
        last_error_ = ERROR_CRC;
        break;
      // The same code Mount and ReadAt give for a missing medium or one being written.
      case DriveResult::kNoMedium:
      case DriveResult::kSessionActive:
        last_error_ = ERROR_NOT_READY;
        break;
      case DriveResult::kIoError:
        // The drive may report an I/O failure without a code; a failed read must not leave
        // ERROR_SUCCESS behind.
        last_error_ = io_error != ERROR_SUCCESS ? io_error : ERROR_READ_FAULT;
        break;
      default:
        last_error_ = ERROR_READ_FAULT;
        break;
    }
    return iso9660::Status(iso9660::StatusCode::kMediaError,
                           DriveResultName(result));
  }

  // The Win32 code of the last failed read.
  DWORD last_error() const { return last_error_; }

 private:
  const std::shared_ptr<Device> drive_;
  const uint64_t sectors_;
  // Has no lock of its own. During Mount it is used under the lock of MediumFiles, and afterwards
  // under that of MountedMedium, which covers both the read and the look at its error.
  DWORD last_error_ = ERROR_SUCCESS;
};

FILETIME FileTimeOf(const iso9660::Timestamp& t) {
  // A FILETIME holds the 64-bit tick count in two halves: 0x100000002 gives low 2 and high 1.
  const uint64_t ticks =
      static_cast<uint64_t>(iso9660::FileTimeTicksFromTimestamp(t));
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

std::string ReaderPath(const VolumePath& path) {
  // Each component gets a leading slash, so the components A and B give /A/B. An empty path gives
  // an empty string, which is why FindLocked deals with the root before calling this.
  std::string text;
  for (const std::wstring& component : path) {
    text.push_back('/');
    AppendNameUtf8(component, &text);
  }
  return text;
}

// Windows derives a disc's serial number from its descriptors; any value
// stable for one recorded volume does.
DWORD SerialOf(const iso9660::VolumeInfo& volume) {
  // Each byte is XORed in and the result multiplied, wrapping at 32 bits, so the order of the
  // bytes counts. Changing the constants, the fields or their order would give the same disc
  // another serial number.
  uint32_t hash = 2166136261u;
  auto mix = [&hash](const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  };
  mix(volume.volume_id.data(), volume.volume_id.size());
  // The numbers are hashed as they lie in memory, so the result also depends on the byte order of
  // the host.
  mix(&volume.creation_time.unix_seconds, sizeof volume.creation_time.unix_seconds);
  mix(&volume.volume_sectors, sizeof volume.volume_sectors);
  return hash;
}

}  // namespace

// One reading of the medium: what was mounted at one generation of its
// data. Files opened on it keep it alive.
class MountedMedium final {
 public:
  MountedMedium(uint64_t generation, std::shared_ptr<DriveSectors> sectors,
                std::unique_ptr<iso9660::Reader> reader)
      : generation_(generation),
        sectors_(std::move(sectors)),
        reader_(std::move(reader)),
        serial_(SerialOf(reader_->volume())) {}

  uint64_t generation() const { return generation_; }

  // The entry at `path` and its information.
  DWORD Find(const VolumePath& path, iso9660::Entry* entry, EntryInfo* info) {
    // The reader and the last error of its sectors are shared by all files open on this medium, so
    // a lookup and the translation of its error happen under one lock.
    std::lock_guard<std::mutex> hold(lock_);
    const DWORD error = FindLocked(path, entry);
    // `info` may be null, and is filled only when the entry was found.
    if (error == ERROR_SUCCESS && info) *info = InfoOf(*entry);
    return error;
  }

  DWORD List(const VolumePath& directory,
             std::vector<DirectoryEntry>* entries) {
    std::lock_guard<std::mutex> hold(lock_);
    entries->clear();
    iso9660::Entry at;
    DWORD error = FindLocked(directory, &at);
    // FindLocked reports a missing last component as a missing file, but here that component
    // should be a directory, so the answer becomes a missing path.
    if (error == ERROR_FILE_NOT_FOUND) return ERROR_PATH_NOT_FOUND;
    if (error != ERROR_SUCCESS) return error;
    // A file cannot be listed; it gets the same answer as a directory that is not there.
    if (!at.is_directory) return ERROR_PATH_NOT_FOUND;
    std::vector<iso9660::Entry> listed;
    error = ErrorOf(reader_->List(at, &listed));
    if (error != ERROR_SUCCESS) return error;
    entries->reserve(listed.size());
    for (const iso9660::Entry& entry : listed) {
      entries->push_back({NameFromUtf8(entry.name), InfoOf(entry)});
    }
    return ERROR_SUCCESS;
  }

  DWORD Read(const iso9660::Entry& file, ULONGLONG offset, void* buffer,
             DWORD size, DWORD* read) {
    std::lock_guard<std::mutex> hold(lock_);
    // The count goes to the caller only on success; a read that fails part way reports zero bytes.
    size_t got = 0;
    const DWORD error =
        ErrorOf(reader_->ReadFile(file, offset, buffer, size, &got));
    *read = error == ERROR_SUCCESS ? static_cast<DWORD>(got) : 0;
    return error;
  }

 private:
  DWORD FindLocked(const VolumePath& path, iso9660::Entry* entry) {
    // The root has no name to look up, so it comes straight from the reader.
    if (path.empty()) {
      *entry = reader_->root();
      return ERROR_SUCCESS;
    }
    const iso9660::Status status =
        reader_->Lookup(ReaderPath(path), /*case_insensitive=*/true, entry);
    if (status.code() == iso9660::StatusCode::kNotADirectory) {
      return ERROR_PATH_NOT_FOUND;
    }
    // A successful lookup leaves here too, since ErrorOf turns kOk into ERROR_SUCCESS. Only
    // kNotFound goes on to the parent.
    if (status.code() != iso9660::StatusCode::kNotFound) {
      return ErrorOf(status);
    }
    // Missing: a file in an existing directory, or a missing directory.
    if (path.size() == 1) return ERROR_FILE_NOT_FOUND;
    // The reader's kNotFound does not say which component is missing, so the parent is looked up
    // as well. For A\B.TXT the answer is ERROR_FILE_NOT_FOUND if A is a directory and
    // ERROR_PATH_NOT_FOUND if A is missing or is a file.
    iso9660::Entry parent;
    const VolumePath up(path.begin(), path.end() - 1);
    const iso9660::Status parent_status =
        reader_->Lookup(ReaderPath(up), true, &parent);
    if (parent_status.ok()) {
      return parent.is_directory ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    if (parent_status.code() == iso9660::StatusCode::kNotFound ||
        parent_status.code() == iso9660::StatusCode::kNotADirectory) {
      return ERROR_PATH_NOT_FOUND;
    }
    // The parent could not be examined, for instance because a sector failed, so that error is
    // returned instead of a claim that something is missing.
    return ErrorOf(parent_status);
  }

  DWORD ErrorOf(const iso9660::Status& status) const {
    switch (status.code()) {
      case iso9660::StatusCode::kOk:
        return ERROR_SUCCESS;
      case iso9660::StatusCode::kNotFound:
        return ERROR_FILE_NOT_FOUND;
      case iso9660::StatusCode::kNotADirectory:
        return ERROR_PATH_NOT_FOUND;
      case iso9660::StatusCode::kIsADirectory:
        return ERROR_INVALID_FUNCTION;
      case iso9660::StatusCode::kMediaError:
        // The status only says that the medium failed; the drive's own reason is in the sector
        // source. This is right only while lock_ is still held from the failing call.
        return sectors_->last_error() != ERROR_SUCCESS ? sectors_->last_error()
                                                       : ERROR_CRC;
      case iso9660::StatusCode::kCorrupt:
        return kErrorFileCorrupt;
      default:
        return ERROR_READ_FAULT;
    }
  }

  EntryInfo InfoOf(const iso9660::Entry& entry) const {
    EntryInfo info;
    info.attributes = FILE_ATTRIBUTE_READONLY;
    if (entry.is_directory) info.attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (entry.hidden) info.attributes |= FILE_ATTRIBUTE_HIDDEN;
    // The modification time stands in for all three times.
    info.creation_time = info.last_access_time = info.last_write_time =
        FileTimeOf(entry.mtime);
    info.size = entry.is_directory ? 0 : entry.size;
    info.volume_serial = serial_;
    // The index is where the entry's data starts, so it stays the same while this medium is
    // mounted, and entries that share an extent share an index.
    info.file_index = entry.extent;
    return info;
  }

  const uint64_t generation_;
  const std::shared_ptr<DriveSectors> sectors_;
  // Serialises all use of reader_. FindLocked expects it to be held, and being non-recursive it
  // must not be taken there again.
  std::mutex lock_;
  const std::unique_ptr<iso9660::Reader> reader_;
  // Must stay declared after reader_: members are initialised in order of declaration, and this
  // one is computed from reader_->volume().
  const DWORD serial_;
};

namespace {

// A file of the medium as it was mounted; once the drive holds other data
// (or none) its reads fail rather than return bytes of another disc.
class MediumFile final : public RandomAccessFile {
 public:
  MediumFile(const EntryInfo& info, std::shared_ptr<Device> drive,
             std::shared_ptr<MountedMedium> medium, iso9660::Entry entry)
      : RandomAccessFile(info),
        drive_(std::move(drive)),
        medium_(std::move(medium)),
        entry_(std::move(entry)) {}

  DWORD ReadAt(ULONGLONG offset, void* buffer, DWORD size,
               DWORD* read) override {
    *read = 0;
    // The drive is asked anew on every read, because the medium can change while the file is open.
    const MediumInfo now = drive_->Medium();
    if (!now.present || now.writing) return ERROR_NOT_READY;
    // A file opened at generation 3 stays invalid once the drive reports 4, even if the new data
    // holds a file at the same path.
    if (now.generation != medium_->generation()) return kErrorFileInvalid;
    return medium_->Read(entry_, offset, buffer, size, read);
  }

 private:
  const std::shared_ptr<Device> drive_;
  // Keeps the reader alive after MediumFiles has dropped this medium for a newer one.
  const std::shared_ptr<MountedMedium> medium_;
  const iso9660::Entry entry_;
};

// A blank medium records nothing: its root is there and empty.
DWORD BlankInformation(const VolumePath& path, EntryInfo* info) {
  // Follows FindLocked: X in the root is a missing file, while X\Y lacks its directory X as well.
  if (!path.empty()) {
    return path.size() == 1 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  }
  *info = EntryInfo();
  info->attributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY;
  return ERROR_SUCCESS;
}

}  // namespace

MediumFiles::MediumFiles(std::shared_ptr<Device> drive)
    : drive_(std::move(drive)) {}

MediumFiles::~MediumFiles() = default;

// Success has two forms: a medium, or a null pointer for a blank one. Callers therefore check the
// error first and then the pointer.
DWORD MediumFiles::Mount(std::shared_ptr<MountedMedium>* medium) {
  const MediumInfo now = drive_->Medium();
  if (!now.present || now.writing) return ERROR_NOT_READY;
  // A medium with no used sectors counts as blank whatever its state says, as there is nothing for
  // the reader to open.
  if (now.state == MediumState::kBlank || now.used == 0) {
    medium->reset();
    return ERROR_SUCCESS;
  }
  // Held while the reader is opened, so of two callers arriving together the second waits and
  // finds the first one's medium in mounted_.
  std::lock_guard<std::mutex> hold(lock_);
  if (mounted_ && mounted_->generation() == now.generation) {
    *medium = mounted_;
    return ERROR_SUCCESS;
  }
  // The old medium is dropped before the new one is tried, so a failure leaves nothing cached.
  // Files still open on it hold their own reference.
  mounted_.reset();
  // The reader sees only the used sectors. The pointer is kept here as well, to ask for the
  // drive's error if opening fails.
  auto sectors = std::make_shared<DriveSectors>(drive_, now.used);
  iso9660::Status status;
  std::unique_ptr<iso9660::Reader> reader =
      iso9660::Reader::Open(sectors, iso9660::ReaderOptions(), &status);
  if (!reader) {
    // Not kept: a sector that failed, or a tray opened meanwhile, may read
    // on the next try.
    if (status.code() == iso9660::StatusCode::kMediaError) {
      return sectors->last_error() != ERROR_SUCCESS ? sectors->last_error()
                                                    : ERROR_CRC;
    }
    return kErrorUnrecognizedVolume;
  }
  mounted_ = std::make_shared<MountedMedium>(now.generation, std::move(sectors),
                                             std::move(reader));
  *medium = mounted_;
  return ERROR_SUCCESS;
}

DWORD MediumFiles::GetInformation(const VolumePath& path, EntryInfo* info) {
  std::shared_ptr<MountedMedium> medium;
  DWORD error = Mount(&medium);
  if (error != ERROR_SUCCESS) return error;
  // No medium with a successful Mount means a blank disc, which has a root and nothing else.
  if (!medium) return BlankInformation(path, info);
  iso9660::Entry entry;
  return medium->Find(path, &entry, info);
}

DWORD MediumFiles::List(const VolumePath& directory,
                        std::vector<DirectoryEntry>* entries) {
  entries->clear();
  std::shared_ptr<MountedMedium> medium;
  DWORD error = Mount(&medium);
  if (error != ERROR_SUCCESS) return error;
  if (!medium) {
    // Only the verdict matters here. The blank root lists as empty, since `entries` was cleared
    // above, and any other path is reported as a missing directory, as MountedMedium::List does.
    EntryInfo root;
    return BlankInformation(directory, &root) == ERROR_SUCCESS
               ? ERROR_SUCCESS
               : ERROR_PATH_NOT_FOUND;
  }
  return medium->List(directory, entries);
}

// The entry is looked up again rather than trusted from `info`: the medium
// may have changed since the caller's GetInformation.
DWORD MediumFiles::OpenForReading(const VolumePath& path,
                                  const EntryInfo& /*info*/,
                                  std::shared_ptr<FileObject>* file) {
  std::shared_ptr<MountedMedium> medium;
  DWORD error = Mount(&medium);
  if (error != ERROR_SUCCESS) return error;
  if (!medium) {
    EntryInfo root;
    error = BlankInformation(path, &root);
    // Only the blank root gets this far without an error; it has information but no data to read.
    if (error == ERROR_SUCCESS) *file = std::make_shared<InformationOnlyFile>(root);
    return error;
  }
  // Entry and information come from one lookup on one mounted medium, so the file's size and
  // position belong together.
  iso9660::Entry entry;
  EntryInfo now;
  error = medium->Find(path, &entry, &now);
  if (error != ERROR_SUCCESS) return error;
  // Only a file gets a MediumFile, which shares ownership of the medium and checks its generation
  // on each read.
  if (entry.is_directory) {
    *file = std::make_shared<InformationOnlyFile>(now);
  } else {
    *file = std::make_shared<MediumFile>(now, drive_, std::move(medium),
                                         std::move(entry));
  }
  return ERROR_SUCCESS;
}

}  // namespace optical
}  // namespace winapi
