#include "kit/cdfs_build.h"

#include <string>

#include <iso9660/image.h>
#include <iso9660/image_file_writer.h>
#include <iso9660/options.h>
#include "engine_tree.h"
#include "kit/kit_events.h"
#include "kit/msgvec.h"
#include "kit_system.h"

namespace {

// The option that KIT_E_UNSUPPORTED or KIT_E_INVALID_SETTINGS names.
constexpr DWORD kOptionRaw = 1;
constexpr DWORD kOptionUdf = 2;
constexpr DWORD kOptionEmulation = 3;
constexpr DWORD kOptionNoFileSystem = 4;
constexpr DWORD kOptionNameLength = 5;
constexpr DWORD kOptionJolietLevel = 6;

constexpr uint32_t kBlockSectors = 4096;

std::string Utf8Of(const WCHAR* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != L'\0') ++n;
  return kit::sys::NameToEngine(std::wstring_view(text, n));
}

DWORD SystemError(const iso9660::Status& status, DWORD fallback) {
  return status.sys_error() != 0 ? kit::sys::Win32FromErrno(status.sys_error()) : fallback;
}

iso9660::ImageOptions EngineOptions(const CDFS_SETTINGS& s, DWORD firstSector) {
  if (s.fileSystems & CDFS_FS_UDF) kit::Raise(KIT_E_UNSUPPORTED, kOptionUdf);
  if (!(s.fileSystems & CDFS_FS_ISO9660)) {
    // Joliet lives in a supplementary descriptor: it needs the primary one.
    kit::Raise(KIT_E_INVALID_SETTINGS, kOptionNoFileSystem);
  }
  if (s.isoNameLength < 8 || s.isoNameLength > 31) {
    kit::Raise(KIT_E_INVALID_SETTINGS, kOptionNameLength);
  }
  if ((s.fileSystems & CDFS_FS_JOLIET) && s.jolietLevel != 3) {
    kit::Raise(KIT_E_UNSUPPORTED, kOptionJolietLevel);
  }
  iso9660::ImageOptions o;
  o.volume_id = Utf8Of(s.primaryVolumeId, kCdfsVolumeIdChars);
  o.creation_time = s.setCreationTime ? kit::ToTimestamp(s.creationTime) : iso9660::Timestamp();
  o.modification_time =
      s.setModificationTime ? kit::ToTimestamp(s.modificationTime) : iso9660::Timestamp();
  o.iso.max_length = static_cast<int>(s.isoNameLength);
  o.iso.omit_version = s.omitVersion != FALSE;
  o.iso.force_dot = s.forceDot != FALSE;
  o.joliet.enabled = (s.fileSystems & CDFS_FS_JOLIET) != 0;
  o.joliet.max_length = s.longJolietNames ? 107 : 64;
  o.joliet.force_dot = s.forceDotJoliet != FALSE;
  o.joliet.volume_id = Utf8Of(s.jolietVolumeId, kCdfsVolumeIdChars);
  o.first_sector = firstSector;
  if (s.bootable) {
    if (s.bootEmulation != CDFS_BOOT_NO_EMULATION) {
      kit::Raise(KIT_E_UNSUPPORTED, kOptionEmulation);
    }
    std::string posix;
    DWORD error = kit::sys::SourcePath(
        std::wstring_view(s.bootImage, wcsnlen(s.bootImage, kCdfsBootPathChars)), &posix);
    iso9660::Status status;
    std::shared_ptr<iso9660::FileSource> image;
    if (error == ERROR_SUCCESS) {
      image = iso9660::FileSource::Open(posix, &status);
      if (!status.ok()) error = SystemError(status, ERROR_FILE_NOT_FOUND);
    }
    if (error != ERROR_SUCCESS) kit::Raise(KIT_E_BOOT_IMAGE, error);
    o.boot.enabled = true;
    o.boot.image = image;
    o.boot.load_segment = s.bootLoadSegment;
    o.boot.sector_count = s.bootSectorCount;
  }
  return o;
}

// The record for a failed layout or write; `sector` is where writing was.
[[noreturn]] void RaiseFor(const iso9660::Status& status, uint64_t sector) {
  using iso9660::StatusCode;
  const DWORD at = static_cast<DWORD>(sector);
  switch (status.code()) {
    case StatusCode::kAborted:
      kit::Raise(KIT_E_ABORTED);
    case StatusCode::kTooLarge:
      // Files were checked with the tree: the structure itself is too big.
      kit::Raise(KIT_E_IMAGE_TOO_LARGE);
    case StatusCode::kNoSpace:
      if (status.sys_error() != 0) kit::Raise(KIT_E_TARGET_WRITE, SystemError(status, 0), at);
      kit::Raise(KIT_E_IMAGE_TOO_LARGE);
    case StatusCode::kSourceMissing:
    case StatusCode::kSourceChanged:
      kit::Raise(KIT_E_SOURCE_CHANGED, at);
    case StatusCode::kNotFound:  // the target's folder is missing
      kit::Raise(KIT_E_TARGET_OPEN, SystemError(status, ERROR_PATH_NOT_FOUND));
    case StatusCode::kExists:
      kit::Raise(KIT_E_TARGET_EXISTS);
    case StatusCode::kUnsupported:
      kit::Raise(KIT_E_UNSUPPORTED, 0);
    case StatusCode::kInvalidArgument:
      kit::Raise(KIT_E_INVALID_SETTINGS, 0);
    default:
      kit::Raise(KIT_E_TARGET_WRITE, SystemError(status, ERROR_GEN_FAILURE), at);
  }
}

void RemovePartialImage(const std::string& path) { kit::sys::RemoveFile(path); }

}  // namespace

BOOL CDFSBuildImageFile(const wchar_t* target, const DirectoryTree* tree,
                        const CDFS_SETTINGS* settings, DWORD firstSector, BOOL raw,
                        BOOL overwrite, BOOL progress) {
  if (target == nullptr || tree == nullptr || settings == nullptr) return FALSE;
  if (raw) kit::Raise(KIT_E_UNSUPPORTED, kOptionRaw);
  std::string path;
  const DWORD path_error = kit::sys::SourcePath(target, &path);
  if (path_error != ERROR_SUCCESS) kit::Raise(KIT_E_TARGET_OPEN, path_error);

  const iso9660::ImageOptions options = EngineOptions(*settings, firstSector);
  iso9660::Status status;
  std::shared_ptr<const iso9660::Image> image;
  {
    // The engine lays the image out from the kit's own tree, with no copy
    // of it; the image keeps only the sources of the files with data.
    const kit::EngineTree engine_tree(*tree);
    image = iso9660::Image::Create(engine_tree, options, &status);
    if (!image) engine_tree.RaiseOwnFailure();
  }
  if (!image) RaiseFor(status, 0);

  kit::sys::SourceInfo existing;
  if (!overwrite && kit::sys::Examine(path, &existing) == ERROR_SUCCESS) {
    const DWORD none = 0;
    if (kit::RaiseEvent(KIT_EVENT_OVERWRITE_QUERY, 0, &none) == 0) {
      kit::Raise(KIT_E_TARGET_EXISTS);
    }
  }
  const DWORD total = image->sector_count();
  if (progress) kit::RaiseEvent(KIT_EVENT_IMAGE_START, 1, &total);

  bool aborted = false;
  uint64_t done = 0;
  iso9660::WriteFileOptions write_options;
  write_options.overwrite = true;
  // 8 MiB blocks: few enough kernel copies to stay near the speed of a
  // plain file copy, small enough that an abort lands within milliseconds.
  write_options.block_sectors = kBlockSectors;
  status = iso9660::WriteImageFile(
      *image, path, write_options,
      [&](uint32_t block_sectors, uint64_t sectors_done, uint64_t) {
        done = sectors_done;
        if (progress) {
          const DWORD block = block_sectors;
          kit::RaiseEvent(KIT_EVENT_SECTORS_WRITTEN, 1, &block);
        }
        // Tested without waiting, after every block, as the receiver may
        // have signalled it itself.
        aborted = kit::AbortRequested();
        return !aborted;
      });
  // What a build that stopped after its first block left under the target's
  // name is no image, though a reader or a burn would take it for one. (A
  // failure before that may not have opened the target at all.)
  if (aborted || (!status.ok() && done > 0)) RemovePartialImage(path);
  if (aborted) kit::Raise(KIT_E_ABORTED);
  if (!status.ok()) RaiseFor(status, done);
  if (progress) kit::RaiseEvent(KIT_EVENT_IMAGE_END, 1, &total);
  return TRUE;
}
