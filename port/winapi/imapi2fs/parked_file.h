// A file given to AddFile as one of our streams over a POSIX file, held by
// its path instead of by the open stream. Windows lets a process hold
// millions of handles; a POSIX process gets a few thousand descriptors or
// so, and an on-the-fly image of a folder whose entries are given one by
// one kept one open per file until the image was written. Private to
// imapi2fs/.
#ifndef ZARAZOD_PORT_WINAPI_IMAPI2FS_PARKED_FILE_H_
#define ZARAZOD_PORT_WINAPI_IMAPI2FS_PARKED_FILE_H_

#include <objbase.h>

#include <memory>
#include <string>

#include <iso9660/data_source.h>

namespace winapi {
namespace imapi2fs {

// The path of a parked file (get_Data gives a new stream over it), or null
// for any other source.
const std::string* ParkedPath(const iso9660::DataSource& source);

// The file behind `stream` (whose Stat gave `stat`) as a source that opens
// it again only while its sectors are read, and then fails with
// kSourceChanged unless the path still leads to the same file (device and
// inode) of the same size; the read that reaches the end checks the size
// once more. Null when the stream cannot be parked: not one of ours over a
// POSIX file, not opened for reading with every sharing allowed, to be
// deleted on release, or a file no longer reachable by a path; the caller
// then keeps the stream itself.
std::shared_ptr<iso9660::DataSource> ParkFileStream(IStream* stream, const STATSTG& stat);

}  // namespace imapi2fs
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_IMAPI2FS_PARKED_FILE_H_
