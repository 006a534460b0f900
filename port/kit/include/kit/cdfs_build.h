// CDFSBuildImageFile: the mastering kit's image-file writer, and the
// settings of an image.
#ifndef ZARAZOD_PORT_KIT_CDFS_BUILD_H_
#define ZARAZOD_PORT_KIT_CDFS_BUILD_H_

#include <windows.h>

#include "kit/directory_tree.h"

// File systems of an image.
constexpr DWORD CDFS_FS_ISO9660 = 0x01;
constexpr DWORD CDFS_FS_JOLIET = 0x02;
constexpr DWORD CDFS_FS_UDF = 0x04;  // not offered: KIT_E_UNSUPPORTED

// El Torito emulation of the boot entry.
constexpr DWORD CDFS_BOOT_NO_EMULATION = 0;

constexpr int kCdfsVolumeIdChars = 33;  // 32 characters and a terminator
constexpr int kCdfsBootPathChars = 261;  // MAX_PATH and a terminator

struct CDFS_SETTINGS {
  DWORD fileSystems = CDFS_FS_ISO9660 | CDFS_FS_JOLIET;
  // Joliet: UCS-2 level 3 (the only level offered), and names of up to 107
  // characters instead of 64 when longJolietNames is set.
  DWORD jolietLevel = 3;
  BOOL longJolietNames = FALSE;
  // ISO 9660 file identifiers: at most isoNameLength characters (8..31;
  // 31 gives ECMA-119 level 2 names), without ";1" when omitVersion is set.
  DWORD isoNameLength = 31;
  BOOL omitVersion = FALSE;
  // "." after file names that hold none, in the ISO 9660 tree and, with
  // forceDotJoliet, in the Joliet tree too.
  BOOL forceDot = TRUE;
  BOOL forceDotJoliet = FALSE;
  // Volume identifiers; an empty primary identifier is written as blanks.
  WCHAR primaryVolumeId[kCdfsVolumeIdChars] = {};
  WCHAR jolietVolumeId[kCdfsVolumeIdChars] = {};
  // Volume creation and modification times; unset ones are written as
  // "not specified". Expiration and effective times are never set.
  BOOL setCreationTime = FALSE;
  FILETIME creationTime = {0, 0};
  BOOL setModificationTime = FALSE;
  FILETIME modificationTime = {0, 0};
  // El Torito: one entry for the file bootImage (a Windows path).
  BOOL bootable = FALSE;
  WCHAR bootImage[kCdfsBootPathChars] = {};
  DWORD bootEmulation = CDFS_BOOT_NO_EMULATION;
  WORD bootLoadSegment = 0x07C0;
  WORD bootSectorCount = 4;  // virtual 512-byte sectors loaded
};

// Writes the image of `tree` with `settings` to the Windows path `target`.
// `firstSector`: the image's first logical sector (0 for an image file);
// `raw`: 2352-byte raw sectors instead of 2048-byte user data (not offered);
// `overwrite`: replace an existing target without asking (otherwise
// KIT_EVENT_OVERWRITE_QUERY asks the receiver); `progress`: send
// KIT_EVENT_IMAGE_START, KIT_EVENT_SECTORS_WRITTEN and KIT_EVENT_IMAGE_END.
//
// Returns TRUE when the image is complete, FALSE (nothing done) for a null
// target, tree or settings. Every other failure throws MSGVEC* (kit/msgvec.h):
// KIT_E_ABORTED when the registered abort event is signalled at the test
// after a block. A build aborted, or failing after its first block, removes
// the incomplete target; one failing before may leave an incomplete target
// (it may not have opened it). Runs in the caller's thread.
BOOL CDFSBuildImageFile(const wchar_t* target, const DirectoryTree* tree,
                        const CDFS_SETTINGS* settings, DWORD firstSector,
                        BOOL raw, BOOL overwrite, BOOL progress);

#endif  // ZARAZOD_PORT_KIT_CDFS_BUILD_H_
