// The file-system image classes port/winapi serves (imapi2fs.h), as
// creators for the built-in class table (winapi/com_classes.h):
// CoCreateInstance of CLSID_MsftFileSystemImage or CLSID_BootOptions
// reaches them. Neither can be aggregated.
//
// The image lays out ISO 9660 with Joliet (and El Torito) through the image
// engine (port/iso9660), with the names and depth of the image builder's
// images: ISO 9660 names of up to 31 characters without version, Joliet
// names of up to 107, trees deeper than eight levels kept whole. Its
// result stream produces the image's bytes as they are read: the
// directory structures are held in memory, file data is read from the
// sources when its sectors are asked for, and nothing is staged on disk.
//
// Differences from the platform's own classes, all deliberate:
//  - File systems: ISO 9660 and Joliet only (UDF is not offered, and
//    asking for it gives IMAPI_E_INVALID_PARAM). An image of Joliet alone
//    still carries the ISO 9660 tree its descriptor needs.
//  - Boot images: no emulation only; the emulations of floppies and hard
//    disks answer E_NOTIMPL.
//  - Importing sessions, multisession, change points, progress items and
//    disc identifiers answer E_NOTIMPL.
//  - A source that changed size after it was added, or vanished, fails the
//    result stream's Read (IMAPI_E_DATA_STREAM_INCONSISTENCY, or
//    IMAPI_E_DATA_STREAM_READ_FAILURE for a source that cannot be read),
//    never a silently wrong image. A file added as a stream is read through
//    that stream: on POSIX an open stream still reads a file that was
//    deleted after it was added, and the image then holds its bytes.
//
// The objects are free-threaded: each serialises its own members.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2FS_CLASSES_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2FS_CLASSES_H_

#include <unknwn.h>

namespace winapi {

HRESULT CreateMsftFileSystemImage(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateBootOptions(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2FS_CLASSES_H_
