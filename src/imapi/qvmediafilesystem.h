// The file-system image of a burn job's file set, built by IMAPI2FS in
// memory and handed to the data writer as one stream (the on-the-fly
// write, qvimapiwriter_onthefly.cpp).
#ifndef ZARAZOD_SRC_IMAPI_QVMEDIAFILESYSTEM_H_
#define ZARAZOD_SRC_IMAPI_QVMEDIAFILESYSTEM_H_

#include <windows.h>
#include <objbase.h>
#include <imapi2fs.h>

#include <string>
#include <vector>

namespace qvlib {

// An ISO 9660 + Joliet image of `sources`, source i placed in the image
// directory `destinations[i]` ("\" the root, "\Backup\Docs" below it; the
// lists pair up by index), named `strVolumeName` (empty: today's local
// date in the user's short format) and bootable with the image file
// `BootPath` when that is not empty. On success *ppDataStream holds the
// image stream (a counted reference for the caller); the sources are read
// only as the stream is. A source whose attributes cannot be read ends the
// build with that read's failure (HRESULT_FROM_WIN32 of the last error).
// A source that is already in the image (IMAPI_E_DUP_NAME) is skipped.
// Every other failure ends the build with the failing call's result, and
// nothing obtained on the way stays referenced. Never throws.
HRESULT CreateMediaFileSystem(std::vector<std::wstring> sources,
                              std::vector<std::wstring> destinations,
                              std::wstring BootPath, IStream** ppDataStream,
                              std::wstring strVolumeName);

// Places one source below `rootItem` of `image`: the directories of
// `destination` are made or reused, then the file (`isFile`, from
// `stream`) or the directory with its name and all its contents (`stream`
// NULL). `source` and `destination` must each hold a backslash, else
// E_INVALIDARG; the walk of `destination` starts after its first
// character. Returns the placing call's result (IMAPI_E_DUP_NAME when the
// item is there already). Every item obtained on the way is released.
HRESULT CreateArchitecture(IFsiDirectoryItem* rootItem, std::wstring destination,
                           std::wstring source, IFileSystemImage* image,
                           IStream* stream, bool isFile);

// Makes `image` bootable with the boot image file `BootPath` (El Torito,
// IMAPI2FS's default platform, emulation and manufacturer).
HRESULT SetBootable(IFileSystemImage* image, std::wstring BootPath);

}  // namespace qvlib

#endif  // ZARAZOD_SRC_IMAPI_QVMEDIAFILESYSTEM_H_
